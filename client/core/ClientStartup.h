#pragma once

#include "client/core/ClientUi.h"

#include <QString>

#include <functional>

namespace ats::client {

class DataModule;
class RememberedUser;

// Where the start-up stopped.
enum class StartupState {
    NotStarted,
    SettingsRead,
    Connected,
    LanguageLoaded,
    LoggedIn,
    VersionAccepted,
    LookupsOpen,
    Ready, // the main window may be created
};

struct StartupResult {
    bool proceed = false; // create and run the main window
    int exitCode = 0;     // when not proceeding
    StartupState reached = StartupState::NotStarted;
};

// Compares the database's version text with the one this program needs, exactly as text.
bool schemaVersionAccepted(const QString& found);

// The data module's start-up before the main window exists: ini seeding, the database client
// check, settings, connection, language, login, schema version check, lookups, the one-shot
// maintenance switches and the future-records check. Every failure ends the start-up with a box
// (through the data module's ClientUi) and proceed = false.
class ClientStartup final {
public:
    ClientStartup(DataModule& dataModule, LoginPrompt& prompt, RememberedUser& remembered);

    // Called before the maintenance switches run (the splash window repaints itself).
    void setSplashRepaint(std::function<void()> repaint) { m_splashRepaint = std::move(repaint); }
    // Replaces the database client check (tests use it to play a missing client library).
    void setClientCheck(std::function<bool()> check) { m_clientCheck = std::move(check); }

    // Shows (true) or hides the wait window of a long maintenance switch.
    void setWaitWindow(std::function<void(bool shown)> wait) { m_waitWindow = std::move(wait); }

    StartupResult run();

private:
    // IMPORT_LOG_101: the question, the file, the import in one transaction; the exit code.
    int importOldLogFile();
    void showWaitWindow(bool shown);
    // Lets the windows repaint during a long switch.
    void keepWindowsAlive() const;

    StartupResult stop(int exitCode) const { return {false, exitCode, m_reached}; }
    bool connect();
    void repaintSplash() const;

    DataModule& m_dataModule;
    LoginPrompt& m_prompt;
    RememberedUser& m_remembered;
    std::function<void()> m_splashRepaint;
    std::function<bool()> m_clientCheck;
    std::function<void(bool)> m_waitWindow;
    bool m_waitShown = false;
    StartupState m_reached = StartupState::NotStarted;
};

} // namespace ats::client
