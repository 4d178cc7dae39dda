// The grids' layout store and the spreadsheet export shared by every grid of the client.

#include "client/core/CallLogModel.h"
#include "client/core/GridLayoutStore.h"
#include "client/core/GridXlsxExport.h"
#include "shared/cnst/IniFile.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <QStandardItemModel>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace ats;

// The inner block saves and closes the file before a second IniFile opens it, so the comparison
// covers what reached the disk and not values still held in memory.
TEST(GridLayoutStore, RoundTripThroughTheIniFile) {
    test::TempDir dir;
    const std::string path = dir.file("atsringtally.ini");
    client::GridLayout layout;
    layout.columns = {{QStringLiteral("TIME_LOG"), 0, 60, true},
                      {QStringLiteral("DATE_LOG"), 1, 95, true},
                      {QStringLiteral("EXT"), 2, 50, false}};
    layout.sortMarkers = {{QStringLiteral("EXT"), true}, {QStringLiteral("DATE_LOG"), false}};
    {
        cnst::IniFile ini(path);
        // Left over from an imagined earlier layout: saving has to clear the whole group first, or
        // entries of columns that no longer exist would pile up.
        ini.writeString("TfMain_grList1", "Stale.Index", "7");
        client::saveGridLayout(ini, "TfMain_grList1", layout);
        ini.save();
    }
    // The names come in another order than the stored places, and CO has no entry at all. The
    // layout read must still equal the saved one, so the stored places decide the order and a
    // column without an entry is not added.
    const std::vector<QString> names{QStringLiteral("DATE_LOG"), QStringLiteral("TIME_LOG"),
                                     QStringLiteral("EXT"), QStringLiteral("CO")};
    const cnst::IniFile ini(path);
    EXPECT_FALSE(ini.hasKey("TfMain_grList1", "Stale.Index"));
    const std::optional<client::GridLayout> read = client::loadGridLayout(ini, "TfMain_grList1", names, true);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, layout);
    // Without sort markers (the reduced mode) none are read.
    EXPECT_TRUE(client::loadGridLayout(ini, "TfMain_grList1", names, false)->sortMarkers.empty());
    // A group that was never written yields no layout at all, which a caller can tell from a
    // layout that is empty.
    EXPECT_FALSE(client::loadGridLayout(ini, "TfMain_grList1_DisableFooter", names, true).has_value());
}

// A and B both claim place 5 and C claims 0. Sorting by place puts C first, the tie is settled by
// the order of the names passed in, and the places are renumbered to 0, 1, 2. Among the markers, Z
// is no known column and is dropped, while B and A keep the order of the text, with desc read as
// true.
TEST(GridLayoutStore, HandEditedPlacesBecomeDense) {
    test::TempDir dir;
    cnst::IniFile ini(dir.file("a.ini"));
    ini.writeInt("G", "A.Index", 5);
    ini.writeInt("G", "B.Index", 5);
    ini.writeInt("G", "C.Index", 0);
    ini.writeString("G", "SortMarkers", "Z:desc,B:desc,A:asc");
    const auto read = client::loadGridLayout(
        ini, "G", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, true);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->columns.size(), 3U);
    EXPECT_EQ(read->columns[0].name, QStringLiteral("C"));
    EXPECT_EQ(read->columns[1].name, QStringLiteral("A"));
    EXPECT_EQ(read->columns[2].visualIndex, 2);
    EXPECT_EQ(read->sortMarkers, (std::vector<client::GridLayout::SortMarker>{{QStringLiteral("B"), true},
                                                                              {QStringLiteral("A"), false}}));
}

// The parts of a workbook the test reads back: cell texts (shared strings resolved) or numbers, and
// each cell's font colour and boldness.
struct Cell {
    // For a shared string the text itself, otherwise the number exactly as written in the XML.
    // Stays empty for a cell without a value element.
    QString value;
    QString colour; // "FFRRGGBB" or empty
    bool bold = false;
};

// One member of the workbook's zip file, read with the minizip that the workbook writer uses too.
QByteArray zipEntry(const QString& zip, const QString& name) {
    // A file that cannot be opened and a member that is not found both give an empty array. The
    // XML readers then stop at once with no elements, so the checks on the cells fail rather than
    // the reading code.
    unzFile file = unzOpen(zip.toLocal8Bit().constData());
    if (file == nullptr)
        return {};
    QByteArray content;
    // The 1 asks minizip for a case-sensitive match of the member name.
    if (unzLocateFile(file, name.toUtf8().constData(), 1) == UNZ_OK && unzOpenCurrentFile(file) == UNZ_OK) {
        char buffer[8192];
        int read = 0;
        // The call returns the number of bytes read, 0 at the end of the member and a negative
        // code on an error, so both of the latter end the loop.
        while ((read = unzReadCurrentFile(file, buffer, sizeof buffer)) > 0)
            content.append(buffer, read);
        unzCloseCurrentFile(file);
    }
    unzClose(file);
    return content;
}

// Reads the workbook in three passes, because a cell holds only indexes: first the styles, then
// the shared strings, then the sheet, where both are resolved. The result is keyed by cell
// reference such as "B2".
std::map<QString, Cell> readSheet(const QString& path) {
    // Fonts and cell formats.
    struct Font {
        QString colour;
        bool bold = false;
    };
    std::vector<Font> fonts;
    // Maps a cell format's index to a font's index, so a cell's font is found in two steps: style
    // number to cellFonts, then to fonts.
    std::vector<int> cellFonts;
    QXmlStreamReader styles(zipEntry(path, QStringLiteral("xl/styles.xml")));
    // The two flags limit the matches to the right section. Borders have color elements too, and
    // cellStyleXfs has xf elements of its own; counting those would shift the format indexes or
    // overwrite a font's colour.
    bool inFonts = false;
    bool inCellXfs = false;
    while (!styles.atEnd()) {
        styles.readNext();
        const QStringView name = styles.name();
        if (styles.isStartElement()) {
            if (name == u"fonts")
                inFonts = true;
            else if (name == u"cellXfs")
                inCellXfs = true;
            else if (inFonts && name == u"font")
                fonts.emplace_back();
            else if (inFonts && name == u"b")
                fonts.back().bold = true;
            else if (inFonts && name == u"color")
                fonts.back().colour = styles.attributes().value(QLatin1String("rgb")).toString();
            else if (inCellXfs && name == u"xf")
                cellFonts.push_back(styles.attributes().value(QLatin1String("fontId")).toInt());
        } else if (styles.isEndElement()) {
            if (name == u"fonts")
                inFonts = false;
            else if (name == u"cellXfs")
                inCellXfs = false;
        }
    }
    // A string's place in this list is its index in the sheet, which relies on each shared string
    // having a single t element.
    std::vector<QString> strings;
    QXmlStreamReader shared(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
    while (!shared.atEnd()) {
        shared.readNext();
        if (shared.isStartElement() && shared.name() == u"t")
            strings.push_back(shared.readElementText());
    }
    std::map<QString, Cell> cells;
    QXmlStreamReader sheet(zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Both are kept from the c element for the v element that comes later as its child.
    QString ref;
    QString type;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement())
            continue;
        if (sheet.name() == u"c") {
            ref = sheet.attributes().value(QLatin1String("r")).toString();
            type = sheet.attributes().value(QLatin1String("t")).toString();
            Cell cell;
            // A cell without a style attribute gives 0 here, the default format.
            const int style = sheet.attributes().value(QLatin1String("s")).toInt();
            // Guards the lookup when the styles gave no formats; such a cell keeps an empty colour
            // and is not bold.
            if (style < static_cast<int>(cellFonts.size())) {
                const Font& font =
                    fonts.at(static_cast<std::size_t>(cellFonts[static_cast<std::size_t>(style)]));
                cell.colour = font.colour;
                cell.bold = font.bold;
            }
            cells[ref] = cell;
        } else if (sheet.name() == u"v") {
            const QString value = sheet.readElementText();
            // Type "s" means that the number is a position in the shared strings: with the value 3
            // the cell gets strings[3]. An index out of range throws and fails the test.
            cells[ref].value = type == u"s" ? strings.at(value.toUInt()) : value;
        }
    }
    return cells;
}

TEST(GridXlsxExport, WritesTitlesValuesFormatsAndColours) {
    // A small grid: a name, a sum, a date and a colour per row.
    QStandardItemModel model(3, 3);
    const char* names[] = {"Ann", "Борис", ""};
    const double sums[] = {1.5, 1234.25, 0};
    for (int row = 0; row < 3; ++row) {
        model.setData(model.index(row, 0), QString::fromUtf8(names[row]));
        model.setData(model.index(row, 0), QString::fromUtf8(names[row]),
                      client::GridXlsxExport::kRawValueRole);
        // Sums and dates are set under the raw value role only, so the numbers found in the sheet
        // can have come from nowhere else.
        model.setData(model.index(row, 1), sums[row], client::GridXlsxExport::kRawValueRole);
        model.setData(model.index(row, 2), QDate(2024, 3, 1 + row), client::GridXlsxExport::kRawValueRole);
    }
    for (int column = 0; column < 3; ++column)
        model.setData(model.index(1, column), QColor(255, 0, 0), Qt::ForegroundRole);

    test::TempDir dir;
    const std::string path = dir.file("grid.xlsx");
    // The first member is the model's column, while the order of the list gives the sheet's
    // columns. Model columns 0, 2, 1 thus become A, B and C, which puts the dates in B and the
    // sums in C. The titles fill row 1, so model row 0 lands in row 2.
    const std::vector<client::XlsxColumn> columns{
        {0, QStringLiteral("Имя"), 12, client::XlsxCellKind::Text},
        {2, QStringLiteral("Дата"), 10, client::XlsxCellKind::Date},
        {1, QStringLiteral("Сумма"), 8, client::XlsxCellKind::Number},
    };
    const client::GridXlsxExport::Result result = client::GridXlsxExport::write(model, columns, path);
    ASSERT_TRUE(result.ok) << result.error.toStdString();

    std::map<QString, Cell> cells = readSheet(QString::fromStdString(path));
    EXPECT_EQ(cells[QStringLiteral("A1")].value, QStringLiteral("Имя"));
    EXPECT_TRUE(cells[QStringLiteral("A1")].bold);
    EXPECT_EQ(cells[QStringLiteral("B1")].value, QStringLiteral("Дата"));
    EXPECT_EQ(cells[QStringLiteral("C1")].value, QStringLiteral("Сумма"));
    EXPECT_EQ(cells[QStringLiteral("A2")].value, QStringLiteral("Ann"));
    EXPECT_EQ(cells[QStringLiteral("A3")].value, QStringLiteral("Борис"));
    // Holds whether the empty name was written as an empty cell or left out, since operator[]
    // creates a missing cell with an empty value.
    EXPECT_TRUE(cells[QStringLiteral("A4")].value.isEmpty());
    // 1 March 2024 is day 45352 of the spreadsheet's calendar.
    EXPECT_EQ(cells[QStringLiteral("B2")].value, QStringLiteral("45352"));
    EXPECT_EQ(cells[QStringLiteral("C2")].value, QStringLiteral("1.5"));
    EXPECT_EQ(cells[QStringLiteral("C3")].value, QStringLiteral("1234.25"));
    // The second row in red, the others in the default colour.
    for (const char* ref : {"A3", "B3", "C3"})
        EXPECT_EQ(cells[QString::fromLatin1(ref)].colour, QStringLiteral("FFFF0000")) << ref;
    // The default colour may show up as no rgb value at all or as opaque black, and either is
    // accepted.
    for (const char* ref : {"A2", "B2", "C4"})
        EXPECT_TRUE(cells[QString::fromLatin1(ref)].colour.isEmpty() ||
                    cells[QString::fromLatin1(ref)].colour == QStringLiteral("FF000000"))
            << ref;
    EXPECT_FALSE(cells[QStringLiteral("A2")].bold);
}

// The failure has to come back in the result, with a text to show, and not as an exception.
TEST(GridXlsxExport, RefusesAnUnwritablePath) {
    QStandardItemModel model(1, 1);
    const client::GridXlsxExport::Result result = client::GridXlsxExport::write(
        model, {{0, QStringLiteral("A"), 5, client::XlsxCellKind::Text}}, "/nonexistent-folder/grid.xlsx");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
}

} // namespace
