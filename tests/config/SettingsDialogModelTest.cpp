/*
 * Drives a SettingsDialogModel over a database row and an ini file in a folder made for the test,
 * and checks what each dialog action leaves behind. The results are looked for in the model's own
 * fields, in the stored row and ini file, and in the settings object the collector runs with.
 * openDialog seeds both stores, loads the configuration and opens the model; a test then edits
 * fields and calls changeType, applyDefault, check or close. Type changes take effect before
 * closing, while the edited values reach the file and the running settings through close.
 */
#include "collector/config/SettingsDialogModel.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/IniFile.h"
#include "tests/config/ConfigFolder.h"
#include "tests/schema/SchemaDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ats;
using namespace ats::config;
using ats::config::test::ConfigFolder;

namespace {

// The [ATS] overrides that have to disappear together when another type is chosen.
constexpr const char* kDateKeys[] = {"DateSeparatorInLog", "DateFormatInLog", "TimeFormatInLog"};

class SettingsDialogModelTest : public ::testing::Test {
protected:
    // The stored type and the one the collector runs with; the ini file with the given text.
    std::unique_ptr<SettingsDialogModel> openDialog(int storedType, int runningType, const std::string& ini) {
        // The stored name is cleared as well, so exchange texts depend only on what the test
        // itself types in.
        m_db.exec("update updater$program_settings set ats_type = ?, ats_name = null", storedType);
        // Committed before the model opens, so that the seeded type is visible to a transaction
        // other than the one that wrote it.
        m_db.commit();
        m_folder.writeIni(ini);
        // readAll parses the file at once, so the ini text must already be on disk. A second call
        // replaces m_config, and a model from an earlier call must not be used after that; the
        // loop over cases lets its model go out of scope each round.
        m_config = m_folder.readAll();
        auto model = std::make_unique<SettingsDialogModel>(*m_config, m_read, m_write, runningType);
        model->open();
        return model;
    }

    // Opened anew on each call, so a check looks at the file after the model's latest write and
    // not through an object made earlier.
    cnst::IniFile iniFile() const { return cnst::IniFile(m_folder.iniPath()); }
    int storedType() { return m_db.row("select ats_type from updater$program_settings").asInt(0); }

    // The catalogue values go in the order separator, date, time, which is the field order
    // DateFormats is initialised in.
    static DateFormats catalogueDates(int type) {
        const cnst::ExchangeType& t = cnst::exchangeType(type);
        return {t.dateSeparator, t.dateFormat, t.timeFormat};
    }

    // Members are destroyed in reverse order: the configuration and folder go first, then the
    // transactions, and the database whose connection they use goes last.
    ats::test::SchemaDatabase m_db;
    db::Transaction m_read{m_db.connection(), db::TransactionMode::Read};
    db::Transaction m_write{m_db.connection(), db::TransactionMode::Write};
    ConfigFolder m_folder;
    std::unique_ptr<CollectorConfig> m_config;
};

// Compares field by field, so a failure names the format that differs.
void expectDates(const DateFormats& actual, const DateFormats& expected) {
    EXPECT_EQ(actual.DateSeparatorInLog, expected.DateSeparatorInLog);
    EXPECT_EQ(actual.DateFormatInLog, expected.DateFormatInLog);
    EXPECT_EQ(actual.TimeFormatInLog, expected.TimeFormatInLog);
}

const std::string kDateKeysIni =
    "[ATS]\r\nDateSeparatorInLog=-\r\nDateFormatInLog=yy-mm-dd\r\nTimeFormatInLog=hh:nn\r\n";

} // namespace

// The ini file sets only the separator, so "/" must survive while the date and time formats come
// from type 12 in the catalogue.
TEST_F(SettingsDialogModelTest, OpeningShowsTheValuesInEffectAndCatalogueDatesWhereBlank) {
    auto model = openDialog(12, 12,
                            "[ATS]\r\nDateSeparatorInLog=/\r\n[ProgramSettings]\r\npsMinDurationCall=7\r\n"
                            "psSMTPServer=mail.office\r\n[Telnet]\r\nHost=10.0.0.5\r\nUserName=admin\r\n");
    EXPECT_EQ(model->row().ATS_TYPE, 12);
    EXPECT_EQ(model->dateFields().DateSeparatorInLog, "/");
    EXPECT_EQ(model->dateFields().DateFormatInLog, catalogueDates(12).DateFormatInLog);
    EXPECT_EQ(model->dateFields().TimeFormatInLog, catalogueDates(12).TimeFormatInLog);
    // Filling blank fields from the catalogue must not count as an edit, or an untouched close
    // would turn defaults into stored overrides.
    EXPECT_FALSE(model->dateFieldsEdited());
    EXPECT_EQ(model->values().psMinDurationCall, 7);
    EXPECT_EQ(model->values().psSMTPServer, "mail.office");
    EXPECT_EQ(model->values().Host, "10.0.0.5");
    EXPECT_EQ(model->values().UserName, "admin");
    // The ini text names no log folder, so the value in effect is the program folder, with its
    // trailing slash.
    EXPECT_EQ(model->values().psWrite_ATS_Log_Dir, m_folder.programFolder());

    // Closing untouched writes no date keys: the catalogue defaults stay defaults.
    const SettingsDialogOutcome outcome = model->close();
    EXPECT_FALSE(outcome.dateFormatsWritten);
    EXPECT_FALSE(iniFile().hasKey("ATS", "DateFormatInLog"));
    // The running setting stays blank although the dialog displayed a catalogue format; the two
    // are kept apart.
    EXPECT_EQ(m_config->settings().parser.DateFormatInLog, "");
}

TEST_F(SettingsDialogModelTest, ChoosingAnotherTypeStoresItAndRunsDefault) {
    auto model = openDialog(0, 0, kDateKeysIni);
    // Typed but unsaved dates come first, to show that changeType discards them along with the
    // keys in the file.
    model->editDateFields({".", "dd.mm.yy", "hh:mm"});
    model->changeType(30);

    // Read before close(), which proves that changeType itself stores the type.
    EXPECT_EQ(storedType(), 30) << "posted at once";
    const cnst::IniFile file = iniFile();
    for (const char* key : kDateKeys)
        EXPECT_FALSE(file.hasKey("ATS", key)) << key;
    EXPECT_EQ(m_config->settings().parser.DateSeparatorInLog, "");
    EXPECT_EQ(m_config->settings().parser.DateFormatInLog, "");
    expectDates(model->dateFields(), catalogueDates(30));
    EXPECT_FALSE(model->dateFieldsEdited());
    EXPECT_EQ(model->values().UserName, "") << "type 30 logs in without a user name";

    const SettingsDialogOutcome outcome = model->close();
    EXPECT_EQ(outcome.row.ATS_TYPE, 30);
    for (const char* key : kDateKeys)
        EXPECT_FALSE(iniFile().hasKey("ATS", key)) << key << " stays absent after closing";
}

// The row holds type 3 but the collector runs type 5. Choosing 5 updates the row, yet the
// overrides stay in force because they already belong to the running type. The dialog fields still
// switch to the catalogue dates of type 5.
TEST_F(SettingsDialogModelTest, ChoosingTheRunningTypeAgainKeepsTheDateKeys) {
    auto model = openDialog(3, 5, kDateKeysIni);
    model->changeType(5);
    EXPECT_EQ(storedType(), 5);
    EXPECT_EQ(iniFile().readString("ATS", "DateFormatInLog"), "yy-mm-dd");
    EXPECT_EQ(m_config->settings().parser.DateFormatInLog, "yy-mm-dd");
    expectDates(model->dateFields(), catalogueDates(5));
    EXPECT_THROW(model->changeType(68), std::invalid_argument);
}

TEST_F(SettingsDialogModelTest, PanasonicTypesGetTheSmdrLoginWhereTheFieldsAreEmpty) {
    struct Case {
        int type;
        std::string user;
        std::string password;
        std::string expectedUser;
        std::string expectedPassword;
    };
    // User name and password are filled independently, and only where empty: type 64 with "admin"
    // and no password keeps "admin" and takes the factory Telnet password, while type 6 with
    // "mine" only gains "smdr". Type 7 shows that other types leave both fields empty.
    const Case cases[] = {
        {64, "", "", "smdr", config::test::kFactoryTelnetPassword},
        {64, "admin", "", "admin", config::test::kFactoryTelnetPassword},
        {6, "", "mine", "smdr", "mine"},
        {54, "admin", "mine", "admin", "mine"},
        {7, "", "", "", ""},
    };
    for (const Case& c : cases) {
        auto model = openDialog(0, 0, "");
        // Both fields are set after opening, because changeType decides by what the dialog holds
        // at that moment.
        model->values().UserName = c.user;
        model->values().Password = c.password;
        model->changeType(c.type);
        EXPECT_EQ(model->values().UserName, c.expectedUser) << c.type << " " << c.user;
        EXPECT_EQ(model->values().Password, c.expectedPassword) << c.type << " " << c.password;
    }

    // The "Default" button does the same for the type in the list.
    auto model = openDialog(6, 6, kDateKeysIni);
    // No type change is involved here: the type stays 6, but the login is filled and the date
    // override removed all the same.
    model->applyDefault();
    EXPECT_EQ(model->values().UserName, "smdr");
    EXPECT_EQ(model->values().Password, config::test::kFactoryTelnetPassword);
    EXPECT_FALSE(iniFile().hasKey("ATS", "DateSeparatorInLog"));
    expectDates(model->dateFields(), catalogueDates(6));
}

TEST_F(SettingsDialogModelTest, ClosingWritesAndAppliesEveryValue) {
    auto model = openDialog(0, 0, "");
    // The time format is left blank on purpose: once edited, a blank stays blank in the running
    // settings and is not replaced by the catalogue's.
    model->editDateFields({".", "dd.mm.yyyy", ""});
    // The literal is UTF-8 while the row carries Windows-1251 text, so it is converted before
    // being assigned.
    model->row().ATS_NAME = cnst::utf8ToCp1251("Склад");
    model->row().LOGGER_ASK_PASSWORD = true;
    DialogSettings& v = model->values();
    v.psMinDurationCall = 15;
    v.psReconnectToATSWhenDataAbsent = 10;
    v.psReconnectToATSWhenDataAbsent_SendEmail = true;
    v.psSMTPServer = "mail.office";
    v.psEmail = "pbx@office.example";
    v.psWrite_ATS_Log_Format = 2;
    // Given without a trailing slash; closing adds one, so ".../import" is expected as
    // ".../import/" below.
    const std::string importDir = (m_folder.programDir() / "import").string();
    std::filesystem::create_directory(importDir); // a folder typed in must exist
    v.psScanImportDir = importDir;
    v.Host = "pbx.office";
    v.Port = 2300;
    v.UserName = "smdr";
    v.Password = "pbx-pass";

    const SettingsDialogOutcome outcome = model->close();
    EXPECT_TRUE(outcome.dateFormatsWritten);
    EXPECT_TRUE(outcome.row.LOGGER_ASK_PASSWORD);
    EXPECT_EQ(outcome.exchangeStatusText,
              cnst::utf8ToCp1251(cnst::exchangeType(0).name) + " - " + cnst::utf8ToCp1251("Склад"));

    const CollectorSettings& s = m_config->settings();
    EXPECT_EQ(s.parser.DateSeparatorInLog, ".");
    EXPECT_EQ(s.parser.DateFormatInLog, "dd.mm.yyyy");
    EXPECT_EQ(s.parser.TimeFormatInLog, "");
    EXPECT_EQ(s.parser.psMinDurationCall, 15);
    EXPECT_EQ(s.link.psReconnectToATSWhenDataAbsent, 10);
    EXPECT_TRUE(s.link.psReconnectToATSWhenDataAbsent_SendEmail);
    EXPECT_EQ(s.mail.psSMTPServer, "mail.office");
    EXPECT_EQ(s.logs.psWrite_ATS_Log_Format, 2);
    EXPECT_EQ(s.program.psScanImportDir, importDir + "/");
    EXPECT_EQ(s.link.telnet.Host, "pbx.office");
    EXPECT_EQ(s.link.telnet.Port, 2300);
    EXPECT_EQ(s.link.telnet.Password, "pbx-pass");

    // A later start reads the same values from the file; the password is not there in plain text.
    EXPECT_EQ(iniFile().readString("ATS", "DateSeparatorInLog"), ".");
    // The running settings hold the readable password and the file does not, yet the second
    // configuration gets "pbx-pass" back, so the stored form must be reversible.
    EXPECT_EQ(m_folder.iniText().find("pbx-pass"), std::string::npos);
    // Read and write for the owner only. iniMode gives 0 when the file can't be examined, so a
    // missing file fails here too.
    EXPECT_EQ(m_folder.iniMode(), 0600u);
    const auto reread = m_folder.readAll();
    EXPECT_EQ(reread->settings().parser.psMinDurationCall, 15);
    EXPECT_EQ(reread->settings().link.telnet.Password, "pbx-pass");
    EXPECT_EQ(reread->settings().program.psScanImportDir, importDir + "/");
    EXPECT_TRUE(m_config->problems().empty());
}

TEST_F(SettingsDialogModelTest, AFolderIsCheckedOnlyWhenTheOperatorChangedIt) {
    // The folder in effect is gone: the dialog can still be closed without touching it.
    auto model = openDialog(0, 0, "[ProgramSettings]\r\npsScanImportDir=/nonexistent/import/\r\n");
    EXPECT_FALSE(model->check().has_value());

    // Differs from the folder in effect, so now its existence matters; the equally missing
    // "/nonexistent/import/" passed above because it was unchanged.
    model->values().psScanImportDir = "/nonexistent/other/";
    const std::optional<DialogProblem> problem = model->check();
    // Stops the test here if there is no problem, since the next lines dereference the optional.
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->field, DialogProblem::Field::ScanImportDir);
    EXPECT_EQ(problem->argument, "/nonexistent/other/");
    const std::string before = m_folder.iniText();
    // close() has to refuse before its first write, otherwise part of the dialog would be saved;
    // comparing the whole file text shows this.
    EXPECT_THROW(model->close(), std::invalid_argument);
    EXPECT_EQ(m_folder.iniText(), before) << "nothing written";

    model->values().psScanImportDir = m_folder.programFolder();
    EXPECT_FALSE(model->check().has_value());
}
