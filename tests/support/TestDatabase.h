#pragma once

#include "shared/db/Connection.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ats::test {

// A temporary folder that is removed with everything in it when the object goes.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    // A path for a file inside the folder (the file is not created).
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A fresh database (WIN1251, dialect 3) created through the embedded engine in its
// own temporary folder, with a connection attached to it. Everything is removed
// when the object goes. Points FIREBIRD at the build's engine root when unset.
class TestDatabase final {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Parameters for another connection to the same database.
    db::ConnectionParams params() const;
    const std::string& path() const noexcept { return m_path; }
    const TempDir& dir() const noexcept { return m_dir; }
    // The connection that created the database (attached).
    db::Connection& connection() noexcept { return *m_connection; }

private:
    TempDir m_dir;
    std::string m_path;
    std::unique_ptr<db::Connection> m_connection;
};

// Sets FIREBIRD to the build's embedded engine root unless it is already set.
void useTestFirebirdRoot();

} // namespace ats::test
