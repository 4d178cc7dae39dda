#pragma once

// A program folder of its own for each test: the collector's ini file and "factory.ini" beside it.

#include "collector/config/CollectorConfig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDatabase.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace ats::config::test {

// Stand-ins for an installation's factory settings; no real product's defaults.
inline constexpr const char* kFactoryUser = "factory_user";
inline constexpr const char* kFactoryPassword = "factory-db-pw";
inline constexpr const char* kFactoryTelnetPassword = "factory-pbx-pw";

class ConfigFolder {
public:
    ConfigFolder() {
        ats::test::writeFile(m_dir.file("factory.ini"),
                             std::string("[Connect]\nSQLUserName=") + kFactoryUser + "\nSQLPassword=" +
                                 kFactoryPassword + "\n[Telnet]\nPassword=" + kFactoryTelnetPassword + "\n");
    }

    const std::filesystem::path& programDir() const { return m_dir.path(); }
    std::string programFolder() const { return m_dir.path().string() + "/"; }
    std::string iniPath() const { return m_dir.file("atsharvester.ini"); }

    void writeIni(const std::string& text) const { ats::test::writeFile(iniPath(), text); }
    std::string iniText() const {
        std::ifstream in(iniPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    unsigned iniMode() const {
        struct stat info {};
        if (::stat(iniPath().c_str(), &info) != 0)
            return 0;
        return info.st_mode & 07777;
    }

    // A configuration over the folder with every group read, as a connected collector has it.
    std::unique_ptr<CollectorConfig> readAll() const {
        auto config = std::make_unique<CollectorConfig>(programDir(), iniPath());
        config->readAtProgramStart();
        config->readAtWindowCreation();
        config->readAtDatabaseConnection();
        config->readAtStartupEnd();
        return config;
    }

private:
    ats::test::TempDir m_dir;
};

} // namespace ats::config::test
