#pragma once

// A database brought to the current schema the way the collector does it: the two bookkeeping
// tables first, then one block of upd.def per pass, each block in one write transaction together
// with its version update, then the access-right registrations that follow blocks 1025 and 1027.
// The schema is built once per test program; every test gets its own copy of that database file.

#include "shared/db/Connection.h"
#include "shared/db/Row.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <memory>
#include <string>
#include <vector>

namespace ats::test {

// What building the template database went through.
struct SchemaBuildReport {
    std::vector<std::string> appliedKeys; // version keys of the applied blocks, in order
    std::string finalVersion;             // dotted version read back at the end
};

// Brings a database to the current schema with the collector's updater and the update file at
// updateFile; returns the version keys of the blocks applied, in order.
std::vector<std::string> buildSchema(db::Connection& connection, const std::string& updateFile);

// The definition of SP_SELECT_LOG that the block of the given version ("1 3 3") of the update file's
// source makes, as a CREATE OR ALTER PROCEDURE of the given name.
std::string selectLogDefinition(const std::string& version, const std::string& name);

class SchemaDatabase final {
public:
    // Copies the template (built on first use) into a fresh temporary folder and attaches to it.
    SchemaDatabase();
    ~SchemaDatabase();
    SchemaDatabase(const SchemaDatabase&) = delete;
    SchemaDatabase& operator=(const SchemaDatabase&) = delete;

    static const SchemaBuildReport& buildReport();

    db::Connection& connection() noexcept { return *m_connection; }
    // The write transaction the test works in (write, nowait, read committed).
    db::Transaction& tx() noexcept { return *m_tx; }
    void commit() { m_tx->commit(); }

    template <typename... Values> void exec(const std::string& sql, const Values&... values) {
        db::Statement statement(*m_tx, sql);
        statement.bind(values...);
        statement.execute();
    }
    template <typename... Values> std::vector<db::Row> rows(const std::string& sql, const Values&... values) {
        db::Statement statement(*m_tx, sql);
        statement.bind(values...);
        return statement.open().fetchAll();
    }
    // The single row of a query (throws when there is none).
    template <typename... Values> db::Row row(const std::string& sql, const Values&... values) {
        auto all = rows(sql, values...);
        if (all.empty())
            throw std::runtime_error("no row from: " + sql);
        return all.front();
    }
    template <typename... Values> std::int64_t count(const std::string& sql, const Values&... values) {
        return row(sql, values...).asInt64(0);
    }

private:
    TempDir m_dir;
    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<db::Transaction> m_tx;
};

} // namespace ats::test
