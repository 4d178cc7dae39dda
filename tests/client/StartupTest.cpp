/*
 * Runs the client's start sequence from reading settings to the main window and checks where it
 * stops, what it shows and what it leaves open or stored. Each test prepares the database, the ini
 * file or the prompt, then calls start(), which builds a ClientStartup on the fixture's data
 * module and returns the last state reached, the exit code and whether to go on. The module
 * outlives that object, so lookups and connection can be examined afterwards. The states passed
 * come in the order settings, connection, language, login, schema version, lookups.
 */
#include "client/core/ClientStartup.h"
#include "client/core/ClientTexts.h"
#include "shared/auth/PasswordHash.h"
#include "shared/cnst/Codepage.h"
#include "tests/client/ClientTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace ats;
using client::Credentials;
using client::StartupState;

// Expected texts come from the message table itself, so rewording a message does not break these
// tests.
QString builtIn(const client::MessageText& text) {
    return QString::fromUtf8(text.builtIn);
}

class StartupTest : public testing::Test, public test::ClientFixture {
protected:
    // The passwords are hashed from upper case, yet the default arguments log in with lower case,
    // so letter case does not count at login. Group 0 is the administrator and group 2 the staff
    // user.
    void SetUp() override {
        addUser("Boss", auth::hashPassword("BOSS"), 0);
        addUser("Clerk", auth::hashPassword("CLERK"), 2);
    }

    client::StartupResult start(const QStringList& arguments = {QStringLiteral("/LOGIN_USER=clerk"),
                                                                QStringLiteral("/LOGIN_PASS=clerk")}) {
        client::ClientStartup startup(dataModule(arguments), prompt, remembered);
        // The check must be replaced before run(), which is where it is used.
        if (clientMissing)
            startup.setClientCheck([] { return false; });
        return startup.run();
    }
    bool anyLookupOpen() {
        for (client::LookupModel* lookup : dataModule().lookups())
            if (lookup->isOpen())
                return true;
        return false;
    }
    std::int64_t logCount() { return database().count("select count(*) from log"); }
    // The expression is pasted into the statement and evaluated by the server, so today and
    // tomorrow follow the server's date. Use it with fixed SQL text only. Each call also advances
    // the generator gen_id_log.
    void addCall(const char* dateExpression) {
        database().exec(
            std::string("insert into log (id_log, date_log, time_log, dial_number, duration) values "
                        "(gen_id(gen_id_log, 1), ") +
            dateExpression + ", time '10:00:00', '5551234', time '00:01:00')");
        database().commit();
    }

    bool clientMissing = false;
};

TEST_F(StartupTest, ReachesTheMainWindow) {
    const client::StartupResult result = start();
    EXPECT_TRUE(result.proceed);
    EXPECT_EQ(result.reached, StartupState::Ready);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
    for (client::LookupModel* lookup : dataModule().lookups())
        EXPECT_TRUE(lookup->isOpen()) << lookup->name().toStdString();
    EXPECT_EQ(dataModule().qryPS().rowCount(), 1);
    // The loop above finds every entry of lookups() open, so qryUsers is not among them.
    EXPECT_FALSE(dataModule().qryUsers().isOpen()); // the rights editor opens it
    for (const char* name : {"DM_frxTariffPrice", "DM_frxCO", "DM_frxEXT", "DM_frxEXT_Name",
                             "DM_frxEXT_Department", "DM_frxCO_Name", "DM_frxAccountCode", "DM_frxPS",
                             "DM_frxUsers", "DM_frxCurrency", "DM_frxCO_Operator"})
        EXPECT_TRUE(dataModule().reportDatasets().contains(QString::fromUtf8(name))) << name;
    // Nothing follows the marker: the password given on the command line is not kept in the file.
    EXPECT_EQ(cnst::IniFile(iniPath()).readString("AutoLogin", "AutoLogin_Pass"), "crypto!");
}

TEST_F(StartupTest, LookupOrderClausesAreReplaceable) {
    database().exec(
        "insert into ext_line (id_ext_line, ext, name) values (gen_id(gen_id_ext_line, 1), '201', 'Bob')");
    database().exec(
        "insert into ext_line (id_ext_line, ext, name) values (gen_id(gen_id_ext_line, 1), '100', 'Zoe')");
    database().commit();
    ASSERT_TRUE(start().proceed);
    client::LookupModel& names = dataModule().qryEXT_Name();
    ASSERT_EQ(names.rowCount(), 2);
    // The list starts out sorted by name, so Bob comes first. Ordered by ext, 100 comes before 201
    // and Zoe moves up.
    EXPECT_EQ(names.value(0, "NAME").toString(), QStringLiteral("Bob"));
    names.setOrderBy("ext,name", dataModule().trRead());
    EXPECT_EQ(names.value(0, "NAME").toString(), QStringLiteral("Zoe"));
    // Nothing but the offered orders reaches the statement.
    for (const char* order : {"ext; drop table log", "1", "name,ext desc", ""})
        EXPECT_THROW(names.setOrderBy(order, dataModule().trRead()), std::invalid_argument) << order;
    // A refused order throws and leaves the last accepted statement in place.
    EXPECT_EQ(names.statementText(), "select * from ext_line where flag_history=0 order by ext,name");
    // The accepted orders belong to each lookup: the one that is valid for extensions is refused
    // for account codes.
    EXPECT_THROW(dataModule().qryAccountCode().setOrderBy("ext,name", dataModule().trRead()),
                 std::invalid_argument);
}

TEST_F(StartupTest, VersionMismatchEndsBeforeAnyLookupOpens) {
    database().exec("update updater$program_version set vbuild = 0");
    database().commit();
    const client::StartupResult result = start();
    EXPECT_FALSE(result.proceed);
    EXPECT_NE(result.exitCode, 0);
    // The version is compared only after a successful login, so LoggedIn is the last state
    // reached.
    EXPECT_EQ(result.reached, StartupState::LoggedIn);
    EXPECT_FALSE(anyLookupOpen());
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("ВНИМАНИЕ! Несоответствие версии базы данных программы!\n\r"
                                               "У вас установлена версия 1.3.0, требуется 1.3.5\n\r"
                                               "Обновите базу данных!"));
}

// No part is compared as a number. A later build, an extra part or a leading blank is refused just
// like an older version.
TEST(SchemaVersion, ComparedAsText) {
    EXPECT_TRUE(client::schemaVersionAccepted(QStringLiteral("1.3.5")));
    for (const char* other : {"1.3.4", "1.3.0", "1.3.5.0", "1.3.50", " 1.3.5", "", "1.3"})
        EXPECT_FALSE(client::schemaVersionAccepted(QString::fromUtf8(other))) << other;
}

TEST_F(StartupTest, CallDatedTomorrowRaisesFutureRecordsInformation) {
    addCall("current_date + 1");
    const client::StartupResult result = start();
    EXPECT_TRUE(result.proceed);
    ASSERT_EQ(ui.boxes.size(), 1U);
    // The future date is only reported, as information, and the start goes on.
    EXPECT_EQ(ui.boxes[0].kind, errors::MessageKind::Information);
    EXPECT_EQ(ui.boxes[0].text, builtIn(client::msg::RSFutureRecords));
}

// Today is the boundary: only a date after it counts as a future record.
TEST_F(StartupTest, CallDatedTodayIsNoFutureRecord) {
    addCall("current_date");
    EXPECT_TRUE(start().proceed);
    EXPECT_TRUE(ui.boxes.empty());
}

struct ConnectCase {
    const char* name;
    const char* dataBase; // "" : the embedded default beside the program (absent)
    // Adds the -TM argument, which brings a second box with the technical details.
    bool technicalInfo;
    std::size_t boxes;
};

void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << c.name;
}

// Only the parameter interface is added, because TestWithParam would bring in testing::Test a
// second time beside the one in StartupTest.
class ConnectFailure : public StartupTest, public testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectFailure, ReportedAndNothingCreated) {
    const ConnectCase& c = GetParam();
    // For an empty setting the target is the file the client falls back to, so the check below
    // that nothing was created looks at the right path.
    const std::string target =
        c.dataBase[0] == '\0' ? (programDir() / "ats.fdb").string() : (programDir() / c.dataBase).string();
    writeIni("Connect", "DataBase", c.dataBase[0] == '\0' ? "" : target);
    QStringList arguments{QStringLiteral("/LOGIN_USER=clerk"), QStringLiteral("/LOGIN_PASS=clerk")};
    if (c.technicalInfo)
        arguments.push_back(QStringLiteral("-TM"));
    const client::StartupResult result = start(arguments);
    EXPECT_FALSE(result.proceed);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.reached, StartupState::SettingsRead);
    EXPECT_FALSE(std::filesystem::exists(target)); // the client never creates a database
    ASSERT_EQ(ui.boxes.size(), c.boxes);
    EXPECT_EQ(ui.boxes[0].text, builtIn(client::msg::RSCantConnectWrongDataBase));
    if (c.technicalInfo) {
        EXPECT_TRUE(ui.boxes[1].text.startsWith(builtIn(client::msg::RSTechnicalInformation) +
                                                QStringLiteral("\n\r")));
    }
    // The connection fails before the login, so nobody was asked for a password.
    EXPECT_TRUE(prompt.attempts.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectFailure,
                         testing::Values(ConnectCase{"named_file_missing", "missing/none.fdb", false, 1},
                                         ConnectCase{"embedded_default_missing", "", false, 1},
                                         ConnectCase{"technical_info", "missing/none.fdb", true, 2}),
                         [](const testing::TestParamInfo<ConnectCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StartupTest, FileThatIsNoDatabaseCannotConnect) {
    const std::string target = (programDir() / "garbage.fdb").string();
    // The file exists, so this failure comes from opening it and not from the missing file case
    // above.
    std::ofstream(target) << "this is not a database";
    writeIni("Connect", "DataBase", target);
    const client::StartupResult result = start();
    EXPECT_FALSE(result.proceed);
    ASSERT_FALSE(ui.boxes.empty());
    // The last box tells that the program cannot go on, and the server's words say why.
    EXPECT_TRUE(ui.boxes.back().text.startsWith(builtIn(client::msg::RSCantConnectToDatabase) +
                                                QStringLiteral("\n\r")))
        << ui.boxes.back().text.toStdString();
    EXPECT_TRUE(ui.boxes.back().text.contains(QStringLiteral("garbage.fdb")))
        << ui.boxes.back().text.toStdString();
}

TEST_F(StartupTest, MissingDatabaseClientEndsFirst) {
    clientMissing = true;
    const client::StartupResult result = start();
    EXPECT_FALSE(result.proceed);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].kind, errors::MessageKind::Error);
    EXPECT_EQ(ui.boxes[0].text, builtIn(client::msg::RSCantLoadDatabaseClient));
    // The missing library is found before a connection is tried.
    EXPECT_FALSE(dataModule().connection().isConnected());
}

TEST_F(StartupTest, RefusedLoginEndsTheProgram) {
    // Three wrong answers are queued, and start({}) passes no login arguments, so the prompt is
    // used. After the third refusal the start ends without asking again.
    for (int i = 0; i < 3; ++i)
        prompt.logins.push_back(Credentials{QStringLiteral("clerk"), QStringLiteral("nope")});
    const client::StartupResult result = start({});
    EXPECT_FALSE(result.proceed);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.reached, StartupState::LanguageLoaded);
    EXPECT_EQ(prompt.attempts.size(), 3U);
    EXPECT_FALSE(anyLookupOpen());
}

TEST_F(StartupTest, CorruptIniValueIsReportedAndStartContinues) {
    // The text after the marker cannot be read back. This gives a warning naming the key, and the
    // login still succeeds with the arguments.
    writeIni("AutoLogin", "AutoLogin_Pass", "crypto!XYZ");
    const client::StartupResult result = start();
    EXPECT_TRUE(result.proceed);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].kind, errors::MessageKind::Warning);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("AutoLogin_Pass")));
}

// The flag answer is the reply given if the question comes, and asked tells whether it should come
// at all. A run that deletes does not go on to the main window, so proceeds and deleted are
// opposite in the cases below.
struct DeleteAllCase {
    const char* name;
    const char* user;
    const char* password;
    bool answer;
    bool asked;
    bool proceeds;
    bool deleted;
};

void PrintTo(const DeleteAllCase& c, std::ostream* os) {
    *os << c.name;
}

class DeleteAllRecords : public StartupTest, public testing::WithParamInterface<DeleteAllCase> {};

TEST_P(DeleteAllRecords, OnlyAdministratorsAfterConfirmation) {
    const DeleteAllCase& c = GetParam();
    // Neither call lies in the future, so no other message mixes in, and two rows make a partial
    // deletion visible.
    addCall("current_date");
    addCall("current_date - 1");
    ui.confirmAnswer = c.answer;
    const client::StartupResult result =
        start({QStringLiteral("/LOGIN_USER=") + QString::fromUtf8(c.user),
               QStringLiteral("/LOGIN_PASS=") + QString::fromUtf8(c.password),
               QStringLiteral("/DELETE_ALL_RECORDS_FROM_LOG")});
    // The staff case would answer yes, but the question is never put; the switch is ignored and
    // the start goes on as usual.
    EXPECT_EQ(!ui.questions.empty(), c.asked);
    if (c.asked) {
        EXPECT_EQ(ui.questions[0], builtIn(client::msg::RSDeleteAllRecordsQuestion));
    }
    EXPECT_EQ(result.proceed, c.proceeds);
    EXPECT_EQ(logCount(), c.deleted ? 0 : 2);
    if (c.deleted) {
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(ui.showed(builtIn(client::msg::RSDeleteAllRecordsDone)));
        // A step of 0 reads the generator without moving it. The two calls had advanced it, so 0
        // shows that it was reset along with the log.
        EXPECT_EQ(database().count("select gen_id(gen_id_log, 0) from rdb$database"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteAllRecords,
    testing::Values(DeleteAllCase{"administrator_yes", "boss", "BOSS", true, true, false, true},
                    DeleteAllCase{"administrator_no", "boss", "BOSS", false, true, true, false},
                    DeleteAllCase{"staff", "clerk", "CLERK", true, false, true, false}),
    [](const testing::TestParamInfo<DeleteAllCase>& info) { return std::string(info.param.name); });

} // namespace
