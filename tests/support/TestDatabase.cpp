#include "tests/support/TestDatabase.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace ats::test {

void useTestFirebirdRoot() {
    if (const char* given = std::getenv("FIREBIRD"); given == nullptr || *given == '\0')
        ::setenv("FIREBIRD", ATS_TEST_FIREBIRD_ROOT, 1);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ats-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(),
                                "Creating a temporary folder from " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

TestDatabase::TestDatabase() : m_path(m_dir.file("test.fdb")) {
    useTestFirebirdRoot();
    m_connection = std::make_unique<db::Connection>(params());
    m_connection->create();
}

TestDatabase::~TestDatabase() {
    // Detach before the folder goes; a failure here is not worth more than the test's own result.
    m_connection.reset();
}

db::ConnectionParams TestDatabase::params() const {
    db::ConnectionParams params;
    params.database = m_path;
    params.user = "SYSDBA"; // the embedded engine trusts the user name and needs no password
    return params;
}

} // namespace ats::test
