#pragma once

#include "tests/support/TestDatabase.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>
#include <string>

namespace ats::test {

// What a finished program run printed and returned.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end (at most two minutes) and collects what it printed.
ProgramRun runProgram(const std::filesystem::path& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// A copy of the collector program in a temporary folder of its own, beside its update file and
// factory settings, as an installation lays it out. Points FIREBIRD at the build's engine root
// when unset, so the copy opens its database through the embedded engine.
class HarvesterFolder final {
public:
    // binDir is the build's program folder, harvester the program built there. A subfolder name
    // (UTF-8, as the file system takes it) puts the program into that subfolder of the temporary one.
    HarvesterFolder(const std::filesystem::path& binDir, const std::filesystem::path& harvester,
                    const std::string& subfolder = {});

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::filesystem::path program() const { return path() / "AtsHarvester"; }
    // The embedded default database the program creates beside itself.
    std::filesystem::path database() const { return path() / "ats.fdb"; }

    // Runs the copy to its end (at most two minutes) with the given environment.
    ProgramRun run(const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const;

private:
    TempDir m_dir;
    std::filesystem::path m_path;
};

} // namespace ats::test
