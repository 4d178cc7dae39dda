/*
 * Copies the built collector with the files it needs into a temporary folder and runs programs to
 * their end, collecting what they printed.
 */
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace ats::test {

namespace fs = std::filesystem;

HarvesterFolder::HarvesterFolder(const fs::path& binDir, const fs::path& harvester,
                                 const std::string& subfolder)
    : m_path(subfolder.empty() ? m_dir.path() : m_dir.path() / subfolder) {
    // Has to come before a run: the default environment of run() is taken from this process at the
    // time of the call.
    useTestFirebirdRoot();
    fs::create_directories(m_path);
    for (const char* name : {"upd.def", "factory.ini"})
        fs::copy_file(binDir / name, path() / name);
    fs::copy_file(harvester, program());
}

ProgramRun runProgram(const fs::path& program, const QStringList& arguments,
                      const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(program.string()), arguments);
    // A timeout or a failed start is recorded as a test failure without ending the test; a program
    // still running is killed when process is destroyed.
    EXPECT_TRUE(process.waitForFinished(120000)) << program.string() << " did not finish";
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

ProgramRun HarvesterFolder::run(const QStringList& arguments, const QProcessEnvironment& environment) const {
    return runProgram(program(), arguments, environment);
}

} // namespace ats::test
