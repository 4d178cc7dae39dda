#pragma once

#include "shared/db/Connection.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace ats::client {

class DataModule;
struct ClientSettings;

// The closing lines of the backup and of the restore tool: only a run whose output holds its
// closing line has finished its work.
inline constexpr const char* kBackupClosingLine = "closing file, committing, and finishing";
inline constexpr const char* kRestoreClosingLine = "finishing, closing, and going home";

// The check restores with this page cache and page size.
inline constexpr int kCheckPageBuffers = 3000;
inline constexpr int kCheckPageSize = 4096;

// The first name "ats-<n>.fdb" (n = 0, 1, 2, ...) that does not exist in the folder yet. Throws
// std::runtime_error when the folder cannot be looked into.
std::filesystem::path freeCheckDatabaseName(const std::filesystem::path& folder);

// What one backup and check works on.
struct BackupRequest {
    // The server's service manager and the login for it: database holds the server part of the
    // connection string ("host:" or "host/port:"; empty for the embedded engine) and nothing else.
    db::ConnectionParams service;
    std::string sourceDatabase; // the database file as the server names it
    std::string backupFile;     // the backup to write (a path on the server)
    std::string checkDatabase;  // the temporary database of the trial restore
    bool deleteCheckDatabase = true;
};

// The stages whose status the output window shows.
enum class BackupStage { MakingBackup, BackupDone, CheckingBackup, CheckDone };

enum class BackupOutcome {
    BackupFailed, // the backup tool's closing line is missing: "Ошибка создания резервной копии!"
    CheckFailed, // the backup was written but the trial restore did not finish
    Verified,    // both closing lines were seen
};

struct BackupResult {
    BackupOutcome outcome = BackupOutcome::BackupFailed;
    // The tools' lines in order, followed by the reason of a failure that stopped a tool.
    std::vector<std::string> lines;
    // The whole output as one text (lines separated by "\r\n"), as the backup log keeps it.
    std::string text() const;
};

// Backup and check: a verbose backup of the database through the server's backup service, then a
// verbose trial restore of that backup into a temporary database, which is removed afterwards when
// so asked. Window-free and thread-free: the handlers are called on the thread that runs it.
class BackupAndCheck final {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    using StageHandler = std::function<void(BackupStage stage)>;

    explicit BackupAndCheck(BackupRequest request);

    // Runs both steps. Failures of the services end up in the result's lines and outcome; nothing
    // is thrown for them.
    BackupResult run(const LineHandler& onLine = {}, const StageHandler& onStage = {});

    const BackupRequest& request() const noexcept { return m_request; }

private:
    void removeCheckDatabase(BackupResult& result) const;

    BackupRequest m_request;
};

// The request for backing the data module's open database up into backupFile, with the check
// database in tempFolder (the system's temporary folder when empty). Asks the server for the
// database's file name. Throws db::DbError, or std::runtime_error for the temporary folder.
BackupRequest backupRequest(DataModule& dataModule, const std::string& backupFile,
                            const std::filesystem::path& tempFolder = {});

// MakeLogBackup: appends the output to FileLogBackup (date and time, a blank, the text). Does
// nothing when switched off or when no file is named. Throws std::runtime_error.
void appendBackupLog(const ClientSettings& settings, const BackupResult& result);

// Exit codes of the unattended backup (/BACKUP=<file>).
enum BackupExitCode : int { BackupVerified = 0, BackupNotVerified = 1, BackupRefused = 2 };

// The unattended backup and check: the same steps without any window, for administrators (group 0)
// only. The tools' lines go to out as they arrive; the closing text (success to out, failure to
// err) follows. Returns BackupVerified only when both closing lines were seen.
int runUnattendedBackup(DataModule& dataModule, const QString& backupFile, std::ostream& out,
                        std::ostream& err);

} // namespace ats::client
