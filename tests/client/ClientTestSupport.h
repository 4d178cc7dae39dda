#pragma once

// What the client's tests share: a recording stand-in for the message boxes, a scripted stand-in
// for the login dialogs, and a program folder with an ini file pointing at a fresh copy of the
// schema database.

#include "client/core/ClientCommandLine.h"
#include "client/core/ClientUi.h"
#include "client/core/DataModule.h"
#include "client/core/LoginService.h"
#include "shared/cnst/IniFile.h"
#include "tests/schema/SchemaDatabase.h"
#include "tests/support/TestDatabase.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ats::test {

// Every box the client shows, in order; confirmations are answered from a script.
class RecordingUi final : public client::ClientUi {
public:
    struct Box {
        errors::MessageKind kind;
        QString text;
    };

    void showMessage(errors::MessageKind kind, const QString& text) override {
        boxes.push_back({kind, text});
        ++openBoxes;
        // What happens while the box is open (a real box runs the event loop meanwhile).
        if (whileOpen)
            whileOpen();
        --openBoxes;
    }
    bool confirm(const QString& text) override {
        questions.push_back(text);
        return confirmAnswer;
    }

    std::vector<QString> texts() const {
        std::vector<QString> result;
        for (const Box& box : boxes)
            result.push_back(box.text);
        return result;
    }
    bool showed(const QString& text) const {
        for (const Box& box : boxes)
            if (box.text == text)
                return true;
        return false;
    }

    std::vector<Box> boxes;
    std::vector<QString> questions;
    bool confirmAnswer = false;
    int openBoxes = 0;
    std::function<void()> whileOpen;
};

// The login dialogs answered from a script; an exhausted script cancels.
class ScriptedPrompt final : public client::LoginPrompt {
public:
    std::optional<client::Credentials> askCredentials(const QString& lastUserName, int attempt) override {
        lastNames.push_back(lastUserName);
        attempts.push_back(attempt);
        if (nextLogin >= logins.size())
            return std::nullopt;
        return logins[nextLogin++];
    }
    std::optional<QString> askNewPassword(const QString& userName) override {
        newPasswordAskedFor.push_back(userName);
        return newPassword;
    }
    std::optional<QString> askUnlockPassword(const QString& userName, bool previousRefused) override {
        unlockNames.push_back(userName);
        unlockRefusedFlags.push_back(previousRefused);
        if (nextUnlock >= unlockPasswords.size())
            return std::nullopt;
        return unlockPasswords[nextUnlock++];
    }

    std::vector<std::optional<client::Credentials>> logins;
    std::optional<QString> newPassword;
    std::vector<std::optional<QString>> unlockPasswords;
    std::size_t nextLogin = 0;
    std::size_t nextUnlock = 0;

    std::vector<QString> lastNames;
    std::vector<int> attempts;
    std::vector<QString> newPasswordAskedFor;
    std::vector<QString> unlockNames;
    std::vector<bool> unlockRefusedFlags;
};

// An office with two lines, two extensions, a price plan with a coloured mobile direction, and
// `count` calls in March 2024 (committed), priced by sp_select_log: call i is made on day 1 + i % 28
// at 08:00 + i minutes (mod 10 h), from extension 101 (even i) or 102 (odd i), line 1 or 2 (every
// third call on line 2), to "8495" + 7 digits of i (i % 4 != 3) or to the mobile "8916" + 7 digits,
// lasting 30 + i % 300 seconds.
void seedPricedCalls(SchemaDatabase& db, int count);

// Points QT_QPA_PLATFORM at offscreen and the user's settings (the remembered login name) at a
// temporary folder, for the whole test program.
void prepareClientTestEnvironment();

// Ends the data module's attachment from the server's side, as a lost connection does.
void cutConnection(SchemaDatabase& database, client::DataModule& module);

// A program folder beside a schema database copy. The ini file names the database; the data module
// is made on demand with the given command line.
class ClientFixture {
public:
    ClientFixture();
    ~ClientFixture();
    ClientFixture(const ClientFixture&) = delete;
    ClientFixture& operator=(const ClientFixture&) = delete;

    SchemaDatabase& database() noexcept { return m_database; }
    const std::filesystem::path& programDir() const noexcept { return m_programDir.path(); }
    std::filesystem::path programPath() const { return m_programDir.path() / "AtsRingtally"; }
    std::string iniPath() const { return (m_programDir.path() / "atsringtally.ini").string(); }
    std::string databasePath() { return m_database.connection().params().database; }

    // Writes one ini value before the data module reads the file.
    void writeIni(const std::string& section, const std::string& key, const std::string& value);
    // Copies the language files shipped with the client into the program folder.
    void installLanguageFiles();

    // A user with a password stored as given (a hash, or plain as an older schema kept it), in the
    // group, with no rights rows. Returns its key.
    int addUser(const std::string& name, const std::optional<std::string>& pass, int group);
    // A rights row of the user.
    void addRight(int userId, int kind, int keyNum, const std::string& parametr);

    client::DataModule& dataModule(const QStringList& arguments = {});
    // The data module with the ini read, the database connected and the language loaded.
    client::DataModule& connected(const QStringList& arguments = {});
    // Runs the event loop until the module's event subscription has its baseline, so that an
    // event posted next is reported rather than counted into the baseline. Fails the test after
    // a generous wait.
    void waitUntilEventsArmed();
    RecordingUi ui;
    ScriptedPrompt prompt;
    client::RememberedUser remembered;

private:
    SchemaDatabase m_database;
    TempDir m_programDir;
    std::unique_ptr<client::DataModule> m_dataModule;
};

} // namespace ats::test
