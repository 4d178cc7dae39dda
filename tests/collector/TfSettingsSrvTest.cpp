// The settings dialog offscreen, over the collector's own core with its embedded database and a
// small Telnet exchange on loopback.

#include "collector/windows/TfSettingsSrv.h"

#include "collector/core/CollectorCore.h"
#include "collector/intake/Intake.h"
#include "collector/links/LinkManager.h"
#include "collector/windows/DialNumberGrid.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/IniFile.h"
#include "shared/db/Statement.h"
#include "tests/links/TelnetPeer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtWait.h"
#include "tests/support/WidgetsApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ats::collector::CollectorCore;
using ats::collector::DialNumberNavigator;
using ats::collector::TfSettingsSrv;
using ats::config::DialNumberListModel;
using ats::links::test::TelnetPeer;

// SetUp() writes this value to factory.ini alone, so when a password field shows it, the value can
// have come only from the factory settings.
constexpr const char* kFactoryTelnetPassword = "factory-pbx-pw";

// Stands in for the program around the core: message boxes and the request to end are recorded
// instead of acted on. The box kind is dropped, so tests compare texts and counts only.
class HostRecorder final : public ats::collector::CoreHost {
public:
    void showBox(ats::collector::BoxKind, const std::string& text) override { boxes.push_back(text); }
    void endProgram(int exitCode) override { ended = exitCode; }

    std::vector<std::string> boxes;
    // Empty until the core asks the program to end; start() takes a value here as a failed start.
    std::optional<int> ended;
};

using ats::test::readFile;

// Gives each test its own folder, host and core. A test calls start() first, since m_core is null
// until then, and then builds the dialog over *m_core.
class TfSettingsSrvTest : public ::testing::Test {
protected:
    // Qt needs the application object before the first widget is constructed, so it is ensured
    // here and not in the tests. The truncating open replaces any factory.ini already in the
    // folder.
    void SetUp() override {
        ats::test::ensureQtWidgetsApplication();
        // The installation's factory settings, with an exchange password to recognise.
        std::ofstream(m_folder.path() / "factory.ini", std::ios::binary | std::ios::trunc)
            << "[Connect]\nSQLUserName=sysdba\nSQLPassword=masterkey\n[Telnet]\nPassword="
            << kFactoryTelnetPassword << "\n";
    }

    // Also runs after a fatal assertion in the test body, when m_core may not have been created
    // yet, hence the check. The core is shut down while the folder and the host still exist.
    void TearDown() override {
        if (m_core)
            m_core->shutdown();
    }

    // Starts the core over an ini file with the given text and the stored exchange type.
    void start(const std::string& ini, int storedType) {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the core is constructed. Binary mode keeps the \r\n line ends as the tests
        // give them.
        std::ofstream(iniPath(), std::ios::binary) << ini;
        m_core =
            std::make_unique<CollectorCore>(m_folder.path(), iniPath(), CollectorCore::Mode::Desktop, m_host);
        m_core->start();
        // A fatal assertion returns from this helper, so the statements below do not run on a core
        // that asked to end. The first box, if there is one, explains the failure.
        ASSERT_FALSE(m_host.ended.has_value()) << (m_host.boxes.empty() ? "" : m_host.boxes.front());
        m_host.boxes.clear(); // the new database's schema update is told
        // The core is already running when the row changes, so the intake and the links are given
        // the same type by hand. All three have to agree for a test to begin from a consistent
        // exchange type.
        execute("update updater$program_settings set ats_type = ?", storedType);
        m_core->intake().setExchangeType(storedType);
        m_core->links().setExchangeType(storedType);
    }

    // Runs one statement in the update transaction, binding the values to the question marks in
    // order. The commit comes last, so an exception from bind() or execute() skips it.
    template <typename... Values> void execute(const std::string& sql, const Values&... values) {
        ats::db::Transaction& write = m_core->database().TranUpdate1();
        ats::db::TransactionGuard guard(write);
        ats::db::Statement statement(write, sql);
        statement.bind(values...);
        statement.execute();
        guard.commit();
    }

    std::string iniPath() const { return (m_folder.path() / "atsharvester.ini").string(); }
    // Opens the file anew at each call, so the answer is what is on disk now and not what the core
    // holds in memory. An absent key gives nullopt, which keeps it apart from a key present with
    // an empty value.
    std::optional<std::string> iniValue(const char* section, const char* key) const {
        const ats::cnst::IniFile ini(iniPath());
        if (!ini.hasKey(section, key))
            return std::nullopt;
        return ini.readString(section, key, "");
    }

    // The dialog's control by its component name.
    template <typename Widget> static Widget* control(TfSettingsSrv& dialog, const char* name) {
        // findChild() matches the object name and searches nested children too, so the tests do
        // not depend on the dialog's layout. The check is an EXPECT because gtest's fatal
        // assertions need a function returning void.
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void chooseType(TfSettingsSrv& dialog, int atsType) {
        auto* list = control<QComboBox>(dialog, "cbAtsType");
        // The entry is looked up by the type number kept as its data, not by its text or position.
        // findData() gives -1 for an unknown type, which the next check catches.
        const int index = list->findData(atsType);
        ASSERT_GE(index, 0);
        // Changing the index from code does not make Qt emit activated(), which is kept for the
        // user's own choice. Without the explicit signal below, whatever the dialog does on
        // activated() would not run.
        list->setCurrentIndex(index);
        emit list->activated(index); // as the operator's choice does
    }

    // Declared first and therefore destroyed last: the core, declared after the folder and the
    // host, goes before both of them.
    ats::test::HarvesterFolder m_folder{ATS_BIN_DIR, ATS_HARVESTER};
    HostRecorder m_host;
    std::unique_ptr<CollectorCore> m_core;
};

TEST_F(TfSettingsSrvTest, ChoosingAnotherTypeDropsTheDateKeysAndClosingPutsTheValuesInEffect) {
    // Two peers on ports of their own let the connection counts show which port the link used, the
    // one from before the dialog or the one typed into it.
    TelnetPeer oldExchange;
    TelnetPeer newExchange;
    start("[ATS]\r\nDateSeparatorInLog=-\r\nDateFormatInLog=yy-mm-dd\r\nTimeFormatInLog=hh:nn\r\n"
          "[Telnet]\r\nHost=127.0.0.1\r\nPort=" +
              std::to_string(oldExchange.port()) + "\r\n",
          12);
    m_core->links().connectCommand();
    // Connecting goes through the event loop, so events have to be run until the link reports
    // open. The same wait follows every later change of the link in this test.
    ASSERT_TRUE(ats::test::runEventsUntil([&] { return m_core->links().isOpen(); }, 20s));

    // The callback stands where the program would show the dialog. The link is closed around it,
    // and the new values are checked as being in effect after this call has returned.
    m_core->runSettingsDialog([&] {
        EXPECT_FALSE(m_core->links().isOpen()) << "the link is closed while the dialog is open";
        TfSettingsSrv dialog(nullptr, *m_core);
        ASSERT_TRUE(dialog.isOpen());
        // The dash comes from the ini file written above, so the field starts with the stored
        // value.
        EXPECT_EQ(control<QLineEdit>(dialog, "edDateSeparator")->text(), QStringLiteral("-"));

        // The keys are checked before accept(), so they must leave the file at the moment of the
        // choice and not when the dialog closes.
        chooseType(dialog, 64);
        for (const char* key : {"DateSeparatorInLog", "DateFormatInLog", "TimeFormatInLog"})
            EXPECT_FALSE(iniValue("ATS", key).has_value()) << key;
        // With the keys gone, the fields are expected to show the formats of type 64 from the
        // exchange table.
        const ats::cnst::ExchangeType& type = ats::cnst::exchangeType(64);
        EXPECT_EQ(control<QLineEdit>(dialog, "edDateSeparator")->text(),
                  QString::fromUtf8(type.dateSeparator));
        EXPECT_EQ(control<QLineEdit>(dialog, "edDateFormat")->text(), QString::fromUtf8(type.dateFormat));
        EXPECT_EQ(control<QLineEdit>(dialog, "edTimeFormat")->text(), QString::fromUtf8(type.timeFormat));
        // The Panasonic KX-TDA / KX-TDE login of its call-record output.
        EXPECT_EQ(control<QLineEdit>(dialog, "edTelnetUserName")->text(), QStringLiteral("smdr"));
        // The ini file has no Telnet password, so the field is filled from the factory settings.
        EXPECT_EQ(control<QLineEdit>(dialog, "edTelnetPassword")->text(),
                  QString::fromLatin1(kFactoryTelnetPassword));

        // The port and the duration are looked for in the ini file afterwards, the name in the
        // core's settings row, so one accept() is checked against both places.
        control<QSpinBox>(dialog, "edTelnetPort")->setValue(newExchange.port());
        control<QSpinBox>(dialog, "edMinDurationCall")->setValue(9);
        control<QLineEdit>(dialog, "edAtsName")->setText(QStringLiteral("Front office"));
        dialog.accept();
        // outcome() holds a value once the dialog has closed and is empty while it stays open; the
        // tests of refused input rely on the empty case.
        EXPECT_TRUE(dialog.outcome().has_value()) << "the dialog closed";
    });

    // Written: the Telnet port and the filter; the date keys stay absent.
    EXPECT_EQ(iniValue("Telnet", "Port"), std::to_string(newExchange.port()));
    EXPECT_EQ(iniValue("Telnet", "UserName"), "smdr");
    // rfind() with position 0 can match only at the start, so this is a prefix test. An absent key
    // becomes an empty string and fails the comparison.
    EXPECT_EQ(iniValue("Telnet", "Password").value_or("").rfind("crypto!", 0), 0u) << "stored scrambled";
    EXPECT_EQ(iniValue("ProgramSettings", "psMinDurationCall"), "9");
    EXPECT_FALSE(iniValue("ATS", "DateFormatInLog").has_value());
    // In effect: the type read back, the filter, and the session back to where it was.
    EXPECT_EQ(m_core->intake().exchangeType(), 64);
    EXPECT_EQ(m_core->intake().parserSettings().psMinDurationCall, 9);
    EXPECT_EQ(m_core->settingsRow().ATS_NAME, "Front office");
    EXPECT_EQ(m_core->statusText().toStdString(),
              std::string(ats::cnst::exchangeType(64).name) + " - Front office");
    // The first connection was made before the dialog and the second is the reopening after it. It
    // still goes to the old port, although the file already holds the new one.
    ASSERT_TRUE(ats::test::runEventsUntil([&] { return oldExchange.connectionCount() == 2; }, 20s))
        << "the link reopens to the exchange it had";
    ASSERT_TRUE(ats::test::runEventsUntil([&] { return m_core->links().isOpen(); }, 20s));

    // The next connect command uses the new port; type 64 logs in with its user name.
    m_core->links().connectCommand(); // closes
    ASSERT_TRUE(ats::test::runEventsUntil([&] { return !m_core->links().isOpen(); }, 20s));
    m_core->links().connectCommand(); // opens
    ASSERT_TRUE(ats::test::runEventsUntil([&] { return newExchange.connectionCount() == 1; }, 20s));
    // The carriage return ends the typed user name, so a match means the whole name was sent. The
    // wait covers data that arrives in pieces.
    ASSERT_TRUE(ats::test::runEventsUntil([&] { return newExchange.last().data.contains("smdr\r"); }, 20s));
    // gtest evaluates the streamed part only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_host.boxes.empty()) << m_host.boxes.front();
}

TEST_F(TfSettingsSrvTest, PanasonicTypesKeepATypedUserNameAndFillOnlyWhatIsEmpty) {
    // The file gives a user name but no password. One choice of type 64 therefore shows both
    // cases: a filled field that is kept and an empty one that is filled.
    start("[Telnet]\r\nUserName=admin\r\n", 0);
    TfSettingsSrv dialog(nullptr, *m_core);
    ASSERT_TRUE(dialog.isOpen());
    chooseType(dialog, 64);
    EXPECT_EQ(control<QLineEdit>(dialog, "edTelnetUserName")->text(), QStringLiteral("admin"));
    EXPECT_EQ(control<QLineEdit>(dialog, "edTelnetPassword")->text(),
              QString::fromLatin1(kFactoryTelnetPassword));

    // "Default" on a type outside the three leaves the login fields alone.
    control<QLineEdit>(dialog, "edTelnetUserName")->clear();
    control<QLineEdit>(dialog, "edTelnetPassword")->clear();
    // Both login fields are empty at this point, so a fill by the type choice or by the button
    // would show in the two checks below.
    chooseType(dialog, 0);
    control<QPushButton>(dialog, "btDefault")->click();
    EXPECT_TRUE(control<QLineEdit>(dialog, "edTelnetUserName")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>(dialog, "edTelnetPassword")->text().isEmpty());
    dialog.accept();
}

TEST_F(TfSettingsSrvTest, ATypedDateSeparatorIsWrittenAndUsedAtOnceUntouchedDateFieldsAreNot) {
    start("", 12);
    {
        // Opened directly and not through runSettingsDialog(), since this part looks only at what
        // accept() leaves in the file.
        TfSettingsSrv dialog(nullptr, *m_core);
        ASSERT_TRUE(dialog.isOpen());
        dialog.accept(); // nothing typed: the date keys stay absent
    }
    EXPECT_FALSE(iniValue("ATS", "DateSeparatorInLog").has_value());

    // This time the dialog runs through the core, because the parser settings of the intake are
    // checked as well as the file.
    m_core->runSettingsDialog([&] {
        TfSettingsSrv dialog(nullptr, *m_core);
        auto* separator = control<QLineEdit>(dialog, "edDateSeparator");
        // setText() does not emit textEdited(), which Qt keeps for typing. The signal is sent by
        // hand below so that the field counts as touched, unlike those in the first dialog.
        separator->setText(QStringLiteral("."));
        emit separator->textEdited(separator->text()); // as the operator's typing does
        dialog.accept();
    });
    EXPECT_EQ(iniValue("ATS", "DateSeparatorInLog"), ".");
    EXPECT_EQ(m_core->intake().parserSettings().DateSeparatorInLog, ".");
}

TEST_F(TfSettingsSrvTest, ANewConversionRuleStartsAtTheBeginningAndIsStoredWhenPosted) {
    start("", 0);
    TfSettingsSrv dialog(nullptr, *m_core);
    ASSERT_TRUE(dialog.isOpen());
    // A reference to the dialog's own model, so values set through it are the ones the navigator's
    // Insert, Post and Delete work on.
    DialNumberListModel& rules = dialog.convertList();
    dialog.convertNavigator().action(DialNumberNavigator::Insert)->trigger();
    ASSERT_EQ(rules.rowCount(), 1);
    EXPECT_TRUE(rules.isNewRow());
    // The model shows the flags as words. A new row starts with "at the beginning" for the
    // position and "any" for the direction.
    EXPECT_EQ(rules.index(0, DialNumberListModel::FlagConvert).data().toString(),
              QString::fromUtf8("в начале"));
    EXPECT_EQ(rules.index(0, DialNumberListModel::FlagDirection).data().toString(),
              QString::fromUtf8("любой"));

    ASSERT_TRUE(rules.setData(rules.index(0, DialNumberListModel::MaskOriginal), QStringLiteral("8107")));
    ASSERT_TRUE(rules.setData(rules.index(0, DialNumberListModel::MaskConvert), QStringLiteral("00")));
    // The direction is set as its number although the model displays a word; the same 0 is
    // expected in the stored row.
    ASSERT_TRUE(rules.setData(rules.index(0, DialNumberListModel::FlagDirection), 0));
    dialog.convertNavigator().action(DialNumberNavigator::Post)->trigger();
    EXPECT_FALSE(rules.isEditing());

    // Committed at once: the collector's read transaction sees it.
    const std::vector<ats::config::ConvertDialNumber> stored =
        ats::config::listConvertDialNumbers(m_core->database().Tran1());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].DIAL_NUMBER_MASK_ORIGINAL, "8107");
    EXPECT_EQ(stored[0].DIAL_NUMBER_MASK_CONVERT, "00");
    // The test does not set this flag, so 0 is the stored form of the starting value shown above
    // as "at the beginning".
    EXPECT_EQ(stored[0].FLAG_CONVERT, 0);
    EXPECT_EQ(stored[0].FLAG_DIRECTION, 0);

    // Deleting asks first; "No" keeps the row.
    dialog.askYesNo = [](const QString&) { return false; };
    dialog.convertNavigator().action(DialNumberNavigator::Delete)->trigger();
    EXPECT_EQ(ats::config::listConvertDialNumbers(m_core->database().Tran1()).size(), 1u);
    dialog.askYesNo = [](const QString&) { return true; };
    dialog.convertNavigator().action(DialNumberNavigator::Delete)->trigger();
    EXPECT_TRUE(ats::config::listConvertDialNumbers(m_core->database().Tran1()).empty());
    EXPECT_EQ(rules.rowCount(), 0);
    dialog.accept();
}

TEST_F(TfSettingsSrvTest, ARowTheDatabaseRefusesIsToldAndStaysInEdit) {
    start("", 0);
    TfSettingsSrv dialog(nullptr, *m_core);
    ASSERT_TRUE(dialog.isOpen());
    DialNumberListModel& rules = dialog.convertList();
    dialog.convertNavigator().action(DialNumberNavigator::Insert)->trigger();
    // Only the replacement digits are given. The original digits stay empty, and that is what
    // makes the post fail.
    ASSERT_TRUE(rules.setData(rules.index(0, DialNumberListModel::MaskConvert), QStringLiteral("00")));
    // The original digits are required.
    dialog.convertNavigator().action(DialNumberNavigator::Post)->trigger();
    ASSERT_EQ(m_host.boxes.size(), 1u);
    // The refusal arrives through the core's host and not through the dialog's own warning. The
    // text says that one of the fields may not be filled in.
    EXPECT_EQ(m_host.boxes[0], "Ошибка!\n\rВозможно незаполненно одно из полей.");
    // After the refusal the row is still a new one and keeps its typed value, so the operator can
    // complete it instead of typing it again.
    EXPECT_TRUE(rules.isNewRow());
    EXPECT_EQ(rules.index(0, DialNumberListModel::MaskConvert).data().toString(), QStringLiteral("00"));

    // Closing posts the row first: refused again, the dialog stays open and nothing is written.
    const std::string iniBefore = readFile(iniPath());
    dialog.accept();
    EXPECT_FALSE(dialog.outcome().has_value());
    // The list has not been cleared since the first refusal, so the second one brings the count to
    // two.
    EXPECT_EQ(m_host.boxes.size(), 2u);
    EXPECT_EQ(readFile(iniPath()), iniBefore);

    // Corrected, it is stored and the dialog closes.
    ASSERT_TRUE(rules.setData(rules.index(0, DialNumberListModel::MaskOriginal), QStringLiteral("7")));
    // Post is not triggered again: accept() itself stores the pending row, and the dialog closes
    // because that now succeeds.
    dialog.accept();
    EXPECT_TRUE(dialog.outcome().has_value());
    EXPECT_EQ(ats::config::listConvertDialNumbers(m_core->database().Tran1()).size(), 1u);
}

TEST_F(TfSettingsSrvTest, LeavingARefusedRowKeepsTheCursorOnItAndTheDialogRemembersItsLayout) {
    start("", 0);
    {
        TfSettingsSrv dialog(nullptr, *m_core);
        ASSERT_TRUE(dialog.isOpen());
        DialNumberListModel& skip = dialog.skipList();
        ats::collector::DialNumberGrid& grid = dialog.skipGrid();
        for (const char* number : {"112", "911"}) {
            ASSERT_TRUE(grid.insertRow());
            // The row is taken from the grid's cursor and not from a counter, so the test does not
            // depend on where insertRow() places a new row.
            ASSERT_TRUE(skip.setData(skip.index(grid.currentRow(), 0), QString::fromLatin1(number)));
            ASSERT_TRUE(grid.postRow());
        }
        ASSERT_EQ(skip.rowCount(), 2);
        // A number emptied: the database refuses it when the cursor leaves the row.
        grid.moveToRow(0);
        ASSERT_TRUE(skip.setData(skip.index(0, 0), QString()));
        // Moving on first tries to store the edited row. The database refuses the empty number, so
        // the cursor must still be on row 0 and the row still in edit.
        grid.moveToRow(1);
        ASSERT_EQ(m_host.boxes.size(), 1u);
        EXPECT_EQ(m_host.boxes[0], "Ошибка!\n\rВозможно незаполненно одно из полей.");
        EXPECT_EQ(grid.currentRow(), 0);
        EXPECT_EQ(skip.editRow(), 0);
        // Cancelling restores the stored number. With the refused row still pending, accept()
        // below would try to post it again and the dialog would stay open.
        grid.cancelRow();
        // Only a number being there is checked, since the order of the two rows is not assumed.
        EXPECT_EQ(skip.index(0, 0).data().toString().isEmpty(), false) << "the number is back";

        dialog.resize(900, 650);
        grid.setColumnWidth(0, 333);
        dialog.accept();
        ASSERT_TRUE(dialog.outcome().has_value());
    }
    EXPECT_TRUE(iniValue("TfSettingsSrv", "Geometry").has_value());
    // Built after the first dialog has been destroyed, so its size can come only from what was
    // saved on closing.
    TfSettingsSrv again(nullptr, *m_core);
    EXPECT_EQ(again.size(), QSize(900, 650));
    EXPECT_EQ(again.skipList().rowCount(), 2);
    again.accept();
}

TEST_F(TfSettingsSrvTest, ValuesThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
    // Each case enters one bad value through its function and names a part of the warning that
    // must identify it.
    struct Case {
        const char* what;
        std::function<void(TfSettingsSrv&)> type;
        const char* expected; // a part of the message
    };
    const Case cases[] = {
        {"a Telnet port of 70000",
         [](TfSettingsSrv& d) { control<QSpinBox>(d, "edTelnetPort")->setValue(70000); }, "Telnet port"},
        {"a minimal length of -1",
         [](TfSettingsSrv& d) { control<QSpinBox>(d, "edMinLengthDialNumber")->setValue(-1); },
         "minimal length of a phone number"},
        {"an import folder that does not exist",
         [](TfSettingsSrv& d) {
             control<QLineEdit>(d, "edScanImportDir")->setText(QStringLiteral("/nonexistent/import/"));
         },
         "/nonexistent/import/"},
        {"an ats log folder that does not exist",
         [](TfSettingsSrv& d) {
             control<QLineEdit>(d, "edWriteAtsLogDir")->setText(QStringLiteral("/nonexistent/logs"));
         },
         "/nonexistent/logs"},
    };
    // A port other than the default of 23 shows below that the settings in memory kept their value
    // as well as the file.
    start("[Telnet]\r\nPort=2300\r\n", 0);
    const std::string iniBefore = readFile(iniPath());
    for (const Case& c : cases) {
        // A fresh dialog for each case keeps one bad value from being reported in the next.
        TfSettingsSrv dialog(nullptr, *m_core);
        ASSERT_TRUE(dialog.isOpen());
        std::vector<QString> warnings;
        // Collects the warnings instead of showing them, so the test can check that there is
        // exactly one and that it names the bad value.
        dialog.showWarning = [&](const QString& text) { warnings.push_back(text); };
        c.type(dialog);
        control<QSpinBox>(dialog, "edMinDurationCall")->setValue(5); // a good value beside the bad one
        dialog.accept();
        EXPECT_FALSE(dialog.outcome().has_value()) << c.what << ": the dialog stays open";
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << warnings[0].toStdString();
        EXPECT_EQ(readFile(iniPath()), iniBefore) << c.what << ": nothing written";
        EXPECT_EQ(m_core->config().settings().link.telnet.Port, 2300) << c.what;
        // Rejecting does not get round the check: the dialog refuses to close this way too while
        // the value does not fit.
        dialog.reject(); // still refused: the bad value is still there
        EXPECT_FALSE(dialog.outcome().has_value());
    }
}

} // namespace
