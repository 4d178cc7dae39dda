#pragma once

// The database a benchmark measures against: created through the embedded engine in a temporary folder
// of its own, brought to the current schema by the collector's updater from the build's update file,
// with one read and one write transaction. The folder and everything in it go with the object.

#include "shared/db/Connection.h"
#include "shared/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ats::bench {

class BenchDatabase final {
public:
    // Throws when the schema cannot be built.
    BenchDatabase();
    ~BenchDatabase();
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    // The temporary folder, for the benchmark's own files.
    const std::filesystem::path& dir() const noexcept { return m_database.dir().path(); }
    db::Connection& connection() noexcept { return m_database.connection(); }
    db::Transaction& read() noexcept { return *m_read; }
    db::Transaction& write() noexcept { return *m_write; }

    // Runs the statement in the write transaction and commits.
    void exec(const std::string& sql);
    // The same with one integer parameter (a row count).
    void exec(const std::string& sql, int count);

private:
    test::TestDatabase m_database;
    std::unique_ptr<db::Transaction> m_read;
    std::unique_ptr<db::Transaction> m_write;
};

} // namespace ats::bench
