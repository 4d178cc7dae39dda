// Every export format written and read back: text through pdftotext, workbook cells, CSV lines,
// zip contents of the OpenDocument files, one image per page.

#include "client/reports/ReportExport.h"
#include "shared/cnst/Codepage.h"
#include "tests/reports/ZipEntry.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTime>

namespace {

using namespace ats::reports;

// The total's caption holds both a semicolon and quotation marks on purpose: the CSV test needs it
// to see quoting and doubled quotes, the HTML test to see escaping. The three columns start at
// x=0, 30 and 70. The caption of the total is 70 wide and so covers the first two.
const char* const kTemplate = R"([Report]
Title = Звонки
Page = 150x60
Margins = 5
[Band ReportTitle]
Height = 8
Text x=0 w=140 bold : Звонки за март
[Band ColumnHeader]
Height = 6
Text x=0 w=30 bold border fill=#dddddd : Номер
Text x=30 w=40 bold border : Направление
Text x=70 w=30 bold border align=right : Стоимость
[Band MasterData]
Dataset = frxDBDataset1
Height = 6
Text x=0 w=30 : [DIAL_NUMBER]
Text x=30 w=40 : [TFONAME]
Text x=70 w=30 align=right : [SUMMA|0.00]
[Band Summary]
Height = 6
Text x=0 w=70 bold : Итого; "всего"
Text x=70 w=30 bold align=right : [SUM(SUMMA)|0.00]
[Band PageFooter]
Height = 5
Text x=0 w=140 align=right : Стр. [PAGE] из [TOTALPAGES]
)";

// Each test gets a fixture object of its own, and with it a folder of its own. Tests call report()
// for a freshly prepared report, export it to a path() and read that same path back.
class ReportExport : public testing::Test {
protected:
    // The platform has to be chosen before the application object exists, since Qt reads the
    // variable while constructing it. With "offscreen" the tests run on a machine without a
    // display.
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QGuiApplication keeps a reference to argc and the pointer to argv for as long as it
        // lives, so these are static and not locals that end with this function.
        static int argc = 1;
        static char name[] = "report_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so one made earlier is used as it is. The
        // new one is left alive to the end of the process.
        if (QGuiApplication::instance() == nullptr)
            new QGuiApplication(argc, argv);
    }

    // Eight calls: two pages of 60 mm.
    PreparedReport report() const {
        // The column order here is the order of the values in each row below, and the names are
        // those the template puts in brackets.
        auto d = std::make_shared<ReportDataset>(
            QStringList{QStringLiteral("DIAL_NUMBER"), QStringLiteral("TFONAME"), QStringLiteral("SUMMA")});
        // Numbers run from 04951234560 to 04951234567 and sums from 1.25 to 10.00. The tests look
        // for these first and last values.
        for (int i = 0; i < 8; ++i)
            d->rows.push_back(
                {QStringLiteral("0495123456%1").arg(i), QStringLiteral("Москва"), 1.25 * (i + 1)});
        // The name has to match the "Dataset =" line of the template's MasterData band, which is
        // how the rows reach it.
        ReportInputs inputs;
        inputs.setDataset(QStringLiteral("frxDBDataset1"), d);
        return prepareReport(
            std::make_shared<const ReportTemplate>(parseTemplate(QString::fromUtf8(kTemplate))), inputs);
    }

    // The same name gives the same path within one test, so a file can be exported and then read
    // by name.
    QString path(const char* name) const { return QString::fromStdString(m_dir.file(name)); }

    // EXPECT is used because ASSERT cannot return from a function that has a result. If the open
    // fails, the test is marked failed and the caller goes on with an empty array.
    static QByteArray readFile(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }

    // Turns the empty result of the helper into a failure that names the entry. The qualified call
    // is needed: the bare name would find this member again.
    static QByteArray zipEntry(const QString& archive, const QString& entry) {
        const QByteArray bytes = ats::test::zipEntry(archive, entry);
        EXPECT_FALSE(bytes.isEmpty()) << entry.toStdString();
        return bytes;
    }

    ats::test::TempDir m_dir;
};

// Printed once each, the bands need 8 + 6 + 8 * 6 + 6 + 5 = 73 mm, while a page of 60 mm less two
// margins of 5 leaves 50. One page is too small and two are enough.
TEST_F(ReportExport, LayoutHasTwoPages) {
    EXPECT_EQ(report().pages.size(), 2U);
}

TEST_F(ReportExport, PdfCarriesTheTextOfEveryPage) {
    const QString file = path("export.PDF");
    exportReport(report(), ExportFormat::PDF, file);
    // The "-" sends the text to standard output and -layout keeps the columns apart. If the
    // program cannot be started, waitForFinished returns false and the test stops there.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Звонки за март"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("04951234567")));
    EXPECT_TRUE(text.contains(QStringLiteral("45.00"))) << text.toStdString(); // 1.25 * 36
    // Both placeholders of the footer must be filled in, so the total number of pages has to be
    // known when a page is written.
    EXPECT_TRUE(text.contains(QStringLiteral("Стр. 2 из 2")));
    // pdftotext ends every page with a form feed, the last one too, so two pages give two. The
    // text export below puts one between pages and gives one.
    EXPECT_EQ(text.count(u'\f'), 2) << "two pages";
}

TEST_F(ReportExport, WorkbookHasNativeCells) {
    const QString file = path("export.XLSX");
    exportReport(report(), ExportFormat::XLS, file);
    // The texts are looked for in the sheet part itself, so they have to be written inline and not
    // to a shared string table.
    const QString sheet = QString::fromUtf8(zipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Row 1 the title, row 2 the column header (once), rows 3.. the calls, numbers as numbers.
    EXPECT_TRUE(sheet.contains(QStringLiteral("Звонки за март")));
    EXPECT_EQ(sheet.count(QStringLiteral("Направление")), 1);
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"C3\" s=\"")) &&
                sheet.contains(QStringLiteral("<v>1.25</v>")))
        << sheet.toStdString();
    // The stored value is the bare number 45. The "0.00" of the template must not turn it into the
    // text "45.00".
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>45</v>")));
    // As a number the value would lose its leading zero.
    EXPECT_TRUE(sheet.contains(QStringLiteral("04951234560"))) << "phone numbers stay text";
    EXPECT_TRUE(sheet.contains(QStringLiteral("rowBreaks"))) << "the page break";
}

TEST_F(ReportExport, CsvIsOneLinePerBandInCp1251) {
    const QString file = path("export.CSV");
    exportReport(report(), ExportFormat::CSV, file);
    // The last line ends with a line break too, and SkipEmptyParts drops the empty piece after it.
    const QStringList lines =
        ats::cnst::fromCp1251(readFile(file).toStdString()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Page footers and a repeated column header would raise the count. The assertion stops the
    // test before the indexes below, up to 10, could run past the end.
    ASSERT_EQ(lines.size(), 11) << lines.join(u'\n').toStdString(); // title, header, 8 calls, total
    // A band with one text is still filled up to the three columns, hence the two trailing
    // separators.
    EXPECT_EQ(lines[0], QStringLiteral("Звонки за март;;"));
    EXPECT_EQ(lines[1], QStringLiteral("Номер;Направление;Стоимость"));
    EXPECT_EQ(lines[2], QStringLiteral("04951234560;Москва;1.25"));
    // The caption is quoted for its semicolon and its inner quotes are doubled. It covers two
    // columns, so the second field stays empty and the sum lands in the third.
    EXPECT_EQ(lines[10], QStringLiteral("\"Итого; \"\"всего\"\"\";;45.00"));
}

TEST_F(ReportExport, TextHasPageBreaksAndNoEmptyLines) {
    const QString file = path("export.TXT");
    exportReport(report(), ExportFormat::TXT, file);
    const QString text = ats::cnst::fromCp1251(readFile(file).toStdString());
    // The form feed stands between the pages, so two pages have one.
    EXPECT_EQ(text.count(u'\f'), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("\r\n\r\n")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Звонки за март\r\n")));
    // Eleven digits and four blanks: the second column starts at the sixteenth character.
    EXPECT_TRUE(text.contains(QStringLiteral("04951234560    Москва")));

    ExportOptions utf8;
    utf8.textInCp1251 = false;
    // Written over the file of the first export. The check of the beginning also shows that the
    // old contents were replaced and not appended to.
    exportReport(report(), ExportFormat::TXT, file, utf8);
    EXPECT_TRUE(QString::fromUtf8(readFile(file)).startsWith(QStringLiteral("Звонки за март")));
}

TEST_F(ReportExport, HtmlXmlAndRtfHoldTheTexts) {
    exportReport(report(), ExportFormat::HTML, path("export.HTML"));
    const QString html = QString::fromUtf8(readFile(path("export.HTML")));
    EXPECT_TRUE(html.contains(QStringLiteral("Итого; &quot;всего&quot;")));
    EXPECT_EQ(html.count(QStringLiteral("class=\"page\"")), 2);

    exportReport(report(), ExportFormat::XML, path("export.XML"));
    const QString xml = QString::fromUtf8(readFile(path("export.XML")));
    // A number keeps its type in the spreadsheet XML, where a text cell is marked String.
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"Number\">1.25</Data>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"String\">Москва</Data>")));

    exportReport(report(), ExportFormat::RTF, path("export.RTF"));
    const QByteArray rtf = readFile(path("export.RTF"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("04951234567\\cell"));
    // RTF writes a character outside ASCII as its decimal code, here U+041C = 1052, followed by a
    // "?" for readers that know no Unicode.
    EXPECT_TRUE(rtf.contains("\\u1052?")); // "М"
    EXPECT_EQ(rtf.count("\\page"), 1);
}

TEST_F(ReportExport, OneImagePerPage) {
    // The returned list holds the files really written: the first page keeps the requested name,
    // later ones get their page number before the suffix.
    const QStringList files = exportReport(report(), ExportFormat::JPG, path("export.JPG"));
    EXPECT_EQ(files, (QStringList{path("export.JPG"), path("export_2.JPG")}));
    QImage first(files[0]);
    ASSERT_FALSE(first.isNull());
    // 150 / 25.4 * 150 = 885.8, rounded to 886.
    EXPECT_EQ(first.width(), 886); // 150 mm at 150 dpi
}

// The check of the first entry reads the raw file: a local zip header has 30 fixed bytes and the
// name follows, so the name of the first entry starts at byte 30.
TEST_F(ReportExport, OpenDocumentArchives) {
    exportReport(report(), ExportFormat::ODS, path("export.ODS"));
    exportReport(report(), ExportFormat::ODT, path("export.ODT"));
    EXPECT_EQ(zipEntry(path("export.ODS"), QStringLiteral("mimetype")),
              QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    EXPECT_EQ(zipEntry(path("export.ODT"), QStringLiteral("mimetype")),
              QByteArray("application/vnd.oasis.opendocument.text"));
    // The mimetype comes first, uncompressed, as readers expect.
    EXPECT_EQ(readFile(path("export.ODS")).mid(30, 8), QByteArray("mimetype"));
    const QString ods = QString::fromUtf8(zipEntry(path("export.ODS"), QStringLiteral("content.xml")));
    EXPECT_TRUE(ods.contains(QStringLiteral("office:value-type=\"float\" office:value=\"1.25\"")));
    EXPECT_TRUE(ods.contains(QStringLiteral("<text:p>Москва</text:p>")));
    const QString odt = QString::fromUtf8(zipEntry(path("export.ODT"), QStringLiteral("content.xml")));
    // The blank after the tag name keeps "<table:table-row" and its like out of the count.
    EXPECT_EQ(odt.count(QStringLiteral("<table:table ")), 2); // one table a page
    EXPECT_TRUE(
        zipEntry(path("export.ODT"), QStringLiteral("META-INF/manifest.xml")).contains("content.xml"));
}

// The folder is not there, so every format has to fail with an ExportError that shows the path. An
// exception of another type would leave the loop and fail the test.
TEST_F(ReportExport, AnUnwritableTargetNamesTheFile) {
    const QString missing = path("no-such-folder/export");
    for (ExportFormat format : allExportFormats()) {
        try {
            exportReport(report(), format, missing + u'.' + exportFormatName(format));
            // ADD_FAILURE does not return, so the remaining formats are still tried.
            ADD_FAILURE() << exportFormatName(format).toStdString();
        } catch (const ExportError& error) {
            EXPECT_TRUE(error.text().contains(QStringLiteral("no-such-folder"))) << error.what();
        }
    }
}

// Look-up by name ignores case and answers nullopt for an unknown name. The XLS format is the one
// here whose file suffix differs from its name. The count has to be raised when a format is added.
TEST(ExportFormats, NamesAndFiles) {
    EXPECT_EQ(exportFormatByName(QStringLiteral("pdf")), ExportFormat::PDF);
    EXPECT_EQ(exportFormatByName(QStringLiteral("DOC")), std::nullopt);
    EXPECT_EQ(exportFileName(ExportFormat::PDF), QStringLiteral("export.PDF"));
    EXPECT_EQ(exportFileName(ExportFormat::XLS), QStringLiteral("export.XLSX"));
    EXPECT_EQ(allExportFormats().size(), 10U);
}

} // namespace
