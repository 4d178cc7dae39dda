// The report menus, the preview and the designer offscreen, as the main window wires them.

#include "client/core/ClientStartup.h"
#include "client/reports/ReportFolder.h"
#include "client/reports/ReportTexts.h"
#include "client/windows/CallLogBrowser.h"
#include "client/windows/DataGrid.h"
#include "client/windows/LogFilterPanel.h"
#include "client/windows/ReportMenus.h"
#include "client/windows/ReportPageView.h"
#include "client/windows/TfMain.h"
#include "client/windows/TfReportDesigner.h"
#include "client/windows/TfReportPreview.h"
#include "shared/auth/PasswordHash.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/client/WidgetTestSupport.h"
#include "tests/support/QtWait.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace ats;
using namespace std::chrono_literals;
using client::ReportMenus;

// The report folder and its setting exist before open() starts the client, so a test adds
// templates or language settings first and calls open() afterwards, unless it wants to see the
// menus change later.
class ReportWindows : public testing::Test, public test::ClientFixture {
protected:
    void SetUp() override {
        // Qt needs an application object before the first widget is constructed, and open()
        // creates the main window.
        test::ensureWidgetsApplication();
        m_folder = programDir() / "Reports";
        std::filesystem::create_directories(m_folder / "miReports");
        writeIni("ReportSettings", "PathFrf", m_folder.string() + "/");
    }
    // The previews and designers are the main window's children.
    void TearDown() override { m_window.reset(); }

    // Copies the shipped templates with their sub-folders over whatever is there. Called after
    // open(), it does not change menus already built; those need a reread or rebuild.
    void shipTemplates() {
        std::filesystem::copy(ATS_REPORT_FOLDER, m_folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // One March call, stored after any seeded lines so that it finds them registered.
    ReportMenus& open(int group, std::vector<int> rights = {}) {
        // The call is dated 7 March 2024, so it lies inside the March filter below but outside a
        // log of today. Tests that seed calls of their own must count it in: 40 seeded calls make
        // 41 rows.
        database().exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        db::Date{2024, 3, 7}, db::Time{10, 0, 0}, "101", "1", "84951234567",
                        db::Time{0, 2, 5}, std::nullopt, "", std::nullopt, 0, 0, 1);
        database().commit();
        // The stored hash is of "PW" while the command line gives "pw", so the sign-in below
        // succeeds only if the case of the password does not matter.
        const int id = addUser("someone", auth::hashPassword("PW"), group);
        // The rights are stored before the startup runs and the window is built, so both find them
        // in place.
        for (int keyNum : rights)
            addRight(id, 2, keyNum, "01");
        const client::StartupResult started =
            client::ClientStartup(
                dataModule({QStringLiteral("/LOGIN_USER=someone"), QStringLiteral("/LOGIN_PASS=pw")}), prompt,
                remembered)
                .run();
        // An EXPECT and not an ASSERT, because ASSERT macros return without a value and this
        // function has to return a reference.
        EXPECT_TRUE(started.proceed);
        m_window = std::make_unique<client::TfMain>(dataModule(), prompt);
        ReportMenus* menus = m_window->reportMenus();
        reports::LogFilter march;
        march.dateBegin = QDate(2024, 3, 1);
        march.dateEnd = QDate(2024, 3, 31);
        // The filter is captured by value since the menus keep the function after this local
        // variable is gone. The returned reference belongs to the main window and dies with
        // m_window.
        menus->setFilterSource([march] { return march; });
        return *menus;
    }

    // Separators appear as "-", which lets an expected list state where they stand among the
    // items.
    static QStringList captions(const QMenu* menu) {
        QStringList out;
        for (const QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    // Every text on the preview's pages.
    static QSet<QString> previewTexts(const client::TfReportPreview& preview) {
        // A set drops order and repetition, so it answers whether a text appears somewhere in the
        // report, not where or how often. The preview must already have its report.
        QSet<QString> texts;
        for (const reports::ReportPage& page : preview.pageView()->report()->pages)
            for (const reports::PlacedBand& band : page.bands)
                for (const QString& text : band.texts)
                    texts.insert(text);
        return texts;
    }

    // Opens the log of March 2024 in the main window's browser.
    client::CallLogBrowser& openMarch() {
        // A query may still be running from the opening of the window. It is waited for first, so
        // that the second wait can only end on the query started here.
        client::CallLogBrowser& log = m_window->callLog();
        EXPECT_TRUE(test::runEventsUntil([&] { return !log.isQueryRunning(); }, 30s));
        // Starts from the browser's present filter and changes only the two dates, leaving its
        // other conditions as they are.
        client::CallLogFilter march = log.filter();
        march.dateBegin = QDate(2024, 3, 1);
        march.dateEnd = QDate(2024, 3, 31);
        log.filterPanel()->setFilter(march);
        log.runQuery();
        EXPECT_TRUE(test::runEventsUntil([&] { return !log.isQueryRunning(); }, 60s));
        return log;
    }

    // An item counts only if it carries a menu, so a template with the same caption as a folder is
    // passed over. Gives null when there is no such submenu; callers assert on that before using
    // it.
    static const QMenu* submenu(const QMenu* menu, const QString& caption) {
        for (const QAction* a : menu->actions())
            if (a->menu() != nullptr && a->text() == caption)
                return a->menu();
        return nullptr;
    }

    std::filesystem::path m_folder;
    // Owns the main window and through it the menus, previews and designers. Pointers and
    // references taken from them are valid only until it is reset.
    std::unique_ptr<client::TfMain> m_window;
};

// An empty folder gives only the fixed items; "Редактировать отчёты" only with right 7.
struct EmptyFolderCase {
    // Doubles as the suffix of the generated test name, so it must be unique and made of letters,
    // digits and underscores only.
    const char* name;
    int group;
    std::vector<int> rights;
    QStringList items;
};

// GoogleTest finds this function through the argument's namespace and prints the case by its name;
// without it a failure would show the raw bytes of the structure.
void PrintTo(const EmptyFolderCase& c, std::ostream* os) {
    *os << c.name;
}

class EmptyReportFolder : public ReportWindows, public testing::WithParamInterface<EmptyFolderCase> {};

// SetUp leaves miReports without templates, and both menus must then show the same fixed items.
TEST_P(EmptyReportFolder, GivesOnlyTheFixedItems) {
    const EmptyFolderCase& c = GetParam();
    ReportMenus& menus = open(c.group, c.rights);
    EXPECT_EQ(captions(menus.menu(ReportMenus::Banded)), c.items);
    EXPECT_EQ(captions(menus.menu(ReportMenus::PlainText)), c.items);
}

// The separator comes first because no template stands above it. The two cases differ in both
// group and right, so they fix the outcome of each combination and not the effect of either alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyReportFolder,
    testing::Values(
        EmptyFolderCase{"staff", 2, {}, {QStringLiteral("-"), QStringLiteral("Перечитать список")}},
        EmptyFolderCase{"manager_with_right_7",
                        1,
                        {7},
                        {QStringLiteral("-"), QStringLiteral("Редактировать отчёты"),
                         QStringLiteral("Перечитать список")}}),
    [](const testing::TestParamInfo<EmptyFolderCase>& info) { return std::string(info.param.name); });

// The client is opened before the templates are copied on purpose: the menu first has to show just
// the separator and the reread item, the two entries counted below.
TEST_F(ReportWindows, SubFoldersBecomeSubmenusAndRereadFindsNewTemplates) {
    ReportMenus& menus = open(2);
    shipTemplates();
    EXPECT_EQ(captions(menus.menu(ReportMenus::Banded)).size(), 2);
    menus.menu(ReportMenus::Banded)->findChild<QAction*>(QStringLiteral("miReReadReports"))->trigger();
    // The menu need not be refilled when trigger() returns, so events are run until more than the
    // two fixed entries are there.
    ASSERT_TRUE(
        test::runEventsUntil([&] { return captions(menus.menu(ReportMenus::Banded)).size() > 2; }, 5s));
    const QStringList banded = captions(menus.menu(ReportMenus::Banded));
    EXPECT_TRUE(banded.contains(QStringLiteral("По абонентам"))) << banded.join(u',').toStdString();
    EXPECT_FALSE(banded.contains(QStringLiteral("Звонки за период (текст)")));
    const QMenu* byExtension = submenu(menus.menu(ReportMenus::Banded), QStringLiteral("По абонентам"));
    ASSERT_NE(byExtension, nullptr);
    EXPECT_EQ(captions(byExtension),
              (QStringList{QStringLiteral("Звонки по абонентам"), QStringLiteral("Итоги по абонентам")}));
    // The plain-text menu lists only its own kind; every sub-folder is a submenu in both menus.
    menus.rebuild(ReportMenus::PlainText);
    EXPECT_TRUE(
        captions(menus.menu(ReportMenus::PlainText)).contains(QStringLiteral("Звонки за период (текст)")));
    // The folder holds only banded templates, so in the plain-text menu its submenu exists but has
    // nothing in it.
    const QMenu* plainByExtension =
        submenu(menus.menu(ReportMenus::PlainText), QStringLiteral("По абонентам"));
    ASSERT_NE(plainByExtension, nullptr);
    EXPECT_TRUE(captions(plainByExtension).isEmpty());
}

TEST_F(ReportWindows, PrintShowsThePreviewWhichPagesAndExports) {
    shipTemplates();
    ReportMenus& menus = open(2);
    // One row with a value for each log column, all of them empty except the dialled number. That
    // number is what the exported file is searched for at the end.
    auto rows = std::make_shared<reports::ReportDataset>(reports::logColumns());
    rows->rows.push_back(std::vector<QVariant>(static_cast<std::size_t>(rows->columns().size())));
    rows->rows[0][static_cast<std::size_t>(rows->column(QStringLiteral("DIAL_NUMBER")))] =
        QStringLiteral("84951234567");
    menus.printLog(rows);
    // Laid out off the window's thread; the preview follows.
    ASSERT_TRUE(test::runEventsUntil([&] { return menus.lastPreview() != nullptr; }, 30s));
    client::TfReportPreview* preview = menus.lastPreview();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->pageView()->pageCount(), 1);
    const QString target = QString::fromStdString((programDir() / "from-preview.CSV").string());
    preview->exportTo(reports::ExportFormat::CSV, target);
    // The export may finish after exportTo() returns, so the file is waited for before it is
    // opened.
    ASSERT_TRUE(test::runEventsUntil([&] { return QFile::exists(target); }, 10s));
    QFile csv(target);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("84951234567"));
}

TEST_F(ReportWindows, ABrokenTemplateIsToldWithItsLineAndTheClientGoesOn) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the client reads it. "Colour = red" is its third line, the one the message has to
    // name.
    std::ofstream(m_folder / "miReports" / "broken.rpt") << "[Report]\nTitle = x\nColour = red\n";
    ReportMenus& menus = open(2);
    menus.openTemplate(ReportMenus::Banded,
                       QString::fromStdString((m_folder / "miReports" / "broken.rpt").string()));
    // Checked without running events: a fault in the template's text is reported before
    // openTemplate() returns, and no layout is started that could bring up a preview.
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("line 3: unknown report setting")))
        << ui.boxes[0].text.toStdString();
    EXPECT_EQ(menus.lastPreview(), nullptr);
}

TEST_F(ReportWindows, TemplateFaultsAreToldInTheUsersLanguageWithTheirLine) {
    // Language files and setting have to be in place before open() starts the client, otherwise
    // the messages would not come in Russian.
    installLanguageFiles();
    writeIni("ProgramSettings", "psProgramLanguage", "Russian");
    std::ofstream(m_folder / "miReports" / "broken.rpt") << "[Report]\nTitle = x\nColour = red\n";
    std::ofstream(m_folder / "miReports" / "unknown.rpt")
        << "[Report]\nTitle = x\n\n[Band MasterData]\nDataset = NO_SUCH_DATASET\nHeight = 5\nText x=0 w=20 : "
           "x\n";
    ReportMenus& menus = open(2);
    menus.openTemplate(ReportMenus::Banded,
                       QString::fromStdString((m_folder / "miReports" / "broken.rpt").string()));
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_TRUE(
        ui.boxes[0].text.contains(QStringLiteral("Шаблон ")) &&
        ui.boxes[0].text.contains(QStringLiteral("строка 3: неизвестная настройка отчёта \"Colour\"")))
        << ui.boxes[0].text.toStdString();
    // A fault found while the report is laid out (off the window's thread) as well.
    menus.openTemplate(ReportMenus::Banded,
                       QString::fromStdString((m_folder / "miReports" / "unknown.rpt").string()));
    // Waits for exactly two boxes, because the one from the first template is still in the list.
    ASSERT_TRUE(test::runEventsUntil([&] { return ui.boxes.size() == 2; }, 30s));
    EXPECT_TRUE(ui.boxes[1].text.contains(QStringLiteral("строка 4: нет набора данных NO_SUCH_DATASET")))
        << ui.boxes[1].text.toStdString();
    // The window goes before the report texts are switched back, earlier than TearDown would do
    // it, so nothing of it is left using the Russian ones.
    m_window.reset();
    reports::useReportLanguage(nullptr); // the built-in texts again for the tests that follow
}

TEST_F(ReportWindows, DesignModeOpensTheDesignerWithLivePreviewAndFaultLine) {
    shipTemplates();
    ReportMenus& menus = open(1, {7});
    // With design mode on, openTemplate() brings up a designer instead of a preview. The user has
    // right 7, the one that adds the edit item to the menus.
    menus.setDesignMode(ReportMenus::Banded, true);
    menus.openTemplate(
        ReportMenus::Banded,
        QString::fromStdString(
            (m_folder / "miReports" / "Самые дорогие" / "Десять самых дорогих звонков.rpt").string()));
    client::TfReportDesigner* designer = menus.lastDesigner();
    ASSERT_NE(designer, nullptr);
    // Reusable wait for the end of the current layout. It gives false after 30 seconds, so each
    // use is wrapped in an assertion.
    const auto laidOut = [&] { return test::runEventsUntil([&] { return !designer->isLayingOut(); }, 30s); };
    ASSERT_TRUE(laidOut());
    EXPECT_TRUE(designer->problem().isEmpty()) << designer->problem().toStdString();
    EXPECT_EQ(designer->pageView()->pageCount(), 1);
    // Looks at the first text of the first band on the first page, where this template prints its
    // title. It reads the laid out report and not the editor, so it tells which text was really
    // rendered.
    const auto titleShown = [&](const QString& title) {
        const reports::ReportPage& page = designer->pageView()->report()->pages.front();
        return page.bands.front().texts.front() == title;
    };
    EXPECT_TRUE(titleShown(QStringLiteral("Десять самых дорогих звонков")));

    // The text changes again while its layout runs off the window's thread: that layout is dropped
    // and the preview follows the newest text.
    const QString original = designer->editor()->toPlainText();
    // Works on a copy, as replace() changes the string in place. Each title is put into the
    // original text, so the second change does not depend on the first.
    const auto retitled = [&](const QString& title) {
        return QString(original).replace(QStringLiteral(": Десять самых дорогих звонков"),
                                         QStringLiteral(": ") + title);
    };
    designer->editor()->setPlainText(retitled(QStringLiteral("Первый заголовок")));
    designer->refresh();
    // Confirms that the first layout is still pending when the text changes again; otherwise the
    // replacement of a running layout would not be exercised.
    EXPECT_TRUE(designer->isLayingOut());
    designer->editor()->setPlainText(retitled(QStringLiteral("Второй заголовок")));
    designer->refresh();
    ASSERT_TRUE(laidOut());
    EXPECT_TRUE(titleShown(QStringLiteral("Второй заголовок")));
    EXPECT_TRUE(designer->problem().isEmpty()) << designer->problem().toStdString();

    // A fault is shown with its line at once; the preview keeps the last good layout.
    designer->editor()->setPlainText(original + QStringLiteral("\nText x=0 : no width\n"));
    designer->refresh();
    EXPECT_FALSE(designer->isLayingOut());
    EXPECT_TRUE(designer->problem().startsWith(QStringLiteral("Строка ")))
        << designer->problem().toStdString();
    EXPECT_TRUE(designer->problem().contains(QStringLiteral("w="))) << designer->problem().toStdString();
    EXPECT_TRUE(titleShown(QStringLiteral("Второй заголовок")));
    // The plain-text menu keeps its own design mode.
    EXPECT_FALSE(menus.designMode(ReportMenus::PlainText));
}

} // namespace

namespace {

// The calls are seeded before open(), which adds its own, so March holds 40 + 1 = 41 rows. The
// test first tries printing with an empty grid and then prints the full one in two ways.
TEST_F(ReportWindows, PrintButtonAndCtrlPPrintTheGridsRowsKeepingItsCurrentRow) {
    shipTemplates();
    test::seedPricedCalls(database(), 40);
    open(2);
    QAction* actPrint = m_window->findChild<QAction*>(QStringLiteral("actPrint"));
    ASSERT_NE(actPrint, nullptr);
    EXPECT_EQ(actPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // Today's log is empty: nothing to print.
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_window->callLog().isQueryRunning(); }, 30s));
    EXPECT_FALSE(actPrint->isEnabled());
    // Triggering the disabled action must have no effect at all: no report in preparation and no
    // preview.
    actPrint->trigger();
    EXPECT_FALSE(m_window->reportMenus()->isPreparing());
    EXPECT_EQ(m_window->reportMenus()->lastPreview(), nullptr);

    client::CallLogBrowser& log = openMarch();
    ASSERT_EQ(log.proxy().rowCount(), 41);
    // A row away from the top is made current, so that a print which walks the grid and leaves it
    // on the first or last row would be noticed through currentId().
    log.grid()->setCurrentIndex(log.proxy().index(17, 0));
    const std::int64_t current = log.currentId();
    // The first pass uses the button on the filter panel, the second the action behind Ctrl+P;
    // both must give the same report.
    for (int way = 0; way < 2; ++way) {
        if (way == 0)
            log.filterPanel()->printButton()->click();
        else
            actPrint->trigger();
        ASSERT_TRUE(
            test::runEventsUntil([&] { return m_window->reportMenus()->lastPreview() != nullptr; }, 30s));
        client::TfReportPreview* preview = m_window->reportMenus()->lastPreview();
        const QSet<QString> texts = previewTexts(*preview);
        // The expected numbers come from the grid's own model, so the check follows whatever the
        // browser shows under its filter. The total line covers the count, which a set of texts
        // could not.
        for (int row = 0; row < log.proxy().rowCount(); ++row) {
            const QString number = log.proxy()
                                       .index(row, client::gridColumnOf(client::CallField::DIAL_NUMBER))
                                       .data()
                                       .toString();
            EXPECT_TRUE(texts.contains(number)) << number.toStdString();
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("Итого звонков: 41")));
        EXPECT_EQ(log.currentId(), current);
        // The wait at the start of the next pass looks for any preview, so it depends on this one
        // being gone; left open, it would be taken for the result of the second print.
        delete preview;
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ReportWindows, MenuReportsReadTheGridAsMainFrxList1AndTheFilterAsVariables) {
    // A minimal template with one band per source: the title band prints the two filter dates as
    // variables, the data band prints one dialled number for each row of the grid's dataset.
    std::ofstream(m_folder / "miReports" / "grid.rpt") << "[Report]\nTitle = grid\n\n"
                                                          "[Band ReportTitle]\nHeight = 6\n"
                                                          "Text x=0 w=100 : [DATEBEGINSTR]-[DATEENDSTR]\n\n"
                                                          "[Band MasterData]\nDataset = MAIN_frxList1\n"
                                                          "Height = 5\nText x=0 w=50 : [DIAL_NUMBER]\n";
    test::seedPricedCalls(database(), 5);
    ReportMenus& menus = open(2);
    // The grid has to be filled before the template is opened, since its rows are the dataset.
    // Five seeded calls and the one from open() make six.
    client::CallLogBrowser& log = openMarch();
    ASSERT_EQ(log.proxy().rowCount(), 6);
    menus.openTemplate(ReportMenus::Banded,
                       QString::fromStdString((m_folder / "miReports" / "grid.rpt").string()));
    ASSERT_TRUE(test::runEventsUntil([&] { return menus.lastPreview() != nullptr; }, 30s));
    const QSet<QString> texts = previewTexts(*menus.lastPreview());
    EXPECT_TRUE(texts.contains(QStringLiteral("84951234567")));
    // The dates come out in day.month.year form, joined by the hyphen that stands between the two
    // variables in the template.
    EXPECT_TRUE(texts.contains(QStringLiteral("01.03.2024-31.03.2024")));
}

} // namespace
