#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace ats::test {

namespace fs = std::filesystem;

HarvesterFolder::HarvesterFolder(const fs::path& binDir, const fs::path& harvester) {
    useTestFirebirdRoot();
    for (const char* name : {"upd.def", "factory.ini"})
        fs::copy_file(binDir / name, path() / name);
    fs::copy_file(harvester, program());
}

ProgramRun HarvesterFolder::run(const QStringList& arguments, const QProcessEnvironment& environment) const {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(program().string()), arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program().string() << " did not finish";
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

} // namespace ats::test
