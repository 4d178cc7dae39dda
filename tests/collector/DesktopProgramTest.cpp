/*
 * Drives the whole desktop program through its menu actions and checks what the operator, the ini
 * file, the database and the exchange get to see. Each test builds a DesktopFixture, scripts the
 * dialog answers in f.ui and then starts the program. Work done inside a menu action is checked
 * right after trigger(), while whatever passes through the Telnet link is awaited with
 * runEventsUntil, which keeps the event loop going. The LoginDesktop tests first switch on the
 * password question, so even their start() takes an answer from the script.
 */
#include "collector/config/CollectorConfig.h"
#include "collector/intake/Intake.h"
#include "collector/links/LinkManager.h"
#include "collector/windows/TfMain.h"
#include "shared/auth/PasswordHash.h"
#include "tests/collector/DesktopFixture.h"
#include "tests/support/QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ats::test::runEventsUntil;

namespace ats::collector::test {
namespace {

// Reads the display text of column 0, which is the line as the operator sees it.
QString rowText(QListView* view, int row) {
    return view->model()->index(row, 0).data().toString();
}

TEST(DesktopProgram, ShowsReceivedLinesInTheirPanesAndKeepsTheLastHundred) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    TfMain& window = program.window();
    ASSERT_TRUE(window.isVisible()) << "without a notification area the window shows";
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ATS Ringtally - Logger (telnet-version)"));
    EXPECT_GE(window.width(), TfMain::kMinimumWidth);
    EXPECT_GE(window.height(), TfMain::kMinimumHeight);
    EXPECT_TRUE(window.exchangePanelText().startsWith(QStringLiteral("Panasonic")))
        << window.exchangePanelText().toStdString();
    EXPECT_EQ(window.linkPanelText(), QStringLiteral("            Telnet"));
    EXPECT_EQ(window.miConnectATS->text(), QStringLiteral("Connect to ATS"));

    f.connectToExchange();
    EXPECT_EQ(window.miConnectATS->text(), QStringLiteral("Disconnect from ATS"));
    EXPECT_EQ(window.miTrayConnectATS->text(), QStringLiteral("Disconnect from ATS"));

    // One line that is a call and one that is not: the first pane gets both, the second the stored
    // call, the third the line that was not taken.
    f.exchangeSends({kOutgoingCall, "----- header of the exchange -----"});
    QListView* all = window.pane(0);
    QListView* stored = window.pane(1);
    QListView* failed = window.pane(2);
    // The header line was sent last, so once it shows up the call before it has been dealt with
    // too. The checks that follow need no wait of their own.
    ASSERT_TRUE(runEventsUntil([&] { return failed->model()->rowCount() >= 1; }, 20s));
    EXPECT_EQ(all->model()->rowCount(), 2);
    ASSERT_EQ(stored->model()->rowCount(), 1);
    EXPECT_EQ(rowText(stored, 0), QString::fromStdString(kOutgoingCall));
    EXPECT_EQ(rowText(failed, 0), QStringLiteral("----- header of the exchange -----"));
    EXPECT_EQ(f.storedCalls(), 1);

    // 150 further lines: the top pane shows the last 100 of them.
    std::vector<std::string> lines;
    for (int i = 1; i <= 150; ++i)
        lines.push_back("noise line " + std::to_string(i));
    f.exchangeSends(lines);
    ASSERT_TRUE(runEventsUntil(
        [&] { return rowText(all, all->model()->rowCount() - 1) == QStringLiteral("noise line 150"); }, 20s));
    EXPECT_EQ(all->model()->rowCount(), 100);
    EXPECT_EQ(rowText(all, 0), QStringLiteral("noise line 51"));
    EXPECT_EQ(failed->model()->rowCount(), 100);
    EXPECT_EQ(stored->model()->rowCount(), 1);
}

// The same incoming call is sent twice, with the switch off and then on again. Only the switch
// differs, so it alone decides whether the line is stored or ends up among those not taken.
TEST(DesktopProgram, AMenuSwitchIsWrittenAtOnceAndRulesTheNextLine) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    TfMain& window = program.window();
    EXPECT_TRUE(window.miIncludeIncomingCall->isChecked());
    EXPECT_FALSE(window.miMakeBeep->isChecked());
    f.connectToExchange();

    window.miIncludeIncomingCall->trigger();
    EXPECT_FALSE(window.miIncludeIncomingCall->isChecked());
    EXPECT_NE(f.iniText().find("miIncludeIncomingCall_Checked=0"), std::string::npos) << f.iniText();

    f.exchangeSends({kIncomingCall});
    QListView* failed = window.pane(2);
    // The failed pane is awaited first: a count of zero taken right after sending would prove
    // nothing, as the line might not have arrived yet.
    ASSERT_TRUE(runEventsUntil([&] { return failed->model()->rowCount() == 1; }, 20s));
    EXPECT_EQ(f.storedCalls(), 0);

    window.miIncludeIncomingCall->trigger();
    EXPECT_NE(f.iniText().find("miIncludeIncomingCall_Checked=1"), std::string::npos);
    f.exchangeSends({kIncomingCall});
    ASSERT_TRUE(runEventsUntil([&] { return window.pane(1)->model()->rowCount() == 1; }, 20s));
    EXPECT_EQ(f.storedCalls(), 1);

    // The other switches write their keys as well.
    window.miMakeBeep->trigger();
    window.miAutoConnectATS->trigger();
    window.miIncludeNotAnsweredCall->trigger();
    // Each key holds the state after the click. The beep was off and is now 1; the unanswered
    // calls were included and are now 0.
    const std::string ini = f.iniText();
    EXPECT_NE(ini.find("miMakeBeep_Checked=1"), std::string::npos);
    EXPECT_NE(ini.find("miAutoConnectATS_Checked=1"), std::string::npos);
    EXPECT_NE(ini.find("miIncludeNotAnsweredCall_Checked=0"), std::string::npos);
}

TEST(DesktopProgram, TheScanSwitchImportsTheFolderAtOnce) {
    DesktopFixture f;
    fs::create_directories(f.folder() / "ImportLog");
    const fs::path file = f.folder() / "ImportLog" / "day.log";
    std::ofstream(file, std::ios::binary) << kOutgoingCall << "\r\n";
    // The file is dated five minutes back so that it looks settled and not like one still being
    // written.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    DesktopProgram& program = f.start();
    // The scan runs inside trigger(): the file is already gone and its call stored when the action
    // returns, without waiting for a timer.
    program.window().miScanImportDir->trigger();
    EXPECT_NE(f.iniText().find("miScanImportDir_Checked=1"), std::string::npos);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(f.storedCalls(), 1);
}

// Gives the ADMIN user a known password and makes the program ask for it. Every start() in these
// tests needs a login put into f.ui.logins beforehand, because an empty queue counts as a
// cancelled dialog.
class LoginDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // The member f is constructed before SetUp runs, so the database exists by now. Both
        // statements come before start(), so the program finds them in place. The column takes the
        // hash, not the password itself.
        f.execSql("update users set pass = ? where upper(name) = 'ADMIN'", auth::hashPassword("Secret-1"));
        f.execSql("update updater$program_settings set logger_ask_password = 1");
    }
    static LoginAnswer answer(const char* user, const char* password) {
        return LoginAnswer{QString::fromLatin1(user), QString::fromLatin1(password)};
    }
    DesktopFixture f;
};

TEST_F(LoginDesktop, OpeningTheWindowNeedsALoginAndRemembersTheName) {
    // Answers are used up one per question: the wrong password goes to the first dialog, the right
    // one to the second, both within the same start().
    f.ui.logins = {answer("admin", "wrong"), answer("admin", "Secret-1")};
    DesktopProgram& program = f.start();
    ASSERT_EQ(f.ui.loginRequests.size(), 2u);
    EXPECT_FALSE(f.ui.loginRequests[0].second);
    EXPECT_TRUE(f.ui.loginRequests[1].second) << "the second attempt says the first was refused";
    EXPECT_TRUE(program.window().isVisible());
    EXPECT_NE(f.iniText().find("LastUserName=admin"), std::string::npos);

    // The next login offers the name.
    program.window().hide();
    // The queue is empty after the start, so a new answer is needed. Hiding the window ended the
    // access, and opening it asks again.
    f.ui.logins = {answer("admin", "Secret-1")};
    EXPECT_TRUE(program.openWindow());
    EXPECT_EQ(f.ui.loginRequests.back().first, QStringLiteral("admin"));
}

TEST_F(LoginDesktop, ARefusedLoginKeepsTheWindowClosed) {
    f.ui.logins = {answer("admin", "Secret-1")};
    DesktopProgram& program = f.start();
    program.window().hide();
    // Three different reasons for a refusal: a wrong password, an unknown user with a valid
    // password, and the right password in the wrong case.
    f.ui.logins = {answer("admin", "x"), answer("nobody", "Secret-1"), answer("admin", "secret-1")};
    EXPECT_FALSE(program.openWindow());
    EXPECT_FALSE(program.window().isVisible());
    // The list also holds the login made at start-up, so three refused attempts bring it to 1 + 3
    // = 4.
    EXPECT_EQ(f.ui.loginRequests.size(), 4u) << "three attempts";
}

TEST_F(LoginDesktop, ClosingTheLinkNeedsTheLogin) {
    f.ui.logins = {answer("admin", "Secret-1")};
    DesktopProgram& program = f.start();
    f.connectToExchange();

    // An entry of nullopt plays the operator who cancels the dialog.
    f.ui.logins = {std::nullopt};
    program.window().miConnectATS->trigger();
    EXPECT_TRUE(program.core().links().isOpen()) << "a cancelled login keeps the link";
    EXPECT_FALSE(f.exchange.last().disconnected);

    f.ui.logins = {answer("admin", "Secret-1")};
    // The tray menu's action closes the link under the same login rule as the main menu's. The
    // exchange notices the closed session only while events run, hence the wait.
    program.window().miTrayConnectATS->trigger();
    ASSERT_TRUE(runEventsUntil([&] { return f.exchange.last().disconnected; }, 20s));
    EXPECT_FALSE(program.core().links().isOpen());
    EXPECT_EQ(program.window().miConnectATS->text(), QStringLiteral("Connect to ATS"));
}

// Two hurdles come in a fixed order: first the login, then the question about the open link. The
// test stops at the first, then at the second, and finally passes both.
TEST_F(LoginDesktop, ClosingTheCollectorNeedsTheLoginAndAsksWhileTheLinkIsOpen) {
    f.ui.logins = {answer("admin", "Secret-1")};
    DesktopProgram& program = f.start();
    f.connectToExchange();

    f.ui.logins = {std::nullopt};
    EXPECT_FALSE(program.closeCollector());
    // No question was asked, which shows that a cancelled login ends the attempt before the link
    // is even looked at.
    EXPECT_TRUE(f.ui.questions.empty());

    f.ui.logins = {answer("admin", "Secret-1")};
    // The login is right but the question is answered with no. The exit code then stays unset and
    // the link open, so the collector runs on as before.
    f.ui.answers = {false};
    program.window().miTrayClose->trigger();
    ASSERT_EQ(f.ui.questions.size(), 1u);
    EXPECT_EQ(f.ui.questions[0],
              QStringLiteral("Cannot exit when there are active connections. Kill connections?"));
    EXPECT_FALSE(program.exitCode().has_value());
    EXPECT_TRUE(program.core().links().isOpen());

    // An accepted login does not carry over from the refused closing: the next attempt needs it
    // again.
    f.ui.logins = {answer("admin", "Secret-1")};
    f.ui.answers = {true};
    EXPECT_TRUE(program.closeCollector());
    EXPECT_EQ(program.exitCode(), 0);
    ASSERT_TRUE(runEventsUntil([&] { return f.exchange.last().disconnected; }, 20s));
}

// The counterpart of the login tests: with no password required and no link open, closing succeeds
// without a single dialog.
TEST(DesktopProgram, ClosingWithoutALinkAsksNothing) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    EXPECT_TRUE(program.closeCollector());
    EXPECT_TRUE(f.ui.questions.empty());
    EXPECT_TRUE(f.ui.loginRequests.empty());
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(DesktopProgram, ChoosingALanguageRetranslatesAtOnceAndWritesIt) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    TfMain& window = program.window();
    QMenu* languages = window.languagesMenu();
    QStringList names;
    QAction* russian = nullptr;
    // The action is looked up by its text, as an operator would find it. The assertion on the
    // pointer further down guards the trigger() call against a missing entry.
    for (QAction* item : languages->actions()) {
        names << item->text();
        if (item->text() == QStringLiteral("Russian"))
            russian = item;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("English"), QStringLiteral("Russian")}));
    EXPECT_TRUE(languages->actions().front()->isChecked());
    ASSERT_NE(russian, nullptr);

    russian->trigger();
    // The check marks exclude each other: choosing Russian takes the mark from English, the first
    // entry.
    EXPECT_TRUE(russian->isChecked());
    EXPECT_FALSE(languages->actions().front()->isChecked());
    EXPECT_EQ(window.menuBar()->actions().front()->text(), QString::fromUtf8("&Настройки"));
    EXPECT_EQ(window.miAddLogFile->text(), QString::fromUtf8("Добавить &лог-файл..."));
    // This caption depends on the state of the link, so it is set apart from the fixed menu texts.
    // The link is closed, and the expected text is read from the loaded language under the key for
    // connecting.
    EXPECT_EQ(window.miConnectATS->text(),
              program.core().language().value("MenuItems", "ConnectToATS").value_or(QString()));
    EXPECT_NE(f.iniText().find("psProgramLanguage=Russian"), std::string::npos);

    languages->actions().front()->trigger();
    EXPECT_EQ(window.menuBar()->actions().front()->text(), QStringLiteral("&Settings"));
    EXPECT_EQ(window.miConnectATS->text(), QStringLiteral("Connect to ATS"));
}

TEST(DesktopProgram, AddLogFileImportsAndReports) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    const fs::path file = f.folder() / "exchange-output.txt";
    // Four lines: a call with leading blanks, an empty line, a second call and a line that is no
    // call. The report of 2 taken and 1 not taken shows that the blanks do no harm and the empty
    // line counts on neither side.
    std::ofstream(file, std::ios::binary) << "  " << kOutgoingCall << "\r\n\r\n"
                                          << kIncomingCall << "\r\nnot a call\r\n";
    f.ui.fileToPick = QString::fromStdString(file.string());
    // The value -1 stands for progress never shown. The highest value seen while it was visible is
    // kept, so anything from 0 up proves that it appeared during the import.
    int progressSeen = -1;
    QObject::connect(&program.core().intake(), &intake::Intake::importProgress, [&] {
        if (program.window().importProgressShown())
            progressSeen = std::max(progressSeen, program.window().importProgressValue());
    });

    program.window().miAddLogFile->trigger();
    ASSERT_EQ(f.ui.pickTitles.size(), 1u);
    EXPECT_EQ(f.ui.pickTitles[0], QString::fromUtf8("Выберите файл лога..."));
    EXPECT_EQ(f.ui.pickFolders[0], QString::fromStdString(f.folder().string()));
    EXPECT_TRUE(f.ui.hasBox(QStringLiteral("exchange-output.txt: 2 taken, 1 not taken")));
    EXPECT_EQ(f.storedCalls(), 2);
    EXPECT_GE(progressSeen, 0);
    EXPECT_FALSE(program.window().importProgressShown()) << "the progress goes with the import";
}

TEST(DesktopProgram, ThePanesShowTheirNewestLinesAfterAnImport) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    const fs::path file = f.folder() / "many.log";
    {
        // The inner block closes the stream, so that the whole file is on disk before the import
        // reads it.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 150; ++i)
            out << kOutgoingCall << "\r\n";
    }
    f.ui.fileToPick = QString::fromStdString(file.string());
    program.window().miAddLogFile->trigger();
    ASSERT_TRUE(f.ui.hasBox(QStringLiteral("many.log: 150 taken, 0 not taken")));
    // All 150 lines are taken, so only the first two panes fill. Both go over their limit of 100
    // during the import, so old rows leave while new ones arrive.
    for (int index : {0, 1}) {
        QListView* pane = program.window().pane(index);
        SCOPED_TRACE(pane->objectName().toStdString());
        const QModelIndex newest = pane->model()->index(pane->model()->rowCount() - 1, 0);
        // A view may lay out and scroll only when events run, hence the wait until the newest row
        // lies within the visible area.
        EXPECT_TRUE(ats::test::runEventsUntil(
            [&] { return pane->viewport()->rect().intersects(pane->visualRect(newest)); }, 20s))
            << "the newest line is out of sight";
        EXPECT_EQ(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
    }
}

TEST(DesktopProgram, EscAbortsTheImportAndNothingOfTheFileStays) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    const fs::path file = f.folder() / "big.log";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 1000; ++i)
            out << kOutgoingCall << "\r\n";
    }
    f.ui.fileToPick = QString::fromStdString(file.string());
    // Events after every line, so that the Esc posted at line 400 is seen right after it (the
    // program lets them run every few hundredths of a second: the rest of the file could be read
    // by then).
    program.core().intake().setImportEventInterval(std::chrono::milliseconds::zero());
    // Counts the changes of the pane for taken calls, which shows how far the import has come. The
    // Esc is posted from inside the import itself, at the 400th change.
    int lines = 0;
    QObject::connect(&program.core().intake().memLogSuc(), &intake::LinePane::changed, [&] {
        if (++lines == 400) {
            // The operator presses Esc: the window sees it before its controls.
            QKeyEvent* esc = new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // postEvent takes ownership of the event and deletes it after delivery, so it must
            // come from new and must not be freed here.
            QCoreApplication::postEvent(program.window().pane(0), esc);
        }
    });
    program.window().miAddLogFile->trigger();
    // Both bounds matter: at least 400 shows that the key was really pressed, fewer than 1000 that
    // the import stopped before the end of the file.
    EXPECT_GE(lines, 400);
    EXPECT_LT(lines, 1000);
    EXPECT_TRUE(f.ui.hasBox(QStringLiteral("Operation aborted!")));
    // Hundreds of calls had been taken by the time of the abort, yet none is stored: a file goes
    // into the database as a whole or not at all.
    EXPECT_EQ(f.storedCalls(), 0);
    EXPECT_FALSE(program.core().intake().importInProgress());
}

TEST(DesktopProgram, HelpOpensTheShippedPageInTheBrowser) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    program.window().miHelp->trigger();
    ASSERT_EQ(f.ui.opened.size(), 1u);
    EXPECT_EQ(f.ui.opened[0],
              QUrl::fromLocalFile(QString::fromStdString((f.folder() / "ats-help.html").string())));

    // With the page gone, the browser is not opened a second time, so the count stays at 1. A box
    // naming the file appears instead.
    fs::remove(f.folder() / "ats-help.html");
    program.window().miHelp->trigger();
    EXPECT_EQ(f.ui.opened.size(), 1u);
    ASSERT_FALSE(f.ui.boxes.empty());
    EXPECT_TRUE(f.ui.boxes.back().second.contains(QStringLiteral("ats-help.html")));
}

TEST(DesktopProgram, TheSerialSetupShowsOnlyForTheSerialLink) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    EXPECT_TRUE(program.window().miOthers->isEnabled());
    // For a QAction this is a flag of its own, so the check holds without the menu being open.
    EXPECT_FALSE(program.window().miSetupComPort->isVisible()) << "hidden while Telnet is the link";
}

TEST(DesktopProgram, TheWindowHidesOnExitAndRemembersItsLayout) {
    DesktopFixture f;
    DesktopProgram& program = f.start(); // no tray: Exit ends the collector
    program.window().resize(800, 640);
    program.window().hide();
    // The program is still running when the ini file is read, so the layout is written as the
    // window hides and does not wait for the end of the program.
    EXPECT_NE(f.iniText().find("Placement="), std::string::npos);
}

} // namespace
} // namespace ats::collector::test
