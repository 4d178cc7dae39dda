// Folders and files with Cyrillic names, as an office names them: the settings keep them as code page
// 1251 text, the file system as UTF-8. The desktop program over a real embedded database finds, reads,
// writes and deletes them, whether the settings name them or they lie in a Cyrillic program folder.

#include "collector/core/CollectorCore.h"
#include "collector/intake/Intake.h"
#include "collector/windows/TfMain.h"
#include "collector/windows/TfSettingsSrv.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/IniFile.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/collector/DesktopFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ats::test::runEventsUntil;

namespace ats::collector::test {
namespace {

// Where the collector's folders lie.
struct Layout {
    const char* name;
    // The program folder's own name (UTF-8); empty: an ASCII one.
    std::string programSubfolder;
    // The settings name the import folder, the log folder and the additional log (UTF-8 here, code page
    // 1251 in the ini file), relative to the program folder; empty: the setting is left to its default
    // (the additional log: none).
    std::string importDir;
    std::string logDir;
    std::string logAddition; // written as an absolute path unless additionRelative
    bool additionRelative = false;
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

const Layout kLayouts[] = {
    {"CyrillicFoldersInTheSettings", "", "АТС/импорт звонков", "АТС/журналы", "АТС/копия журнала.log"},
    {"CyrillicProgramFolder", "Сборщик звонков ёЁ №1", "", "", "копия журнала.log", true},
};

using ats::test::readFile;

class CyrillicPaths : public ::testing::TestWithParam<Layout> {
protected:
    CyrillicPaths() : f(GetParam().programSubfolder) {
        cnst::IniFile ini(f.iniPath());
        const auto folderSetting = [&](const char* key, const std::string& relative) {
            if (relative.empty())
                return;
            fs::create_directories(f.folder() / relative);
            ini.writeString("ProgramSettings", key, cnst::storedPath(f.folder() / relative) + "/");
        };
        folderSetting("psScanImportDir", GetParam().importDir);
        folderSetting("psWrite_ATS_Log_Dir", GetParam().logDir);
        if (!GetParam().logAddition.empty())
            ini.writeString("ProgramSettings", "psWrite_ATS_Log_Addition",
                            GetParam().additionRelative ? cnst::utf8ToCp1251(GetParam().logAddition)
                                                        : cnst::storedPath(additionFile()));
        ini.writeString("ProgramSettings", "psWrite_ATS_Log", "1");
        ini.writeString("ProgramSettings", "psWrite_ATS_bad_Log", "1");
        ini.save();
    }

    fs::path importDir() const {
        return GetParam().importDir.empty() ? f.folder() / "ImportLog" : f.folder() / GetParam().importDir;
    }
    fs::path logDir() const {
        return GetParam().logDir.empty() ? f.folder() : f.folder() / GetParam().logDir;
    }
    fs::path additionFile() const { return f.folder() / GetParam().logAddition; }

    DesktopFixture f;
};

// The dialog looks for the folders the operator picked (its folder picker gives Unicode names), writes
// them to the ini file in code page 1251, and still refuses one that is missing.
TEST_P(CyrillicPaths, TheSettingsDialogFindsTheFoldersAndWritesThemInCodePage1251) {
    struct Case {
        const char* control;
        const char* iniKey;
        std::string relative; // UTF-8, under the program folder
        bool createFolder;    // of the value itself, or of its parent for the additional log
        bool accepted;
    };
    const Case cases[] = {
        {"edScanImportDir", "psScanImportDir", "Новый импорт/", true, true},
        {"edWriteAtsLogDir", "psWrite_ATS_Log_Dir", "Новые журналы/", true, true},
        {"edWriteAtsLogAddition", "psWrite_ATS_Log_Addition", "Копии/журнал АТС.log", true, true},
        {"edScanImportDir", "psScanImportDir", "Нет такой папки/", false, false},
        {"edWriteAtsLogAddition", "psWrite_ATS_Log_Addition", "Нет такой папки/журнал.log", false, false},
    };
    DesktopProgram& program = f.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " = " + c.relative);
        const fs::path value = f.folder() / c.relative;
        if (c.createFolder)
            fs::create_directories(c.relative.back() == '/' ? value : value.parent_path());
        const std::string iniBefore = f.iniText();

        TfSettingsSrv dialog(nullptr, program.core());
        ASSERT_TRUE(dialog.isOpen());
        std::vector<QString> warnings;
        dialog.showWarning = [&](const QString& text) { warnings.push_back(text); };
        auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(c.control));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(value.string()));
        dialog.accept();

        if (c.accepted) {
            EXPECT_TRUE(warnings.empty()) << warnings.front().toStdString();
            EXPECT_TRUE(dialog.outcome().has_value()) << "the dialog closed";
            EXPECT_EQ(cnst::IniFile(f.iniPath()).readString("ProgramSettings", c.iniKey),
                      cnst::utf8ToCp1251(value.string()));
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(warnings[0].contains(QString::fromStdString(value.string())))
                << warnings[0].toStdString();
            EXPECT_FALSE(dialog.outcome().has_value()) << "the dialog stays open";
            EXPECT_EQ(f.iniText(), iniBefore) << "nothing written";
            dialog.reject();
        }
    }
}

// A settled ".log" of the import folder goes into the database and is deleted.
TEST_P(CyrillicPaths, TheScanImportsAndDeletesALogOfTheImportFolder) {
    fs::create_directories(importDir());
    const fs::path file = importDir() / "звонки за день.log";
    std::ofstream(file, std::ios::binary) << kOutgoingCall << "\r\n";
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    DesktopProgram& program = f.start();
    program.window().miScanImportDir->trigger();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(f.storedCalls(), 1);
}

// Live lines reach the ats log in its folder and the additional log; a line not taken reaches
// ats_bad.log and the link notice service.log, both in the program folder.
TEST_P(CyrillicPaths, TheTextLogsAreWrittenIntoTheirFolders) {
    f.start();
    f.connectToExchange();
    f.exchangeSends({kOutgoingCall, "not a call"});
    ASSERT_TRUE(runEventsUntil(
        [&] { return readFile(logDir() / "ats.log").find("not a call") != std::string::npos; }, 20s))
        << (logDir() / "ats.log").string();
    EXPECT_NE(readFile(logDir() / "ats.log").find(kOutgoingCall), std::string::npos);
    const std::string addition = readFile(additionFile());
    EXPECT_NE(addition.find(kOutgoingCall), std::string::npos) << additionFile().string();
    EXPECT_NE(addition.find("not a call"), std::string::npos);
    EXPECT_NE(readFile(f.folder() / "ats_bad.log").find("not a call"), std::string::npos);
    EXPECT_NE(readFile(f.folder() / "service.log").find("Connect to ats open"), std::string::npos);
    EXPECT_EQ(f.storedCalls(), 1);
}

// "Add log-file" imports the file the operator picked and names it in its report.
TEST_P(CyrillicPaths, AddLogFileImportsAFileWithACyrillicName) {
    DesktopProgram& program = f.start();
    const fs::path folder = f.folder() / "Выгрузки";
    fs::create_directories(folder);
    const fs::path file = folder / "Выгрузка АТС за март.txt";
    std::ofstream(file, std::ios::binary) << kOutgoingCall << "\r\n" << kIncomingCall << "\r\nnot a call\r\n";
    f.ui.fileToPick = QString::fromStdString(file.string());

    program.window().miAddLogFile->trigger();
    ASSERT_EQ(f.ui.pickFolders.size(), 1u);
    EXPECT_EQ(f.ui.pickFolders[0], QString::fromStdString(f.folder().string()));
    EXPECT_TRUE(f.ui.hasBox(QString::fromUtf8("Выгрузка АТС за март.txt: 2 taken, 1 not taken")))
        << (f.ui.boxes.empty() ? std::string() : f.ui.boxes.back().second.toStdString());
    EXPECT_EQ(f.storedCalls(), 2);
    EXPECT_TRUE(fs::exists(file)) << "a picked file stays where it is";
}

// The database the ini file names (in code page 1251) is opened in its Cyrillic folder; none is made
// beside the program instead.
TEST(CyrillicDatabasePath, TheDatabaseTheSettingsNameIsOpened) {
    const ats::test::HarvesterFolder folder(ATS_BIN_DIR, ATS_HARVESTER);
    const ats::test::ProgramRun created = folder.run({QStringLiteral("-ATS_TYPE=6")});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const fs::path database = folder.path() / "База данных АТС" / "ats.fdb";
    fs::create_directories(database.parent_path());
    fs::rename(folder.database(), database);
    cnst::IniFile ini((folder.path() / "atsharvester.ini").string());
    ini.writeString("Connect", "DataBase", cnst::storedPath(database));
    ini.save();

    const ats::test::ProgramRun run = folder.run({QStringLiteral("-ATS_TYPE=12")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(folder.database()));
    db::ConnectionParams params;
    params.database = database.string();
    params.user = "SYSDBA";
    db::Connection connection(params);
    connection.attach();
    db::Transaction read(connection, db::TransactionMode::Read);
    db::Statement type(read, "select ats_type from updater$program_settings");
    db::ResultSet rows = type.open();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.row().asInt(0), 12);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CyrillicPaths, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

} // namespace
} // namespace ats::collector::test
