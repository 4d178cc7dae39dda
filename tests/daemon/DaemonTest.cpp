// The collector in daemon mode, as systemd runs it: a copy of the program in a folder of its own,
// a fake exchange on a local Telnet port, the real embedded database beside the program.

#include "shared/cnst/Codepage.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/CollectorDaemon.h"
#include "tests/support/FileBytes.h"
#include "tests/support/QtWait.h"

#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace ats;

using ats::test::readFile;

class DaemonTest : public ::testing::Test {
protected:
    fs::path program() const { return dir.program(); }

    void writeIni(const std::string& extra = {}) { collector.writeIni(extra); }
    QProcessEnvironment environment() const { return collector.environment(); }

    int runOnce(const QStringList& arguments) {
        const test::ProgramRun run = collector.runOnce(arguments);
        lastErr = run.err;
        return run.exitCode;
    }

    void startDaemon() { collector.start(); }

    // A count the test asks the database for, on an attachment of its own.
    int count(const std::string& sql) {
        db::ConnectionParams params;
        params.database = dir.database().string();
        params.user = "SYSDBA";
        db::Connection connection(params);
        connection.attach();
        db::Transaction read(connection, db::TransactionMode::Read);
        db::Statement statement(read, sql);
        auto rows = statement.open();
        return rows.next() ? rows.row().asInt(0) : -1;
    }
    int storedCalls() { return count("select count(*) from log"); }
    // The daemon is attached to the database: an attachment besides the test's own.
    bool daemonAttached() {
        return count("select count(*) from mon$attachments where mon$attachment_id <> current_connection "
                     "and mon$system_flag = 0") > 0;
    }

    QTcpSocket* session() const { return exchange.session(); }
    void sendLine(const std::string& line) {
        ASSERT_NE(session(), nullptr);
        exchange.sendLine(line);
    }

    int gfix(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("gfix"),
                   arguments + QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                           QString::fromStdString(dir.database().string())});
        // An unfinished tool has no exit code yet (QProcess reports 0): that is a failure too.
        if (!tool.waitForFinished(120000))
            return -1;
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    std::string serviceLog() { return collector.serviceLog(); }
    // The start-up that follows a restored connection has run through (written after `from`): lines
    // from now on are stored. Being attached is not enough: the restore's own connect comes first
    // and is closed again for the start-up, which may wait before it connects.
    bool startupRanAgain(std::size_t from = 0) {
        return serviceLog().find("The start-up has run again: calls are stored again", from) !=
               std::string::npos;
    }

    test::CollectorDaemon collector{ATS_BIN_DIR, ATS_HARVESTER};
    const test::HarvesterFolder& dir = collector.folder();
    test::FakeExchange& exchange = collector.exchange();
    QProcess& daemon = collector.process();
    std::string lastErr;
};

const std::string kLine1 = "03/15/10 04:18PM   204 10 5550123                   0'07 00:01'05";
const std::string kLine2 = "03/15/10 04:19PM   205 11 5550124                   0'07 00:02'05";
const std::string kLine3 = "03/15/10 04:20PM   206 12 5550125                   0'07 00:03'05";

TEST_F(DaemonTest, StoresLiveLinesSurvivesALostDatabaseAndStopsCleanly) {
    writeIni();
    ASSERT_EQ(runOnce({QStringLiteral("-ATS_TYPE=6")}), 0) << lastErr;
    startDaemon();
    ASSERT_TRUE(test::runEventsUntil([this] { return session() != nullptr; }, std::chrono::seconds(60)))
        << "the daemon connects to the exchange at start-up";

    sendLine(kLine1);
    ASSERT_TRUE(test::runEventsUntil([this] { return storedCalls() == 1; }, std::chrono::seconds(30)));

    // The database goes away (an administrator shuts it down): the line still reaches the ats log.
    ASSERT_EQ(gfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"),
                    QStringLiteral("0")}),
              0);
    sendLine(kLine2);
    ASSERT_TRUE(test::runEventsUntil(
        [this] { return serviceLog().find("Lost connect to database Firebird Server") != std::string::npos; },
        std::chrono::seconds(30)))
        << serviceLog();
    EXPECT_NE(readFile(dir.path() / "ats.log").find(kLine2), std::string::npos);

    // It comes back: the start-up sequence runs again, the link stays open and storing resumes.
    ASSERT_EQ(gfix({QStringLiteral("-online"), QStringLiteral("normal")}), 0);
    QTcpSocket* before = session();
    ASSERT_TRUE(test::runEventsUntil([this] { return startupRanAgain(); }, std::chrono::seconds(60)))
        << serviceLog();
    EXPECT_TRUE(daemonAttached());
    sendLine(kLine3);
    ASSERT_TRUE(test::runEventsUntil([this] { return storedCalls() == 2; }, std::chrono::seconds(30)))
        << serviceLog();
    EXPECT_EQ(session(), before);
    EXPECT_EQ(session()->state(), QAbstractSocket::ConnectedState);
    EXPECT_NE(readFile(dir.path() / "ats.log").find(kLine3), std::string::npos);

    ::kill(static_cast<pid_t>(daemon.processId()), SIGTERM);
    ASSERT_TRUE(daemon.waitForFinished(30000)) << serviceLog();
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 0);
    const std::string log = serviceLog();
    EXPECT_NE(log.find("AtsRingtally-Logger was started"), std::string::npos);
    EXPECT_NE(log.find("AtsRingtally-Logger was stoped"), std::string::npos);
    EXPECT_NE(log.find("Connect to ats close"), std::string::npos);
}

TEST_F(DaemonTest, ADatabaseGoneAgainWhileTheStartUpRunsAgainIsWaitedFor) {
    // The start-up waits before it connects: the window in which the database goes away again.
    writeIni();
    std::string ini = readFile(dir.path() / "atsharvester.ini");
    ini.insert(ini.find("[Telnet]"), "psDelayConnectToDataBase=5\n");
    std::ofstream(dir.path() / "atsharvester.ini", std::ios::binary | std::ios::trunc) << ini;
    ASSERT_EQ(runOnce({QStringLiteral("-ATS_TYPE=6")}), 0) << lastErr;
    startDaemon();
    ASSERT_TRUE(test::runEventsUntil([this] { return session() != nullptr; }, std::chrono::seconds(60)));
    sendLine(kLine1);
    ASSERT_TRUE(test::runEventsUntil([this] { return storedCalls() == 1; }, std::chrono::seconds(30)));

    const QStringList shut{QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"),
                           QStringLiteral("0")};
    const QStringList online{QStringLiteral("-online"), QStringLiteral("normal")};
    ASSERT_EQ(gfix(shut), 0);
    sendLine(kLine2);
    ASSERT_TRUE(test::runEventsUntil(
        [this] { return serviceLog().find("Lost connect to database Firebird Server") != std::string::npos; },
        std::chrono::seconds(30)))
        << serviceLog();

    // Back for the restore's own connect, gone again before the start-up connects after its wait.
    ASSERT_EQ(gfix(online), 0);
    ASSERT_TRUE(test::runEventsUntil(
        [this] { return serviceLog().find("The database answers again") != std::string::npos; },
        std::chrono::seconds(60)))
        << serviceLog();
    const std::size_t backAt = serviceLog().find("The database answers again");
    ASSERT_EQ(gfix(shut), 0);
    // Had the start-up already connected, this line finds the database gone as the first one did.
    sendLine(kLine2);
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return serviceLog().find("Error restore connect to database", backAt) != std::string::npos; },
        std::chrono::seconds(60)))
        << serviceLog();
    EXPECT_EQ(daemon.state(), QProcess::Running) << "the service waits on for its database";

    const std::size_t onlineAt = serviceLog().size();
    ASSERT_EQ(gfix(online), 0);
    ASSERT_TRUE(test::runEventsUntil([&] { return startupRanAgain(onlineAt); }, std::chrono::seconds(60)))
        << serviceLog();
    EXPECT_TRUE(daemonAttached());
    sendLine(kLine3);
    ASSERT_TRUE(test::runEventsUntil([this] { return storedCalls() == 2; }, std::chrono::seconds(30)))
        << serviceLog();
    ASSERT_TRUE(collector.stop()) << serviceLog();
    EXPECT_EQ(daemon.exitCode(), 0);
}

TEST_F(DaemonTest, ASecondCopyIsRefused) {
    writeIni();
    startDaemon();
    ASSERT_TRUE(test::runEventsUntil([this] { return session() != nullptr; }, std::chrono::seconds(60)));
    EXPECT_NE(runOnce({QStringLiteral("-DAEMON")}), 0);
    EXPECT_NE(lastErr.find("The ATS Logger is already running"), std::string::npos) << lastErr;
}

TEST_F(DaemonTest, AWrongDatabaseEndsTheServiceWithTheReasonInTheServiceLog) {
    writeIni("[Connect]\nDataBase=" + (dir.path() / "missing" / "ats.fdb").string() + "\n");
    EXPECT_NE(runOnce({QStringLiteral("-DAEMON")}), 0);
    // The language in use is English unless the ini names another.
    EXPECT_NE(serviceLog().find(
                  "Cannot connect to the database! The \"DataBase\" parameter of the ini file may be wrong."),
              std::string::npos)
        << serviceLog();
}

TEST(FactorySettings, AreReadableByTheirOwnerOnly) {
    // The file holds the database administrator's password.
    EXPECT_EQ(fs::status(fs::path(ATS_BIN_DIR) / "factory.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DaemonTest, AVersionMismatchEndsTheService) {
    writeIni();
    fs::remove(dir.path() / "upd.def"); // a fresh database stays at 1.0.1
    EXPECT_NE(runOnce({QStringLiteral("-DAEMON")}), 0);
    EXPECT_NE(serviceLog().find("You have version 1.0.1 installed, version 1.3.5 is required."),
              std::string::npos)
        << serviceLog();
}

// The exchange's end of a serial line: the master side of a pseudo-terminal whose slave device the
// collector opens as its port.
class PseudoTerminal final {
public:
    PseudoTerminal() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        m_slaveName = name;
    }
    ~PseudoTerminal() {
        ::close(m_slave);
        ::close(m_master);
    }
    const std::string& slaveName() const { return m_slaveName; }
    void write(const std::string& bytes) const {
        if (::write(m_master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("writing to the pseudo-terminal failed");
    }

private:
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees the line hang up
    std::string m_slaveName;
};

TEST_F(DaemonTest, TheSerialLinkOfTheSettingsIsTheOneThatOpens) {
    PseudoTerminal line;
    writeIni("[ATS]\nLinkType=Serial\n[ComPort]\nPort=" + line.slaveName() + "\nFlowControl=None\n");
    ASSERT_EQ(runOnce({QStringLiteral("-ATS_TYPE=6")}), 0) << lastErr;
    startDaemon();
    ASSERT_TRUE(
        test::runEventsUntil([this] { return serviceLog().find("Connect to ats open") != std::string::npos; },
                             std::chrono::seconds(60)))
        << serviceLog();
    EXPECT_EQ(session(), nullptr) << "no Telnet session is opened";
    line.write(kLine1 + "\r\n");
    ASSERT_TRUE(test::runEventsUntil([this] { return storedCalls() == 1; }, std::chrono::seconds(30)))
        << serviceLog();
}

TEST_F(DaemonTest, AStartUpThatCannotGoOnEndsWithItsReasonAndStopsCleanly) {
    writeIni();
    ASSERT_EQ(runOnce({QStringLiteral("-ATS_TYPE=6")}), 0) << lastErr;
    // An administrator emptied the settings table.
    {
        db::ConnectionParams params;
        params.database = dir.database().string();
        params.user = "SYSDBA";
        db::Connection connection(params);
        connection.attach();
        db::Transaction write(connection, db::TransactionMode::Write);
        db::Statement(write, "delete from updater$program_settings").execute();
        write.commit();
    }
    EXPECT_EQ(runOnce({QStringLiteral("-DAEMON")}), 1) << lastErr;
    EXPECT_EQ(lastErr.find("Qt has caught an exception"), std::string::npos) << lastErr;
    const std::string log = serviceLog();
    EXPECT_NE(
        log.find("The start-up failed, the program ends: the table UPDATER$PROGRAM_SETTINGS holds no row"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("AtsRingtally-Logger was stoped"), std::string::npos) << log;
}

TEST_F(DaemonTest, AnAtsLogThatCannotBeWrittenIsReportedOnceAndItsRecoveryToo) {
    const fs::path atsLogDir = dir.path() / "atslog";
    writeIni();
    std::string ini = readFile(dir.path() / "atsharvester.ini");
    ini.insert(ini.find("[Telnet]"), "psWrite_ATS_Log_Dir=" + atsLogDir.string() + "/\n");
    std::ofstream(dir.path() / "atsharvester.ini", std::ios::binary | std::ios::trunc) << ini;
    ASSERT_EQ(runOnce({QStringLiteral("-ATS_TYPE=6")}), 0) << lastErr;
    startDaemon();
    ASSERT_TRUE(test::runEventsUntil([this] { return session() != nullptr; }, std::chrono::seconds(60)));

    sendLine(kLine1);
    sendLine(kLine2);
    ASSERT_TRUE(test::runEventsUntil([this] { return storedCalls() == 2; }, std::chrono::seconds(30)));
    const auto countOf = [this](const std::string& text) {
        const std::string log = serviceLog();
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(countOf("Cannot write the log file " + (atsLogDir / "ats.log").string()), 1u) << serviceLog();

    // The folder appears: the next line reaches the file, and the recovery is told.
    fs::create_directories(atsLogDir);
    sendLine(kLine3);
    ASSERT_TRUE(test::runEventsUntil([this] { return storedCalls() == 3; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            return countOf("The log file " + (atsLogDir / "ats.log").string() + " is written again") == 1;
        },
        std::chrono::seconds(30)))
        << serviceLog();
    EXPECT_NE(readFile(atsLogDir / "ats.log").find(kLine3), std::string::npos);
}

TEST_F(DaemonTest, TheSystemsDayHalvesAndTheExchangesDateFormAreInEffect) {
    writeIni();
    ASSERT_EQ(runOnce({QStringLiteral("-ATS_TYPE=6")}), 0) << lastErr;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LC_TIME"), QStringLiteral("uk_UA.UTF-8")); // "дп" and "пп"
    daemon.setProcessEnvironment(env);
    daemon.start(QString::fromStdString(program().string()), {QStringLiteral("-DAEMON")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(test::runEventsUntil([this] { return session() != nullptr; }, std::chrono::seconds(60)));

    // A Panasonic KX-TDA with the system's own word for the afternoon (code page 1251).
    sendLine("03/15/10 04:18\xEF\xEF   204 10 5550123                   0'07 00:01'05");
    ASSERT_TRUE(test::runEventsUntil([this] { return storedCalls() == 1; }, std::chrono::seconds(30)))
        << serviceLog();

    // After a line of the exchange (mm/dd/yy) the service log writes its dates the same way.
    ::kill(static_cast<pid_t>(daemon.processId()), SIGTERM);
    ASSERT_TRUE(daemon.waitForFinished(30000));
    const std::string log = serviceLog();
    const auto stop = log.rfind("AtsRingtally-Logger was stoped");
    ASSERT_NE(stop, std::string::npos) << log;
    const std::string stamp = log.substr(log.rfind("\r\n", stop) + 2, 8);
    EXPECT_TRUE(stamp[2] == '/' && stamp[5] == '/') << stamp;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%m/%d/%y", &local);
    EXPECT_EQ(stamp, today);
}

TEST_F(DaemonTest, AFailedConnectionTellsWhy) {
    writeIni();
    exchange.close(); // nobody listens on the configured port any more
    ASSERT_EQ(runOnce({QStringLiteral("-ATS_TYPE=6")}), 0) << lastErr;
    startDaemon();
    ASSERT_TRUE(test::runEventsUntil(
        [this] { return serviceLog().find("Link to the exchange: ") != std::string::npos; },
        std::chrono::seconds(60)))
        << serviceLog();
    EXPECT_NE(serviceLog().find("Error connect, ats not responding"), std::string::npos);
}

TEST_F(DaemonTest, InstallAndUninstallAreAcceptedAsTheReadmeWritesThem) {
    if (fs::is_directory("/run/systemd/system"))
        GTEST_SKIP() << "systemd runs here: the test would enable a real service";
    QProcessEnvironment env = environment();
    const fs::path units = dir.path() / "units";
    env.insert(QStringLiteral("ATS_SYSTEMD_UNIT_DIR"), QString::fromStdString(units.string()));
    const test::ProgramRun install = dir.run({QStringLiteral("INSTALL")}, env);
    EXPECT_EQ(install.exitCode, 0) << install.err;
    EXPECT_TRUE(fs::exists(units / "ATSRingtallyLoggerTelnet.service"));
    const test::ProgramRun uninstall = dir.run({QStringLiteral("uninstall")}, env);
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err;
    EXPECT_FALSE(fs::exists(units / "ATSRingtallyLoggerTelnet.service"));
}

} // namespace
