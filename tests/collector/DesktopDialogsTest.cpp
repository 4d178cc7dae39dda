/*
 * Checks the parts around the main window: the rule for clicks on the tray icon, the login, serial
 * port and About dialogs, and how the program starts and ends as a process. The tray rule is a
 * plain function and is checked from a table. The login and translation tests build dialogs by
 * themselves, while the About and serial port tests take their values from a program started by
 * DesktopFixture. The two DesktopMode tests run the built executable in a folder of its own with a
 * changed environment, and judge it by its exit code, its error output and the database file it
 * creates.
 */
#include "collector/links/LinkManager.h"
#include "collector/windows/DesktopMode.h"
#include "collector/windows/TfAbout.h"
#include "collector/windows/TfComPort.h"
#include "collector/windows/TfLogin.h"
#include "collector/windows/TrayRules.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/widgets/Translator.h"
#include "tests/collector/DesktopFixture.h"
#include "tests/support/QtWait.h"
#include "tests/support/WidgetsApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>

using namespace std::chrono_literals;

namespace ats::collector::test {
namespace {

// Before start-up has finished, both a double click and a right click do nothing. After it, a
// window already shown is brought to the front by either click. With the window hidden the two
// differ: the double click opens it, the right click shows the menu.
TEST(TrayRules, ClicksCountOnlyAfterStartUpAndFollowTheWindow) {
    struct Case {
        TrayClick click;
        bool started;
        bool shown;
        TrayAction expected;
    };
    const Case cases[] = {
        {TrayClick::LeftDoubleClick, false, false, TrayAction::Nothing},
        {TrayClick::RightButton, false, false, TrayAction::Nothing},
        {TrayClick::LeftDoubleClick, true, false, TrayAction::OpenWindow},
        {TrayClick::LeftDoubleClick, true, true, TrayAction::BringToFront},
        {TrayClick::RightButton, true, false, TrayAction::ShowMenu},
        {TrayClick::RightButton, true, true, TrayAction::BringToFront},
        {TrayClick::Other, true, false, TrayAction::Nothing},
    };
    // A failing row names itself by three numbers run together: the click's enum value, then the
    // started and shown flags as 0 or 1.
    for (const Case& c : cases)
        EXPECT_EQ(trayAction(c.click, c.started, c.shown), c.expected)
            << static_cast<int>(c.click) << c.started << c.shown;
}

// No program runs here, so the dialog's part ends with the signal: it reports the double click on
// its icon, and whoever connects to that signal shows the box.
TEST(DesktopDialogs, TheLoginDialogAsksForTheAboutBoxOnItsIcon) {
    ats::test::ensureQtWidgetsApplication();
    TfLogin dialog;
    dialog.setUserName(QStringLiteral("admin"));
    dialog.findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QStringLiteral("pw"));
    EXPECT_EQ(dialog.userName(), QStringLiteral("admin"));
    EXPECT_EQ(dialog.password(), QStringLiteral("pw"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("edPassword"))->echoMode(), QLineEdit::Password);
    int asked = 0;
    QObject::connect(&dialog, &TfLogin::iconDoubleClicked, [&] { ++asked; });
    QLabel* icon = dialog.findChild<QLabel*>(QStringLiteral("imgIcon"));
    // The event lives on the stack because sendEvent delivers it at once and takes no ownership.
    // The counter is therefore settled on the next line without running an event loop.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &click);
    EXPECT_EQ(asked, 1);
}

// Both dialogs are translated from the shipped English file, and then their title, buttons and
// labels are searched for Cyrillic letters. A text that the file leaves untranslated fails here
// together with the name of its dialog.
TEST(DesktopDialogs, InEnglishTheDialogsShowNoRussianText) {
    ats::test::ensureQtWidgetsApplication();
    lang::Translator english;
    english.setLanguage(
        lang::LanguageFile::load(std::filesystem::path(ATS_COLLECTOR_LANGUAGE_DIR) / "English.lng"));
    TfLogin login;
    TfComPort comPort(links::ComPortSettings{});
    // The casts give both elements the same pointer type, which the braced list needs.
    for (QDialog* dialog : {static_cast<QDialog*>(&login), static_cast<QDialog*>(&comPort)}) {
        english.translate(dialog);
        QStringList texts{dialog->windowTitle()};
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            texts << button->text();
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        // The range 0x400 to 0x4FF is the Cyrillic block of Unicode. For example, the Russian
        // letter U+041D falls into it, while the Latin N, U+004E, does not.
        for (const QString& text : texts)
            EXPECT_FALSE(std::any_of(text.begin(), text.end(),
                                     [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x500; }))
                << dialog->objectName().toStdString() << ": " << text.toStdString();
    }
}

TEST(DesktopDialogs, TheAboutBoxShowsTheVersionsOfProgramDatabaseAndServer) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    // The version is checked for being non-empty first; otherwise the last comparison could pass
    // with a label that holds nothing but its prefix.
    const QString server = program.core().serverVersion();
    EXPECT_FALSE(server.isEmpty());
    TfAbout about(QString::fromStdString(program.core().databaseVersion()), server);
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lbVersion"))->text(),
              QStringLiteral(" Version 1.5-telnet"));
    // The expected number is the schema version the code requires, not a literal, so a schema
    // change needs no edit here. It also shows that the fixture's new database is at that version.
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lbDataBaseVersion"))->text(),
              QStringLiteral(" DataBase Version ") + QString::fromLatin1(ats::cnst::kRequiredSchemaVersion));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lbServerVersion"))->text(),
              QStringLiteral(" Server Version ") + server);
}

TEST(DesktopDialogs, TheSerialPortSetupIsStoredAndRefusesARateOfZero) {
    DesktopFixture f;
    DesktopProgram& program = f.start();
    // The dialog works on the settings it was given. Its changes reach the program only when
    // settings() is read back and handed to applyComPortSettings.
    TfComPort dialog(program.core().config().settings().link.comPort);
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cbPort"))->currentText(), QStringLiteral("COM2"));
    dialog.findChild<QComboBox*>(QStringLiteral("cbPort"))->setCurrentText(QStringLiteral("/dev/ttyUSB0"));
    dialog.findChild<QComboBox*>(QStringLiteral("cbBaudRate"))->setCurrentText(QStringLiteral("19200"));
    dialog.findChild<QComboBox*>(QStringLiteral("cbParity"))->setCurrentIndex(0);
    // Applying has two effects, both checked below: the keys are in the ini file at once, and the
    // settings in memory carry the new port without a restart.
    program.core().applyComPortSettings(dialog.settings());
    const std::string ini = f.iniText();
    EXPECT_NE(ini.find("Port=/dev/ttyUSB0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("BaudRate=19200"), std::string::npos);
    EXPECT_NE(ini.find("Parity=None"), std::string::npos);
    EXPECT_EQ(program.core().config().settings().link.comPort.Port, "/dev/ttyUSB0");

    // The same dialog is used again, so everything but the rate is still valid and the exception
    // can be put down to the zero. The old rate in the ini file shows that the refusal comes
    // before the write.
    dialog.findChild<QComboBox*>(QStringLiteral("cbBaudRate"))->setCurrentText(QStringLiteral("0"));
    EXPECT_THROW(program.core().applyComPortSettings(dialog.settings()), std::invalid_argument);
    EXPECT_NE(f.iniText().find("BaudRate=19200"), std::string::npos) << "nothing written";
}

TEST(DesktopMode, WithoutADisplayTheProgramPrintsItsUsage) {
    ats::test::HarvesterFolder folder(ATS_BIN_DIR, ATS_HARVESTER);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three are removed because any one of them, if not empty, counts as a desktop. One left
    // over from the machine that runs the tests would hide the case meant here.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    const ats::test::ProgramRun run = folder.run({}, environment);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: AtsHarvester"), std::string::npos) << run.err;
}

// The offscreen platform lets the desktop program run on a machine without a display. Unlike the
// other process test, this one uses QProcess directly, because the signal must arrive while the
// program is still running.
TEST(DesktopMode, AStopSignalEndsTheDesktopProgramInOrder) {
    ats::test::HarvesterFolder folder(ATS_BIN_DIR, ATS_HARVESTER);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Its own lock folder: the single-instance lock of other collectors does not concern this one.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folder.path().string()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(folder.program().string()), {});
    ASSERT_TRUE(process.waitForStarted());
    // The database beside the program exists once the start-up sequence runs.
    ASSERT_TRUE(ats::test::runEventsUntil([&] { return std::filesystem::exists(folder.database()); }, 60s));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000));
    // The exit status is checked apart from the code: a process killed by the signal counts as
    // crashed, and its exit code then means nothing.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

} // namespace
} // namespace ats::collector::test
