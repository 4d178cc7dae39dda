// Throughput of "Add log-file..." in the collector's desktop program: a file of type 6 calls imported
// with the window shown (its panes, progress and events between the lines) against the same import
// with the window hidden, each into a fresh database.
// Usage: bench_desktop_import [--lines=N] (default 20000). Runs on the offscreen platform unless
// QT_QPA_PLATFORM names another, in a temporary program folder with the embedded engine of the build.

#include "collector/windows/DesktopProgram.h"
#include "collector/windows/DesktopUi.h"
#include "collector/windows/TfMain.h"
#include "shared/db/FirebirdRoot.h"

#include <QAction>
#include <QApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ats;
using Clock = std::chrono::steady_clock;

// Picks the benchmark's file and keeps every box the program shows.
class ScriptedUi final : public collector::DesktopUi {
public:
    explicit ScriptedUi(QString file) : m_file(std::move(file)) {}
    void showBox(collector::BoxKind, const QString& text) override { boxes += text + QLatin1Char('\n'); }
    bool askYesNo(const QString&) override { return true; }
    std::optional<collector::LoginAnswer> askLogin(const QString&, bool) override { return std::nullopt; }
    QString pickLogFile(const QString&, const QString&) override { return m_file; }
    bool openUrl(const QUrl&) override { return false; }
    QString boxes;

private:
    QString m_file;
};

std::string twoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// A type 6 call; calls spread over 30 extensions, 8 lines and the minutes of a day.
std::string panasonicLine(int i) {
    std::string line = "03/" + twoDigits(1 + i % 28) + "/24 " + twoDigits(1 + i % 12) + ":" +
                       twoDigits(i % 60) + (i % 2 ? "PM" : "AM") + "   " + std::to_string(200 + i % 30) +
                       " " + twoDigits(1 + i % 8) + " 8495" + std::to_string(1000000 + i);
    line.resize(52, ' ');
    return line + "     00:" + twoDigits(i % 60) + "'" + twoDigits((i * 7) % 60);
}

// A program folder whose database the collector created with exchange type 6, as an installation does.
fs::path programFolder(const fs::path& root, const std::string& name) {
    const fs::path dir = root / name;
    fs::create_directories(dir);
    for (const char* file : {"upd.def", "factory.ini"})
        fs::copy_file(fs::path(ATS_BIN_DIR) / file, dir / file);
    fs::copy_file(ATS_HARVESTER, dir / "AtsHarvester");
    QProcess setup;
    setup.start(QString::fromStdString((dir / "AtsHarvester").string()), {QStringLiteral("-ATS_TYPE=6")});
    if (!setup.waitForFinished(120000) || setup.exitStatus() != QProcess::NormalExit || setup.exitCode() != 0)
        throw std::runtime_error("the collector could not prepare its database in " + dir.string() + ": " +
                                 setup.readAllStandardError().toStdString());
    return dir;
}

// Imports the file through the menu command; returns the seconds it took.
double importThroughMenu(const fs::path& dir, const fs::path& file, bool windowShown, int lines) {
    ScriptedUi ui(QString::fromStdString(file.string()));
    collector::DesktopProgram program(dir, (dir / "atsharvester.ini").string(), &ui);
    program.start(false);
    if (windowShown) {
        program.window().show();
        QApplication::processEvents();
    } else {
        program.window().hide();
    }
    const auto start = Clock::now();
    program.window().miAddLogFile->trigger();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const QString expected = QStringLiteral("%1 taken, 0 not taken").arg(lines);
    if (!ui.boxes.contains(expected))
        throw std::runtime_error("the import did not end as expected: " + ui.boxes.toStdString());
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int lines = 20000;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        lines = argument.rfind("--lines=", 0) == 0 ? std::atoi(argument.c_str() + 8) : 0;
    }
    if (lines <= 0) {
        std::cerr << "usage: bench_desktop_import [--lines=N]\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    db::useEmbeddedRootIfUnset(ATS_BIN_DIR);

    const fs::path root = fs::temp_directory_path() / ("ats-bench-desktop-" + std::to_string(::getpid()));
    int status = 0;
    try {
        fs::create_directories(root);
        const fs::path file = root / "exchange-output.txt";
        {
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < lines; ++i)
                out << panasonicLine(i) << "\r\n";
        }
        const double shown = importThroughMenu(programFolder(root, "shown"), file, true, lines);
        std::printf("window shown:  %d lines in %.3f s, %.0f lines/s\n", lines, shown, lines / shown);
        const double hidden = importThroughMenu(programFolder(root, "hidden"), file, false, lines);
        std::printf("window hidden: %d lines in %.3f s, %.0f lines/s\n", lines, hidden, lines / hidden);
        std::printf("shown / hidden: %.2f\n", shown / hidden);
    } catch (const std::exception& error) {
        std::cerr << "bench_desktop_import: " << error.what() << '\n';
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
