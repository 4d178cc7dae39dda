/*
 * Builds a database with the full schema for a benchmark and runs set-up statements in it. The
 * constructor opens a read and a write transaction on one connection and hands both to the schema
 * updater, whose boxes go to standard error. After that, exec works in the write transaction and
 * commits each statement.
 */
#include "bench/support/BenchDatabase.h"

#include "collector/updater/SchemaUpdater.h"
#include "shared/db/Statement.h"

#include <iostream>
#include <stdexcept>

namespace ats::bench {

namespace {

// The updater's messages go to the error stream; the benchmark runs as a service would.
class QuietHost final : public collector::UpdaterHost {
public:
    bool runningAsService() const override { return true; }
    void writeServiceLog(const std::string&) override {}
    void showBox(collector::BoxKind, const std::string& text) override { std::cerr << text << '\n'; }
    void closeProgram() override {}
    void reconnect() override {}
};

} // namespace

BenchDatabase::BenchDatabase()
    : m_read(std::make_unique<db::Transaction>(m_database.connection(), db::TransactionMode::Read)),
      m_write(std::make_unique<db::Transaction>(m_database.connection(), db::TransactionMode::Write)) {
    QuietHost host;
    collector::SchemaUpdater updater(m_database.connection(), *m_read, *m_write, ATS_BIN_DIR, {}, host);
    // The start-up passes run only when the bookkeeping tables are in place.
    if (!updater.EnsureBookkeepingTables() || !updater.RunStartupPasses().finished)
        throw std::runtime_error("cannot build the schema: " + updater.lastError());
}

BenchDatabase::~BenchDatabase() {
    // The transactions end before the connection and its folder go.
    m_read.reset();
    m_write.reset();
}

void BenchDatabase::exec(const std::string& sql) {
    db::Statement(*m_write, sql).execute();
    // Committing at once lets the next statement use a table that this one created.
    m_write->commit();
}

void BenchDatabase::exec(const std::string& sql, int count) {
    db::Statement(*m_write, sql).bind(count).execute();
    m_write->commit();
}

} // namespace ats::bench
