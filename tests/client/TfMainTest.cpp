/*
 * Runs the client's main window against a test database: a test adds users and rights, logs one of
 * them in through ClientStartup, builds TfMain on the data module and then works it through its
 * named actions. What happened is read back from the widgets, the ini file, the database, or the
 * `ui` and `prompt` objects, which record message boxes and answer the unlock prompts. Log queries
 * and database notices finish later, so the tests that need them turn the event loop until a
 * condition holds. The users, rights and settings a test relies on are put in before the login.
 * The password dialog is tested on its own, without a login.
 */
#include "client/windows/TfMain.h"
#include "client/core/ClientStartup.h"
#include "client/windows/CallLogBrowser.h"
#include "client/windows/DataGrid.h"
#include "client/windows/EditableGrid.h"
#include "client/windows/LogFilterPanel.h"
#include "client/windows/MaintenanceActions.h"
#include "client/windows/TfDeleteRecords.h"
#include "client/windows/TfSetPassword.h"
#include "client/windows/TfSettings.h"
#include "shared/auth/PasswordHash.h"
#include "shared/widgets/Translator.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/client/WidgetTestSupport.h"
#include "tests/support/QtWait.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace ats;
using namespace std::chrono_literals;

using test::ensureWidgetsApplication;

// Holds the one window of a test. The rows, rights and ini entries that shape the login or the
// menus have to be written before open(), because the test then looks at a window built from them.
class TfMainTest : public testing::Test, public test::ClientFixture {
protected:
    // Qt widgets can only be made once a QApplication exists, so this has to come before any test
    // body.
    void SetUp() override { ensureWidgetsApplication(); }

    // Starts the client as the given user and makes the main window.
    client::TfMain& open(const char* user, const char* password) {
        // Name and password go in as command line arguments, so the login asks nothing through
        // `prompt`; the window gets the same `prompt` later for unlocking.
        const client::StartupResult started =
            client::ClientStartup(dataModule({QStringLiteral("/LOGIN_USER=") + QString::fromUtf8(user),
                                              QStringLiteral("/LOGIN_PASS=") + QString::fromUtf8(password)}),
                                  prompt, remembered)
                .run();
        // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
        // function that returns a reference. A refused login is reported with the text of the
        // first box, if one was shown.
        EXPECT_TRUE(started.proceed) << (ui.boxes.empty() ? std::string()
                                                          : ui.boxes.front().text.toStdString());
        m_window = std::make_unique<client::TfMain>(dataModule(), prompt);
        return *m_window;
    }
    // Searches all levels below the window by object name and gives null when there is no such
    // action. MenuRights uses the null to prove that an item is missing; other tests use the
    // result directly, so they depend on these object names.
    QAction* item(const char* name) { return m_window->findChild<QAction*>(QString::fromUtf8(name)); }

    // The window was built on the fixture's data module and prompt, so it is destroyed while both
    // still exist.
    void TearDown() override { m_window.reset(); }
    std::unique_ptr<client::TfMain> m_window;
};

TEST_F(TfMainTest, CaptionNamesTheExchange) {
    database().exec("update updater$program_settings set ats_type = 22, ats_name = ?",
                    std::string("Head office"));
    database().commit();
    // The hash is made from "PW" although the login passes "pw": a password from the command line
    // is upper-cased before it is compared.
    addUser("clerk", auth::hashPassword("PW"), 2);
    client::TfMain& window = open("clerk", "pw");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ATS Ringtally [Samsung SKP-56/120HX - Head office]"));
}

TEST_F(TfMainTest, NewRecordPostedElsewhereReachesStatusBar) {
    addUser("clerk", auth::hashPassword("PW"), 2);
    client::TfMain& window = open("clerk", "pw");
    EXPECT_TRUE(window.statusNote().isEmpty());
    // An insert made before the client listens for database events could pass unnoticed, and the
    // wait below would then run out.
    waitUntilEventsArmed();
    database().exec(
        "execute procedure sp_insert_log (date '2024-02-01', time '10:00:00', '101', '01', '5551234', "
        "time '00:01:10', null, null, null, 0, 0, 1)");
    // Until the commit the new call belongs to this transaction alone, and the window has nothing
    // to be told about.
    database().commit();
    EXPECT_TRUE(test::runEventsUntil([&] { return !window.statusNote().isEmpty(); }, 10s));
    EXPECT_EQ(window.statusNote(), QStringLiteral("В логе появились новые записи"));
    window.clearStatusNote();
    EXPECT_TRUE(window.statusNote().isEmpty());
}

// One login and the menu it should see. `name` also becomes the suffix of the test's name, so it
// must be unique and made of letters, digits and underscores.
struct MenuCase {
    const char* name;
    int group;
    std::vector<int> grantedKeyNums;
    bool accessSettingsVisible;
    bool editReportsVisible;
    bool maintenanceEnabled;
};

// gtest finds this function through the argument's namespace, so it must stay beside MenuCase.
// Without it a failed case would be printed as raw bytes.
void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuRights : public TfMainTest, public testing::WithParamInterface<MenuCase> {};

// Rights are granted before the login. The three outcomes differ in kind: the access settings item
// exists but is hidden, the report items are not there at all, and the maintenance items stay in
// view but disabled.
TEST_P(MenuRights, FollowGroupAndRights) {
    const MenuCase& c = GetParam();
    const int id = addUser("someone", auth::hashPassword("PW"), c.group);
    for (int keyNum : c.grantedKeyNums)
        addRight(id, 2, keyNum, "01");
    open("someone", "pw");
    // QAction::isVisible tells the action's own flag, so the window does not have to be shown for
    // this check.
    EXPECT_EQ(item("miAccessSettings")->isVisible(), c.accessSettingsVisible);
    // "Редактировать отчёты" is in both report menus only with right 7.
    EXPECT_EQ(item("miEditReports") != nullptr, c.editReportsVisible);
    EXPECT_EQ(item("miEditReportsOld") != nullptr, c.editReportsVisible);
    for (const char* name : {"miBackup", "miDeleteRecords", "miExportLog", "miEditMode"})
        EXPECT_EQ(item(name)->isEnabled(), c.maintenanceEnabled) << name;
}

// The cases separate group from right. Group 0 without rights gets access settings and maintenance
// but no report editing; group 1 with right 7 gets report editing and nothing else; group 2 with
// other rights gets none of the three.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuRights,
    testing::Values(MenuCase{"administrator_without_rights", 0, {}, true, false, true},
                    MenuCase{"manager_with_reports", 1, {7}, false, true, false},
                    MenuCase{"staff_with_other_rights", 2, {1, 2, 3, 9}, false, false, false}),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST_F(TfMainTest, LaterFunctionsSayTheyAreNotAvailable) {
    addUser("boss", auth::hashPassword("PW"), 0);
    open("boss", "pw");
    item("miHelp")->trigger();
    // Exactly one box also proves that the login raised none, and it guards the index below.
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("Помошь")));
}

TEST_F(TfMainTest, LanguageMenuSwitchesTheWindow) {
    installLanguageFiles();
    // Written before the login, so that the window starts in Russian and the later change to
    // English is a real switch.
    writeIni("ProgramSettings", "psProgramLanguage", "Russian");
    addUser("clerk", auth::hashPassword("PW"), 2);
    open("clerk", "pw");
    QAction* english = item("miLang_English");
    QAction* russian = item("miLang_Russian");
    ASSERT_NE(english, nullptr);
    ASSERT_NE(russian, nullptr);
    EXPECT_TRUE(russian->isChecked());
    EXPECT_EQ(item("miLock")->text(), QStringLiteral("Блокировка"));

    english->trigger();
    EXPECT_TRUE(english->isChecked());
    EXPECT_FALSE(russian->isChecked());
    EXPECT_EQ(item("miLock")->text(), QStringLiteral("Lock"));
    EXPECT_EQ(m_window->findChild<QMenu*>(QStringLiteral("miMaintenance"))->title(),
              QStringLiteral("Database maintenance"));
    // Read through a new IniFile while the window is still open: the choice has to be saved at the
    // moment of switching, not on closing.
    EXPECT_EQ(cnst::IniFile(iniPath()).readString("ProgramSettings", "psProgramLanguage"), "English");

    // The grid's titles (group and caption) and the look-ups' "all" entries follow the language.
    const QAbstractItemModel* grid = m_window->findChild<QTableView*>(QStringLiteral("grList1"))->model();
    auto* names = m_window->findChild<QComboBox*>(QStringLiteral("cbName"));
    const int ext = client::gridColumnOf(client::CallField::EXT);
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Date"));
    // The same header answers twice: the display role gives the column's caption, Qt::UserRole the
    // title of its group.
    EXPECT_EQ(grid->headerData(ext, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("Extension"));
    EXPECT_EQ(names->itemText(0), QStringLiteral("< All names >"));

    // Switching back is checked through the pointers taken earlier, so the window must retitle its
    // existing model and look-up and may not replace them.
    russian->trigger();
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Дата"));
    EXPECT_EQ(grid->headerData(ext, Qt::Horizontal, Qt::UserRole).toString(),
              QString::fromUtf8("Внутренний номер"));
    EXPECT_EQ(names->itemText(0), QString::fromUtf8("< Все имена >"));
}

// Builds the key of each captioned action from its object name, for example "miLock.Caption", and
// looks it up in section TfMain. Actions without a name or text and the language items are passed
// over. A new menu item or column fails here until English.lng has an entry for it.
TEST_F(TfMainTest, EveryCaptionedItemIsInTheEnglishFile) {
    addUser("clerk", auth::hashPassword("PW"), 2);
    open("clerk", "pw");
    const lang::LanguageFile english =
        lang::LanguageFile::load(std::filesystem::path(ATS_CLIENT_LANGUAGE_DIR) / "English.lng");
    for (const QAction* action : m_window->findChildren<QAction*>()) {
        const QString name = action->objectName();
        if (name.isEmpty() || name.startsWith(QStringLiteral("miLang_")) || action->text().isEmpty())
            continue;
        EXPECT_TRUE(english.value("TfMain", (name + QStringLiteral(".Caption")).toStdString()).has_value())
            << name.toStdString();
    }
    const QAbstractItemModel* grid = m_window->findChild<QTableView*>(QStringLiteral("grList1"))->model();
    for (int column = 0; column < grid->columnCount(); ++column) {
        // The key comes from HeaderKeyRole and not from the shown caption, so it does not change
        // with the language.
        const QString key = QStringLiteral("grList1.Columns.") +
                            grid->headerData(column, Qt::Horizontal, lang::HeaderKeyRole).toString();
        EXPECT_TRUE(english.value("TfMain", key.toStdString()).has_value()) << key.toStdString();
    }
}

TEST_F(TfMainTest, LockAsksForTheLoginPasswordUntilItIsRight) {
    addUser("Clerk", auth::hashPassword("PW"), 2);
    client::TfMain& window = open("clerk", "pw");
    window.show();
    item("miLock")->trigger();
    EXPECT_TRUE(window.isLocked());

    // The answers are used up in order, one for each requestRestore(); a wrong password does not
    // make the window ask again by itself.
    prompt.unlockPasswords = {QStringLiteral("pw"), std::nullopt, QStringLiteral("PW")};
    window.requestRestore(); // wrong: the command line's password was upper-cased
    EXPECT_TRUE(window.isLocked());
    window.requestRestore(); // cancelled
    EXPECT_TRUE(window.isLocked());
    window.requestRestore();
    EXPECT_FALSE(window.isLocked());

    // The prompt gets the upper-cased login name, neither "Clerk" as stored nor "clerk" as typed.
    EXPECT_EQ(prompt.unlockNames, (std::vector<QString>(3, QStringLiteral("CLERK"))));
    // The flag tells the prompt whether the attempt before was refused: false at first, true after
    // the wrong "pw", and false again after the cancelled one.
    EXPECT_EQ(prompt.unlockRefusedFlags, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(ui.boxes.empty());
}

// One long scenario whose steps build on each other. The March period set for the query is later
// the period offered for deletion, and the name filter "bo" stays on once typed, so all the later
// row numbers count within its 150 rows.
TEST_F(TfMainTest, CallLogShowsPricedCallsWithTotalsAndColours) {
    test::seedPricedCalls(database(), 300);
    const int id = addUser("clerk", auth::hashPassword("PW"), 2);
    addRight(id, 2, 1, "01"); // the CO lines
    addRight(id, 2, 5, "01");
    client::TfMain& window = open("clerk", "pw");
    client::CallLogBrowser& log = window.callLog();
    // The log opens once for today when the window is made.
    ASSERT_TRUE(test::runEventsUntil([&] { return !log.isQueryRunning(); }, 30s));
    // No rows yet, because the opening query covers today and the seeded calls lie in March 2024.
    // Waiting for its end keeps it apart from the query started below.
    EXPECT_EQ(log.model().rowCount(), 0);

    // Starts from the present filter and changes the dates alone, so the other criteria keep their
    // values.
    client::CallLogFilter march = log.filter();
    march.dateBegin = QDate(2024, 3, 1);
    march.dateEnd = QDate(2024, 3, 31);
    log.filterPanel()->setFilter(march);
    // Planted so that the later check means something: the run has to clear a note that was really
    // there.
    window.setStatusNote(QStringLiteral("В логе появились новые записи"));
    item("actRun")->trigger();
    // This works only if the query counts as running by the time trigger() returns; otherwise the
    // wait would end before the query began.
    ASSERT_TRUE(test::runEventsUntil([&] { return !log.isQueryRunning(); }, 60s));
    ASSERT_EQ(log.proxy().rowCount(), 300);
    EXPECT_TRUE(window.statusNote().isEmpty());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(log.filterPanel()->printButton()->isEnabled());
    EXPECT_TRUE(log.printAction()->isEnabled());
    // The tool bar carries the log's frequent commands.
    const QList<QAction*> tools = window.findChild<QToolBar*>(QStringLiteral("tbMain"))->actions();
    for (const char* name : {"actRun", "actPrint", "miExportExcel", "miFiltrs", "miReferences"})
        EXPECT_TRUE(std::any_of(tools.begin(), tools.end(), [&](const QAction* tool) {
            return tool->objectName() == QString::fromUtf8(name);
        })) << name;

    // Sorted by date and time: the first call is call 0 (1 March, 08:00).
    const client::DataGrid& grid = *log.grid();
    // `row` is a row as displayed, after sorting and filtering, and gridColumnOf turns the field
    // into its grid column.
    auto cell = [&](int row, client::CallField field) {
        return log.proxy().index(row, client::gridColumnOf(field));
    };
    EXPECT_EQ(cell(0, client::CallField::DATE_LOG).data().toString(), QStringLiteral("01.03.2024"));
    EXPECT_EQ(cell(0, client::CallField::TIME_LOG).data().toString(), QStringLiteral("08:00"));
    EXPECT_EQ(cell(0, client::CallField::DIAL_NUMBER).data().toString(), QStringLiteral("84950000000"));
    EXPECT_EQ(cell(0, client::CallField::FLAG_DIRECTION).data().toString(), QStringLiteral("Исходящий"));
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // Footer: 300 calls of 30 + i seconds (i from 0 to 299) make 53850 s; minutes and cost as priced.
    const db::Row sums =
        database().row("select sum(duration_roundminutes), sum(summa) from sp_select_log (date '2024-03-01', "
                       "date '2024-03-31', time '00:00:00', time '23:59:59', '-1', '-1', '-1', '-1', '', -1, "
                       "-1, -1, '-1', '-1')");
    EXPECT_EQ(grid.footerText(client::gridColumnOf(client::CallField::DATE_LOG)), QStringLiteral("300"));
    // 53850 s is 14 h (50400 s), 57 min (3420 s) and 30 s. The rounded minutes follow after the
    // slash.
    EXPECT_EQ(grid.footerText(client::gridColumnOf(client::CallField::DURATION)),
              QStringLiteral("14:57:30 / %1").arg(sums.asInt64(0)));
    char sum[32];
    // The width of 8 belongs to the expected text: a sum of 12.5 would be "12.50" with three
    // blanks before it.
    std::snprintf(sum, sizeof sum, "%8.2f", sums.asDouble(1));
    EXPECT_EQ(grid.footerText(client::gridColumnOf(client::CallField::SUMMA)), QString::fromLatin1(sum));

    // Calls to the mobile direction are drawn in its colour (255: red), the others in the default.
    const int mobile =
        log.proxy().rowOfId(database().count("select id_log from log where dial_number = '89160000003'"));
    // The query fetches an id, not a count; rowOfId then gives its displayed row, and a negative
    // result would mean that the call is not in the list.
    ASSERT_GE(mobile, 0);
    EXPECT_EQ(cell(mobile, client::CallField::USERNAME).data(Qt::ForegroundRole).value<QColor>(),
              QColor(255, 0, 0));
    // An invalid value leaves the choice of colour to the view.
    EXPECT_FALSE(cell(0, client::CallField::USERNAME).data(Qt::ForegroundRole).isValid());

    // The extra filter row narrows the fetched rows; the footer keeps the totals of the query.
    QLineEdit* nameFilter = grid.filterEdit(client::gridColumnOf(client::CallField::USERNAME));
    ASSERT_NE(nameFilter, nullptr);
    // Typing is enough: the proxy drops the rows that do not match at once, with no new query.
    nameFilter->setText(QStringLiteral("bo"));
    EXPECT_EQ(log.proxy().rowCount(), 150);
    EXPECT_EQ(grid.footerText(client::gridColumnOf(client::CallField::DATE_LOG)), QStringLiteral("300"));

    // "CO-линии в справочнике" opens the settings window on the current call's line.
    // (A call on the second of the two lines, so that the window's first row would not do.)
    int onLine2 = 0;
    while (onLine2 < log.proxy().rowCount() &&
           cell(onLine2, client::CallField::CO).data().toString() != QStringLiteral("2"))
        ++onLine2;
    ASSERT_LT(onLine2, log.proxy().rowCount());
    grid.selectionModel()->setCurrentIndex(cell(onLine2, client::CallField::DATE_LOG),
                                           QItemSelectionModel::ClearAndSelect);
    const QString callLine = QStringLiteral("2");
    std::optional<client::SettingsPage> openedPage;
    QString openedLine;
    // Has to be set up before the item is triggered, because a modal window runs its own event
    // loop and trigger() does not return until it closes.
    test::whenModalShown([&](QWidget* shown) {
        auto* settings = qobject_cast<client::TfSettings*>(shown);
        if (settings != nullptr) {
            openedPage = settings->activePage();
            client::EditableGrid* lines = settings->grid(QStringLiteral("grCO"));
            openedLine = lines->tableModel().value(lines->currentRow(), "CO").toString().trimmed();
        }
        // Closes whatever was shown, even an unexpected window, or the modal loop would never end.
        // In that case `openedPage` stays empty and the comparison below fails.
        shown->close();
    });
    // Called by hand, as no popup menu is opened here that could bring the items' state up to date
    // with the new current row.
    log.updatePopupState();
    ASSERT_TRUE(item("miEditCO")->isEnabled());
    item("miEditCO")->trigger();
    EXPECT_EQ(openedPage, client::SettingsPage::CO);
    EXPECT_EQ(openedLine, callLine);

    // "Удаление записей..." starts at the panel's period.
    QDate deleteFrom;
    QDate deleteTo;
    test::whenModalShown([&](QWidget* shown) {
        if (auto* dialog = qobject_cast<client::TfDeleteRecords*>(shown)) {
            deleteFrom = dialog->dateBegin();
            deleteTo = dialog->dateEnd();
        }
        shown->close();
    });
    // Called directly: MenuRights shows this menu item disabled for group 2, and a disabled action
    // ignores trigger().
    window.maintenance().miDeleteRecordsClick();
    EXPECT_EQ(deleteFrom, QDate(2024, 3, 1));
    EXPECT_EQ(deleteTo, QDate(2024, 3, 31));

    // A refresh keeps the current call.
    grid.selectionModel()->setCurrentIndex(cell(42, client::CallField::DATE_LOG),
                                           QItemSelectionModel::ClearAndSelect);
    // The call's id is compared and not its row, since the refresh reads the rows anew.
    const std::int64_t current = log.currentId();
    log.runQuery();
    ASSERT_TRUE(test::runEventsUntil([&] { return !log.isQueryRunning(); }, 60s));
    EXPECT_EQ(log.currentId(), current);
}

TEST_F(TfMainTest, CallLogQueryOnALostDatabaseTellsOnceAndClosesTheWaitBox) {
    test::seedPricedCalls(database(), 20);
    addUser("clerk", auth::hashPassword("PW"), 2);
    client::TfMain& window = open("clerk", "pw");
    client::CallLogBrowser& log = window.callLog();
    ASSERT_TRUE(test::runEventsUntil([&] { return !log.isQueryRunning(); }, 30s));
    window.setStatusNote(QStringLiteral("В логе появились новые записи"));
    // Cut only after the opening query has ended, so that the failure falls on the run started
    // below.
    test::cutConnection(database(), dataModule());
    // Starts as true, so the test also fails if queryFinished is never emitted.
    bool finishedOk = true;
    QObject::connect(&log, &client::CallLogBrowser::queryFinished, &log, [&](bool ok) { finishedOk = ok; });
    item("actRun")->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return !log.isQueryRunning(); }, 60s));
    EXPECT_FALSE(finishedOk);
    EXPECT_TRUE(dataModule().isEnding());
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text, dataModule().message(client::msg::RSConnectionLost));
    EXPECT_TRUE(window.statusNote().isEmpty());
    const QWidget* wait = window.findChild<QWidget*>(QStringLiteral("TfWait"));
    // Both are accepted: a wait box that no longer exists and one that is merely hidden.
    EXPECT_TRUE(wait == nullptr || !wait->isVisible());
}

// Needs no database, so it is a plain test and makes the application object itself. The cases show
// that an empty first entry is reported before a difference, and that "abc" and "ABC" count as
// different.
TEST(TfSetPassword, TakesOnlyANonEmptyPasswordTypedTwice) {
    ensureWidgetsApplication();
    struct Typed {
        const char* first;
        const char* second;
        const char* problem;
    };
    for (const Typed& typed : {Typed{"", "", "empty"}, Typed{"", "x", "empty"}, Typed{"abc", "abd", "differ"},
                               Typed{"abc", "ABC", "differ"}, Typed{"abc", "abc", ""}}) {
        // The two texts passed in are the messages for an empty and for a differing entry;
        // problem() returns the one that applies, or an empty string.
        client::TfSetPassword dialog(QStringLiteral("admin"), QStringLiteral("empty"),
                                     QStringLiteral("differ"));
        dialog.findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QString::fromUtf8(typed.first));
        dialog.findChild<QLineEdit*>(QStringLiteral("edRepeat"))->setText(QString::fromUtf8(typed.second));
        EXPECT_EQ(dialog.problem(), QString::fromUtf8(typed.problem)) << typed.first << "/" << typed.second;
        dialog.accept();
        // accept() was called for every case, so the dialog itself must refuse: the result is
        // Accepted only where no problem is expected.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, typed.problem[0] == '\0');
    }
}

} // namespace
