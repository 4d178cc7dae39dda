#pragma once

// The desktop program on a real embedded database in a program folder of its own, with a small
// Telnet exchange on loopback and a recording stand-in for its dialogs.

#include "collector/windows/DesktopProgram.h"
#include "collector/windows/DesktopUi.h"
#include "tests/links/TelnetPeer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WidgetsApplication.h"

#include <QUrl>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ats::collector::test {

// Creates the process's QApplication (offscreen) unless one exists.
// Answers the program's dialogs from scripts and records what it was shown.
class RecordingUi final : public DesktopUi {
public:
    void showBox(BoxKind kind, const QString& text) override { boxes.emplace_back(kind, text); }
    bool askYesNo(const QString& text) override {
        questions.push_back(text);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<LoginAnswer> askLogin(const QString& lastUserName, bool previousRefused) override {
        loginRequests.emplace_back(lastUserName, previousRefused);
        if (logins.empty())
            return std::nullopt;
        const bool cancelled = !logins.front().has_value();
        const LoginAnswer answer = cancelled ? LoginAnswer{} : *logins.front();
        logins.pop_front();
        if (cancelled)
            return std::nullopt;
        return answer;
    }
    QString pickLogFile(const QString& title, const QString& startFolder) override {
        pickTitles.push_back(title);
        pickFolders.push_back(startFolder);
        if (beforeImport)
            beforeImport();
        return fileToPick;
    }
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }

    bool hasBox(const QString& text) const {
        for (const auto& box : boxes)
            if (box.second == text)
                return true;
        return false;
    }

    std::vector<std::pair<BoxKind, QString>> boxes;
    std::vector<QString> questions;
    std::deque<bool> answers;
    std::deque<std::optional<LoginAnswer>> logins;
    std::vector<std::pair<QString, bool>> loginRequests; // last user name shown, previous refused
    QString fileToPick;
    std::function<void()> beforeImport;
    std::vector<QString> pickTitles;
    std::vector<QString> pickFolders;
    std::vector<QUrl> opened;
};

// A program folder with its database (created by the headless command, so that the exchange type
// is 6), the language files and the help page, and an exchange to connect to.
class DesktopFixture {
public:
    // programSubfolder (UTF-8) puts the program folder into a subfolder of that name.
    explicit DesktopFixture(const std::string& programSubfolder = {});
    ~DesktopFixture();

    const std::filesystem::path& folder() const { return m_folder.path(); }
    std::string iniPath() const { return (folder() / "atsharvester.ini").string(); }
    // Appends lines to the ini file before the program starts.
    void writeIni(const std::string& text);
    std::string iniText() const;
    // Runs a statement on the folder's database (before the program starts, or beside it).
    void execSql(const std::string& sql, const std::string& parameter = {});
    // How many calls the database holds.
    int storedCalls();

    // Creates and starts the program (its window shows, there is no tray icon).
    DesktopProgram& start();
    DesktopProgram& program() { return *m_program; }
    // Connects through the menu and waits until the exchange sees the session.
    void connectToExchange();
    // The exchange prints lines (each ended with CR LF).
    void exchangeSends(const std::vector<std::string>& lines);

private:
    bool m_application = (ats::test::ensureQtWidgetsApplication(), true); // before the exchange's sockets

public:
    RecordingUi ui;
    ats::links::test::TelnetPeer exchange;

private:
    ats::test::HarvesterFolder m_folder;
    std::unique_ptr<DesktopProgram> m_program;
};

// Type-6 lines of a Panasonic KX-TDA: an outgoing call and an incoming one.
inline const std::string kOutgoingCall = "03/15/10 04:18PM   204 10 5550123                   0'07 00:01'05";
inline const std::string kIncomingCall =
    "03/15/10 04:12PM E201  07 <I>5550123                0'12 00:00'58            TR";

} // namespace ats::collector::test
