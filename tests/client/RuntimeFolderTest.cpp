/*
 * Checks that a private folder for the user is made under a given base and announced through
 * XDG_RUNTIME_DIR when that variable is unset, and that a value already set is kept. The variable
 * belongs to the whole process, so it is cleared before each test and again before a repeated
 * call, which would otherwise just keep the earlier value.
 */
#include "client/core/RuntimeFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    fs::path folder() const { return temp.path() / ("AtsRingtally-runtime-" + std::to_string(::getuid())); }
    // An unset and an empty variable both read as "".
    static std::string variable() {
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        return value == nullptr ? std::string() : std::string(value);
    }

    ats::test::TempDir temp;
};

TEST_F(RuntimeFolder, APrivateFolderIsMadeWhenTheSessionGivesNone) {
    EXPECT_EQ(ats::client::providePrivateRuntimeFolder(temp.path()), std::nullopt);
    EXPECT_EQ(variable(), folder().string());
    // The mask drops the sticky and set-id bits, leaving 0700 to compare.
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The next start takes the same folder, made private again.
    fs::permissions(folder(), fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ats::client::providePrivateRuntimeFolder(temp.path()), std::nullopt);
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(RuntimeFolder, AGivenFolderStaysAndALinkIsRefused) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/given", 1);
    EXPECT_EQ(ats::client::providePrivateRuntimeFolder(temp.path()), std::nullopt);
    EXPECT_EQ(variable(), "/run/user/given");
    EXPECT_FALSE(fs::exists(folder()));

    ::unsetenv("XDG_RUNTIME_DIR");
    fs::create_directory(temp.path() / "elsewhere");
    // The link leads to a real directory, so a check that follows links would accept it.
    fs::create_directory_symlink(temp.path() / "elsewhere", folder());
    EXPECT_TRUE(ats::client::providePrivateRuntimeFolder(temp.path()).has_value());
    EXPECT_EQ(variable(), "");
}

} // namespace
