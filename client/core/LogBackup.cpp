/*
 * Backs the database up through the server's service and proves the backup by restoring it into a
 * temporary check database. The request is built from the open connection; the run collects the
 * service's output and judges each step by whether its closing line appeared, not by the absence
 * of an exception. The restore starts only after a finished backup. The command-line entry adds
 * the administrator check, console output, the log and an exit code for the outcome.
 */
#include "client/core/LogBackup.h"

#include "client/core/ClientSettings.h"
#include "client/core/DataModule.h"
#include "client/core/TextFileLines.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/BackupService.h"
#include "shared/db/Statement.h"

#include <QDir>

#include <ostream>
#include <stdexcept>
#include <system_error>

namespace ats::client {

namespace fs = std::filesystem;

namespace {

// Looks for the text anywhere in a line, so other text around the closing message does no harm.
bool anyLineHolds(const std::vector<std::string>& lines, const char* closingLine) {
    for (const std::string& line : lines)
        if (line.find(closingLine) != std::string::npos)
            return true;
    return false;
}

// The reason a service stopped, one output line per line of its text.
void appendFailure(std::vector<std::string>& lines, const std::string& reason,
                   const BackupAndCheck::LineHandler& onLine) {
    // "a\r\nb" gives the lines "a" and "b"; empty lines are dropped. Moving start past the end
    // after the last piece ends the loop, also for an empty reason.
    std::size_t start = 0;
    while (start <= reason.size()) {
        std::size_t end = reason.find('\n', start);
        if (end == std::string::npos)
            end = reason.size();
        std::string line = reason.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty()) {
            lines.push_back(line);
            if (onLine)
                onLine(line);
        }
        start = end + 1;
    }
}

// The connection string of a file on the request's server.
std::string onServer(const db::ConnectionParams& service, const std::string& path) {
    // The service parameters hold just the server name in their database field, empty for this
    // machine: "srv" and "/data/a.fdb" give "srv:/data/a.fdb".
    return service.database.empty() ? path : service.database + ":" + path;
}

} // namespace

// Tries ats-0.fdb up to ats-99999.fdb and returns the first free name without creating the file.
// Links are not followed, so a link to a missing target counts as taken.
fs::path freeCheckDatabaseName(const fs::path& folder) {
    constexpr int kMaxTries = 100000;
    for (int n = 0; n < kMaxTries; ++n) {
        fs::path candidate = folder / ("ats-" + std::to_string(n) + ".fdb");
        std::error_code error;
        // Only a name that surely does not exist is free; one whose state cannot be read is taken.
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return candidate;
    }
    throw std::runtime_error("No free name for the check database in " + folder.string());
}

std::string BackupResult::text() const {
    std::string all;
    for (const std::string& line : lines) {
        // Separators go between lines, none at the end: "a", "", "b" give "a\r\n\r\nb". Empty
        // lines at the very start vanish, because nothing has been gathered yet.
        if (!all.empty())
            all += "\r\n";
        all += line;
    }
    return all;
}

BackupAndCheck::BackupAndCheck(BackupRequest request) : m_request(std::move(request)) {}

BackupResult BackupAndCheck::run(const LineHandler& onLine, const StageHandler& onStage) {
    BackupResult result;
    // Each line is stored before it is passed on; the stored lines decide the outcome later, so
    // they are needed even without a handler.
    auto collect = [&](const std::string& line) {
        result.lines.push_back(line);
        if (onLine)
            onLine(line);
    };
    auto stage = [&](BackupStage reached) {
        if (onStage)
            onStage(reached);
    };

    db::ConnectionParams source = m_request.service;
    source.database = onServer(m_request.service, m_request.sourceDatabase);
    stage(BackupStage::MakingBackup);
    // A database error does not end the run here. Its text joins the output, and the closing-line
    // test below decides whether the backup counts.
    try {
        db::BackupService(source).backup(m_request.backupFile, collect);
    } catch (const db::DbError& error) {
        appendFailure(result.lines, error.what(), onLine);
    }
    // Reported for a failed backup as well; it means that the step is over, not that it succeeded.
    // CheckingBackup follows only after success.
    stage(BackupStage::BackupDone);
    if (!anyLineHolds(result.lines, kBackupClosingLine)) {
        result.outcome = BackupOutcome::BackupFailed;
        return result;
    }

    db::ConnectionParams check = m_request.service;
    check.database = onServer(m_request.service, m_request.checkDatabase);
    // Marks where the restore's output begins, so that the backup's own lines cannot count as
    // proof of the restore.
    const std::size_t restoreStart = result.lines.size();
    stage(BackupStage::CheckingBackup);
    try {
        db::BackupService::RestoreOptions options;
        options.pageSize = kCheckPageSize;
        options.pageBuffers = kCheckPageBuffers;
        db::BackupService(check).restore(m_request.backupFile, options, collect);
    } catch (const db::DbError& error) {
        appendFailure(result.lines, error.what(), onLine);
    }
    stage(BackupStage::CheckDone);
    const std::vector<std::string> restoreLines(result.lines.begin() + static_cast<long>(restoreStart),
                                                result.lines.end());
    result.outcome = anyLineHolds(restoreLines, kRestoreClosingLine) ? BackupOutcome::Verified
                                                                     : BackupOutcome::CheckFailed;
    // Runs whether the check passed or failed, but is not reached after a failed backup, which
    // starts no restore. The outcome is already set, so trouble in the removal only adds a line to
    // the result.
    if (m_request.deleteCheckDatabase)
        removeCheckDatabase(result);
    return result;
}

void BackupAndCheck::removeCheckDatabase(BackupResult& result) const {
    if (m_request.service.database.empty()) {
        std::error_code error;
        // A file that does not exist is no error for this call, so a restore that created nothing
        // adds no message.
        fs::remove(m_request.checkDatabase, error);
        if (error)
            result.lines.push_back("Cannot remove the temporary database " + m_request.checkDatabase + ": " +
                                   error.message());
        return;
    }
    // On another machine the file is the server's: drop it through the server (a restore that failed
    // early may have left nothing to drop).
    db::ConnectionParams params = m_request.service;
    params.database = onServer(m_request.service, m_request.checkDatabase);
    try {
        db::Connection connection(params);
        connection.attach();
        connection.dropDatabase();
    } catch (const db::DbError& error) {
        // An error of class Other with "I/O error" in its text is taken as "no such file" and
        // stays silent; any other database error is noted.
        if (error.errorClass() != db::ErrorClass::Other ||
            error.message().find("I/O error") == std::string::npos)
            result.lines.push_back("Cannot remove the temporary database " + m_request.checkDatabase + ": " +
                                   error.message());
    }
}

BackupRequest backupRequest(DataModule& dataModule, const std::string& backupFile,
                            const fs::path& tempFolder) {
    const db::ConnectionParams& connection = dataModule.connection().params();
    BackupRequest request;
    request.service = connection;
    request.service.database = db::splitServerPath(connection.database).server;

    // Asks the server which file it has open, since the connection string may name an alias.
    // Without a usable answer, the path part of that string is used.
    db::Statement name(dataModule.trRead(), "select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database");
    db::ResultSet rows = name.open();
    request.sourceDatabase = rows.next() && !rows.row().isNull(0)
                                 ? rows.row().asTrimmed(0)
                                 : db::splitServerPath(connection.database).path;
    rows.close();

    request.backupFile = backupFile;
    const fs::path folder = tempFolder.empty() ? fs::path(QDir::tempPath().toStdString()) : tempFolder;
    // Throws std::runtime_error when no name is free; the unattended run catches that and reports
    // it.
    request.checkDatabase = freeCheckDatabaseName(folder).string();
    request.deleteCheckDatabase = dataModule.settings().DeleteTempBaseAfterRestore;
    return request;
}

void appendBackupLog(const ClientSettings& settings, const BackupResult& result) {
    // Failed backups are logged too: the outcome is not looked at, only the setting and the file
    // name.
    if (!settings.MakeLogBackup || settings.FileLogBackup.empty())
        return;
    appendLine(cnst::fileSystemPath(settings.FileLogBackup).native(), result.text());
}

namespace {

// A box text on a console: the "\n\r" pairs become plain line ends.
std::string consoleText(const QString& text) {
    QString plain = text;
    // This pair must be replaced first: in "\n\r\n\r" the other order would match the middle
    // "\r\n" and leave a stray "\r" at the end.
    plain.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return plain.toLocal8Bit().toStdString();
}

} // namespace

int runUnattendedBackup(DataModule& dataModule, const QString& backupFile, std::ostream& out,
                        std::ostream& err) {
    // Writes the reason to err and hands back the exit code, so each check below can refuse in one
    // statement before any backup work starts.
    auto refuse = [&](const QString& why) {
        err << "AtsRingtally: " << consoleText(dataModule.message(msg::RSBackupRefused).arg(why))
            << std::endl;
        return BackupRefused;
    };
    if (backupFile.isEmpty())
        return refuse(QStringLiteral("/BACKUP=<file> names no file"));
    const std::optional<CurrentUser>& user = dataModule.currentUser();
    if (!user || !user->isAdministrator())
        return refuse(QStringLiteral("only administrators (group 0) may back the database up"));

    BackupRequest request;
    try {
        request = backupRequest(dataModule, backupFile.toLocal8Bit().toStdString());
    } catch (const std::runtime_error& error) { // the database's name or the temporary folder
        err << "AtsRingtally: " << error.what() << std::endl;
        return BackupNotVerified;
    }
    // Lines go out one by one and flushed, so the console follows the backup while it runs.
    const BackupResult result =
        BackupAndCheck(request).run([&out](const std::string& line) { out << line << std::endl; });
    try {
        // Logged before the outcome is reported, so every outcome of a finished run reaches the
        // log when logging is on.
        appendBackupLog(dataModule.settings(), result);
    } catch (const std::runtime_error& error) {
        // The backup itself stands; the administrator learns that its log is missing.
        err << "AtsRingtally: " << error.what() << std::endl;
    }
    switch (result.outcome) {
    case BackupOutcome::Verified:
        out << consoleText(dataModule.message(msg::RSBackupVerified)) << std::endl;
        return BackupVerified;
    case BackupOutcome::BackupFailed:
        err << "AtsRingtally: " << consoleText(dataModule.message(msg::RSBackupFailed)) << std::endl;
        return BackupNotVerified;
    // Leaves the switch for the message below: the backup finished, but its trial restore did not,
    // and the exit code is the same as for a failed backup.
    case BackupOutcome::CheckFailed:
        break;
    }
    err << "AtsRingtally: the trial restore of " << request.backupFile << " did not finish" << std::endl;
    return BackupNotVerified;
}

} // namespace ats::client
