/*
 * Prepares a program folder and drives the desktop program in it for the tests. The constructor
 * copies the language files and help page, writes the exchange's address to the ini file and lets
 * the headless program create the database. Tests may then change the ini file or the database
 * before start(), and connectToExchange() needs a started program. Both SQL helpers use
 * connections of their own beside the program's.
 */
#include "tests/collector/DesktopFixture.h"

#include "collector/intake/Intake.h"
#include "collector/links/LinkManager.h"
#include "collector/windows/TfMain.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ats::collector::test {

DesktopFixture::DesktopFixture(const std::string& programSubfolder)
    : m_folder(ATS_BIN_DIR, ATS_HARVESTER, programSubfolder) {
    fs::copy(ATS_COLLECTOR_LANGUAGE_DIR, folder() / "LanguageLogger", fs::copy_options::recursive);
    fs::copy_file(fs::path(ATS_BIN_DIR) / DesktopProgram::kHelpPage, folder() / DesktopProgram::kHelpPage);
    // The exchange is constructed before this body runs, so its port is known and can be written
    // for the program to dial.
    writeIni("[Telnet]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(exchange.port()) + "\r\n");
    // The database is created and given exchange type 6 as an installation does it.
    const ats::test::ProgramRun run = m_folder.run({QStringLiteral("-ATS_TYPE=6")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

DesktopFixture::~DesktopFixture() {
    // The program holds a pointer to ui, so it has to go while ui still exists.
    m_program.reset();
}

void DesktopFixture::writeIni(const std::string& text) {
    std::ofstream(iniPath(), std::ios::binary | std::ios::app) << text;
}

std::string DesktopFixture::iniText() const {
    std::ifstream in(iniPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void DesktopFixture::execSql(const std::string& sql, const std::string& parameter) {
    db::ConnectionParams params;
    params.database = (folder() / "ats.fdb").string();
    params.user = "SYSDBA";
    db::Connection connection(params);
    connection.attach();
    db::Transaction write(connection, db::TransactionMode::Write);
    db::TransactionGuard guard(write);
    db::Statement statement(write, sql);
    // An empty parameter means that there is none, so an empty string cannot be bound through this
    // helper.
    if (!parameter.empty())
        statement.bind(parameter);
    statement.execute();
    guard.commit();
}

// Each call attaches anew and counts in a fresh transaction, so it sees what the program has
// committed by then. It gives -1 if the query returns no row.
int DesktopFixture::storedCalls() {
    db::ConnectionParams params;
    params.database = (folder() / "ats.fdb").string();
    params.user = "SYSDBA";
    db::Connection connection(params);
    connection.attach();
    db::Transaction read(connection, db::TransactionMode::Read);
    db::Statement statement(read, "select count(*) from log");
    db::ResultSet rows = statement.open();
    return rows.next() ? static_cast<int>(rows.row().asInt(0)) : -1;
}

DesktopProgram& DesktopFixture::start() {
    m_program = std::make_unique<DesktopProgram>(folder(), iniPath(), &ui);
    m_program->start(false);
    return *m_program;
}

void DesktopFixture::connectToExchange() {
    // The count is taken before the click, so an earlier session cannot satisfy the wait: after
    // one session, a second must appear.
    const std::size_t before = exchange.connectionCount();
    m_program->window().miConnectATS->trigger();
    ASSERT_TRUE(ats::test::runEventsUntil(
        [&] { return exchange.connectionCount() > before && m_program->core().links().isOpen(); }, 20s));
}

void DesktopFixture::exchangeSends(const std::vector<std::string>& lines) {
    QByteArray bytes;
    for (const std::string& line : lines)
        bytes += QByteArray::fromStdString(line + "\r\n");
    exchange.send(bytes);
}

} // namespace ats::collector::test
