// What an office gets wrong when it sets up the server: each mistake ends both programs with an
// error that names its cause.

#include "shared/auth/PasswordHash.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/schema/SchemaDatabase.h"
#include "tests/server/ServerDatabase.h"
#include "tests/support/CollectorDaemon.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace ats;
namespace fs = std::filesystem;

// The settings both programs get, and the words each must show.
struct Settings {
    std::string database;
    std::string password;
};

struct BadInput {
    const char* name;
    std::function<Settings(const test::ServerAccess&, test::ServerDatabase&, const test::TempDir&)> settings;
    const char* collectorCause; // in the collector's service log
    const char* clientCause;    // on the client's standard error
};

void PrintTo(const BadInput& input, std::ostream* out) {
    *out << input.name;
}

// A local port nobody listens on.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

const BadInput kBadInputs[] = {
    {"WrongPassword",
     [](const test::ServerAccess& access, test::ServerDatabase& database, const test::TempDir&) {
         return Settings{database.name(), access.password + "-wrong"};
     },
     "Your user name and password are not defined", "Your user name and password are not defined"},
    {"ServerDown",
     [](const test::ServerAccess& access, test::ServerDatabase&, const test::TempDir&) {
         return Settings{access.host + "/" + std::to_string(closedPort()) + ":" +
                             test::ServerDatabase::dataFolder() + "/ats.fdb",
                         access.password};
     },
     "Unable to complete network request",
     // The language file is read after the connection: the built-in text.
     "Возможно остановлен сервер"},
    {"PathTheServerMayNotRead",
     [](const test::ServerAccess& access, test::ServerDatabase&, const test::TempDir& privateDir) {
         // A folder of the test's user alone: the server's own user may not look into it.
         fs::permissions(privateDir.path(), fs::perms::owner_all);
         return Settings{access.host + ":" + privateDir.file("ats.fdb"), access.password};
     },
     "Permission denied", "Permission denied"},
};

class ServerBadInput : public testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> why = test::ServerAccess::unavailable(access))
            GTEST_SKIP() << *why;
        if (!access.refusal.empty())
            FAIL() << access.refusal;
        database = std::make_unique<test::ServerDatabase>(access);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.path().string()));
    }

    // The client run as a scheduled job runs it, with the settings in its ini file.
    test::ProgramRun runClient(const Settings& setup, const QStringList& arguments) {
        const fs::path program = clientDir.path() / "AtsRingtally";
        if (!fs::exists(program)) {
            fs::copy_file(ATS_RINGTALLY, program);
            fs::copy(fs::path(ATS_BIN_DIR) / "LanguageRingtally", clientDir.path() / "LanguageRingtally",
                     fs::copy_options::recursive);
        }
        const fs::path ini = clientDir.path() / "atsringtally.ini";
        std::ofstream(ini, std::ios::binary | std::ios::trunc)
            << "[Connect]\nDataBase=" << setup.database
            << "\nSQLUserName=SYSDBA\nSQLPassword=" << setup.password << "\n";
        fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
        return test::runProgram(program, arguments, environment);
    }

    // The collector run as the service, with the settings in its ini file.
    test::ProgramRun runCollector(const Settings& setup) {
        collector.writeIni("[Connect]\nDataBase=" + setup.database +
                           "\nSQLUserName=SYSDBA\nSQLPassword=" + setup.password + "\n");
        return collector.runOnce({QStringLiteral("-DAEMON")});
    }

    test::ServerAccess access;
    std::unique_ptr<test::ServerDatabase> database;
    test::CollectorDaemon collector{ATS_BIN_DIR, ATS_HARVESTER};
    test::TempDir clientDir;
    test::TempDir home;
    test::TempDir privateDir;
    QProcessEnvironment environment;
};

class ServerBadInputTest : public ServerBadInput, public testing::WithParamInterface<BadInput> {};

TEST_P(ServerBadInputTest, BothProgramsEndAndNameTheCause) {
    const BadInput& input = GetParam();
    const Settings settings = input.settings(access, *database, privateDir);

    const test::ProgramRun collectorRun = runCollector(settings);
    EXPECT_NE(collectorRun.exitCode, 0);
    EXPECT_NE(collector.serviceLog().find(input.collectorCause), std::string::npos) << collector.serviceLog();

    const test::ProgramRun clientRun =
        runClient(settings, {QStringLiteral("/LOGIN_USER=ADMIN"), QStringLiteral("/QUIT")});
    EXPECT_NE(clientRun.exitCode, 0);
    EXPECT_NE(clientRun.err.find(input.clientCause), std::string::npos) << clientRun.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerBadInputTest, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ServerBadInput, ALibraryMissingFromTheServersFolderIsNamedWhenTheLogIsPriced) {
    // The database asks for the tariff functions in a module the server's folder does not hold. The
    // call log is the PSQL procedure, as on a server without the compiled one (which needs no
    // tariff functions).
    db::Connection& connection = database->connection();
    {
        db::Transaction write(connection, db::TransactionMode::Write);
        db::Statement(write, test::selectLogDefinition("1 3 3", "SP_SELECT_LOG")).execute();
        write.commit();
    }
    {
        db::Transaction write(connection, db::TransactionMode::Write);
        db::Statement(write, "alter external function SUMMALOG module_name 'ringudf_not_installed'")
            .execute();
        write.commit();
    }
    {
        db::Transaction write(connection, db::TransactionMode::Write);
        db::Statement user(write, "insert into users (name, pass, group_user) values ('BOSS', ?, 0)");
        user.bind(auth::hashPassword("BOSS"));
        user.execute();
        db::Statement(write,
                      "execute procedure sp_insert_log ('2010-03-15', '16:18:00', '204', '10', '5550123', "
                      "'00:01:05', null, '', null, 0, 0, 1)")
            .execute();
        write.commit();
    }
    // The server forgets what it compiled with the old module once nobody is attached.
    connection.detach();
    connection.attach();

    const test::ProgramRun run =
        runClient(Settings{database->name(), access.password},
                  {QStringLiteral("/LOGIN_USER=BOSS"), QStringLiteral("/LOGIN_PASS=BOSS"),
                   QStringLiteral("/DATE_BEGIN=01.03.2010"), QStringLiteral("/DATE_END=31.03.2010"),
                   QStringLiteral("/EXPORT_TO=CSV"), QStringLiteral("/QUIT")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("ringudf"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("SUMMALOG"), std::string::npos) << run.err;
}

} // namespace
