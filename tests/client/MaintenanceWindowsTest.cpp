// The windows of "Обслуживание базы", offscreen, over a real database.

#include "client/core/ClientStartup.h"
#include "client/core/ClientTexts.h"
#include "client/core/LogBackup.h"
#include "client/windows/MaintenanceActions.h"
#include "client/windows/TfBackupResult.h"
#include "client/windows/TfDeleteRecords.h"
#include "client/windows/TfMain.h"
#include "client/windows/TfWait.h"
#include "shared/auth/PasswordHash.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/client/WidgetTestSupport.h"
#include "tests/support/QtWait.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

using namespace ats;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Expected texts come from the same message constants the program uses, decoded as UTF-8, so a
// change of wording needs no change in these tests.
QString builtIn(const client::MessageText& text) {
    return QString::fromUtf8(text.builtIn);
}

// Drives the maintenance windows inside the test process. The jobs run while events are processed,
// so the tests start one, look at the state in between, and then pump events until it ends. The
// message boxes are recorded in ui and not shown.
class MaintenanceWindowsTest : public testing::Test, public test::ClientFixture {
protected:
    // Qt needs the application object before the first widget. The four calls are one on 28
    // February, two on 1 March and one on 2 March; the tests rely on these numbers. The password
    // is in capitals because open() passes it on the command line, which turns it into capitals.
    void SetUp() override {
        test::ensureWidgetsApplication();
        addUser("boss", auth::hashPassword("PW"), 0);
        for (const char* day : {"2010-02-28", "2010-03-01", "2010-03-01", "2010-03-02"})
            database().exec("insert into log (id_log, date_log, time_log, dial_number, duration) values "
                            "(gen_id(gen_id_log, 1), ?, time '10:00:00', '5551234', time '00:01:00')",
                            std::string(day));
        database().commit();
        // The check database goes into the system's temporary folder: this test's own.
        const char* tmp = std::getenv("TMPDIR");
        // The value is copied into a string, because the pointer from getenv may no longer hold
        // after setenv. An unset variable is kept as an empty optional, so TearDown can unset it
        // again instead of leaving it empty.
        previousTmp = tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
        ::setenv("TMPDIR", tempFolder.path().c_str(), 1);
    }
    // The window is destroyed first, while the data module it was built on still exists. TMPDIR
    // belongs to the whole process, so without restoring it later tests would use a folder of this
    // one.
    void TearDown() override {
        m_window.reset();
        if (previousTmp)
            ::setenv("TMPDIR", previousTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Logs in through the normal start-up without a dialog, then builds the main window on the
    // same data module. The fixture owns the window: the reference is good until TearDown or
    // another call of open().
    client::TfMain& open() {
        const client::StartupResult started =
            client::ClientStartup(
                dataModule({QStringLiteral("/LOGIN_USER=boss"), QStringLiteral("/LOGIN_PASS=pw")}), prompt,
                remembered)
                .run();
        EXPECT_TRUE(started.proceed);
        m_window = std::make_unique<client::TfMain>(dataModule(), prompt);
        return *m_window;
    }
    std::int64_t logCount() { return database().count("select count(*) from log"); }
    // The check database is restored under a name beginning with "ats-". As the folder belongs to
    // this test, such an entry can only be a leftover of its own backup.
    bool anyCheckDatabaseLeft() const {
        for (const auto& entry : fs::directory_iterator(tempFolder.path()))
            if (entry.path().filename().string().starts_with("ats-"))
                return true;
        return false;
    }

    test::TempDir tempFolder;
    test::TempDir files;
    std::optional<std::string> previousTmp;
    std::unique_ptr<client::TfMain> m_window;
};

// backupTo returns while the backup is still running, which lets the test look at the window in
// both states. Meanwhile it can't be closed; afterwards the close and maximize buttons appear and
// the status tells that the check is done.
TEST_F(MaintenanceWindowsTest, BackupWindowStreamsTheToolsLinesAndTellsTheSuccess) {
    client::TfMain& window = open();
    const std::string backupFile = files.file("ats.fbk");
    window.maintenance().backupTo(QString::fromStdString(backupFile));

    client::TfBackupResult* result = window.maintenance().resultWindow();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isRunning());
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->windowTitle(), QStringLiteral("Результат"));
    EXPECT_TRUE(result->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(result->windowFlags() & Qt::WindowCloseButtonHint);
    // Leaving out the close button isn't enough, since a window can be closed in other ways. The
    // window itself has to refuse while the job runs.
    EXPECT_FALSE(result->close()); // not while it runs

    // The job moves on only while events are processed. The two minutes are an upper limit for
    // backup and restore together; the wait ends as soon as the job does.
    ASSERT_TRUE(test::runEventsUntil([&] { return !result->isRunning(); }, 120s));
    EXPECT_TRUE(result->text().contains(QLatin1String(client::kBackupClosingLine)))
        << result->text().toStdString();
    EXPECT_TRUE(result->text().contains(QLatin1String(client::kRestoreClosingLine)));
    EXPECT_EQ(result->status(), builtIn(client::msg::RSCheckBackupCopyDone));
    EXPECT_TRUE(result->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(result->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(ui.texts(), (std::vector<QString>{builtIn(client::msg::RSBackupVerified)}));
    EXPECT_TRUE(fs::exists(backupFile));
    EXPECT_FALSE(anyCheckDatabaseLeft());

    // Closing disposes of the window; the next backup opens a new one.
    EXPECT_TRUE(result->close());
    // Outside a running event loop Qt doesn't carry out a deferred deletion by itself. Sending
    // these events by name deletes the window now, so the next line can see that the pointer was
    // cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.maintenance().resultWindow(), nullptr);
}

// The failure comes in the first of the two steps: the status stays at the text for making the
// copy and the closing line of the restore never appears. The one message is the error, and the
// window still shows the tool's output with the file name.
TEST_F(MaintenanceWindowsTest, BackupThatCannotBeWrittenShowsTheErrorAndNoSuccess) {
    client::TfMain& window = open();
    const std::string notAFolder = files.file("plain-file");
    std::ofstream(notAFolder) << "x";
    window.maintenance().backupTo(QString::fromStdString(notAFolder + "/ats.fbk"));
    client::TfBackupResult* result = window.maintenance().resultWindow();
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return !result->isRunning(); }, 120s));

    EXPECT_EQ(ui.texts(), (std::vector<QString>{QStringLiteral("Ошибка создания резервной копии!")}));
    EXPECT_TRUE(result->text().contains(QStringLiteral("ats.fbk"))) << result->text().toStdString();
    EXPECT_FALSE(result->text().contains(QLatin1String(client::kRestoreClosingLine)));
    EXPECT_EQ(result->status(), builtIn(client::msg::RSMakeBackupCopyDone));
    EXPECT_FALSE(anyCheckDatabaseLeft());
}

// The same date at both ends means one whole day. The button is clicked twice, first with No and
// then with Yes as the answer, so the count goes from 4 to 4 and then to 2.
TEST_F(MaintenanceWindowsTest, DeletionDialogDeletesThePeriodAfterTheQuestion) {
    // The main window isn't used here; the call is needed for the login, without which the data
    // module would have no connected user.
    open();
    client::TfDeleteRecords dialog(dataModule(), QDate(2010, 3, 1), QDate(2010, 3, 1));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Удаление записей"));
    EXPECT_EQ(dialog.findChild<QDateEdit*>(QStringLiteral("edDateBegin"))->date(), QDate(2010, 3, 1));
    EXPECT_EQ(dialog.findChild<QDateEdit*>(QStringLiteral("edDateEnd"))->date(), QDate(2010, 3, 1));
    dialog.show();

    // No: nothing happens and the dialog stays.
    ui.confirmAnswer = false;
    dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->click();
    EXPECT_EQ(ui.questions, (std::vector<QString>{builtIn(client::msg::RSAreYouSure)}));
    EXPECT_FALSE(dialog.isDeleting());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(logCount(), 4);

    ui.confirmAnswer = true;
    dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->click();
    // The click only starts the deletion. The dialog closes itself at the end, so its
    // disappearance is the sign to wait for.
    ASSERT_TRUE(test::runEventsUntil([&] { return !dialog.isVisible(); }, 60s));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ui.texts(), (std::vector<QString>{QStringLiteral("Удаление завершено !")}));
    EXPECT_EQ(logCount(), 2);
    EXPECT_EQ(database().count("select count(*) from log where date_log = date '2010-03-01'"), 0);
}

// The button's state follows the period both when the dialog is built and when the dates change
// later: 2 March to 1 March disables it, 1 March to 2 March enables it.
TEST_F(MaintenanceWindowsTest, DeletionDialogWaitsForAPeriodThatEndsAfterItBegins) {
    open();
    client::TfDeleteRecords dialog(dataModule(), QDate(2010, 3, 2), QDate(2010, 3, 1));
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->isEnabled());
    dialog.setPeriod(QDate(2010, 3, 1), QDate(2010, 3, 2));
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->isEnabled());
}

// Straight after the call the export must still be running, with the wait window in front. Its end
// is told by a single message.
TEST_F(MaintenanceWindowsTest, ExportRunsBehindTheWaitWindowAndTellsTheEnd) {
    client::TfMain& window = open();
    const std::string path = files.file("log.txt");
    window.maintenance().exportTo(QString::fromStdString(path));
    ASSERT_TRUE(window.maintenance().isExporting());
    EXPECT_TRUE(window.maintenance().waitWindow()->isVisible());

    ASSERT_TRUE(test::runEventsUntil([&] { return !window.maintenance().isExporting(); }, 60s));
    EXPECT_EQ(ui.texts(), (std::vector<QString>{builtIn(client::msg::RSExportComplete)}));
    // Opened in binary mode so that no line ending is converted. getline removes the line feed and
    // leaves the carriage return, which shows that each line ends with both characters.
    std::ifstream file(path, std::ios::binary);
    std::string line;
    int lines = 0;
    while (std::getline(file, line)) {
        ++lines;
        EXPECT_TRUE(line.ends_with('\r')) << line;
    }
    EXPECT_EQ(lines, 4);
}

// The order is what counts: an error box that opened while the wait window was still there could
// end up behind it. The hook runs while the box is open and records whether the wait window exists
// at that moment.
TEST_F(MaintenanceWindowsTest, ExportFailureClosesTheWaitWindowBeforeTheError) {
    client::TfMain& window = open();
    const std::string notAFolder = files.file("plain-file");
    std::ofstream(notAFolder) << "x";
    // Starts as true, so the test also fails if the hook is never called.
    bool waitWindowOpenAtTheBox = true;
    ui.whileOpen = [&] { waitWindowOpenAtTheBox = window.maintenance().waitWindow() != nullptr; };
    window.maintenance().exportTo(QString::fromStdString(notAFolder + "/log.txt"));
    ASSERT_TRUE(test::runEventsUntil([&] { return !window.maintenance().isExporting(); }, 60s));

    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].kind, errors::MessageKind::Error);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("log.txt"))) << ui.boxes[0].text.toStdString();
    EXPECT_FALSE(waitWindowOpenAtTheBox);
}

// Triggering a checkable action toggles it, and the window has to follow and signal each change
// exactly once. Switching in either direction asks nothing.
TEST_F(MaintenanceWindowsTest, EditModeIsACheckItem) {
    client::TfMain& window = open();
    QAction* miEditMode = window.findChild<QAction*>(QStringLiteral("miEditMode"));
    ASSERT_NE(miEditMode, nullptr);
    EXPECT_TRUE(miEditMode->isCheckable());
    EXPECT_FALSE(window.editMode());
    std::vector<bool> switched;
    QObject::connect(&window, &client::TfMain::editModeChanged,
                     [&switched](bool on) { switched.push_back(on); });
    miEditMode->trigger();
    EXPECT_TRUE(window.editMode());
    miEditMode->trigger();
    EXPECT_FALSE(window.editMode());
    EXPECT_EQ(switched, (std::vector<bool>{true, false}));
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
