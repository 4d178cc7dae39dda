/*
 * Brings the database schema up to date by applying blocks of SQL from the update file, one block
 * per pass. A pass reads the stored version, looks up the next block for it, checks the script,
 * runs it on the write transaction and moves the version along; then the host reconnects and some
 * blocks are followed by access rights. RunStartupPasses repeats this until no block is left, a
 * pass fails or the limit is reached. EnsureBookkeepingTables has to run first, because the
 * version is read from a table it creates. Failures leave their reason in m_lastError.
 */
#include "collector/updater/SchemaUpdater.h"
#include "collector/logs/LogFile.h"

#include "shared/errors/ErrorTranslation.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"
#include "shared/db/Connection.h"
#include "shared/db/DbError.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "shared/schema/UpdateFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ats::collector {
namespace {

const char* const kCreateVersionTable =
    "CREATE TABLE UPDATER$PROGRAM_VERSION (VMAJOR INTEGER NOT NULL, VMINOR INTEGER NOT NULL, VBUILD INTEGER "
    "NOT NULL)";
// A database without the table is taken to be at version 1.0.1, and the search for blocks starts
// from there.
const char* const kFillVersionTable =
    "INSERT INTO UPDATER$PROGRAM_VERSION (VMAJOR,VMINOR,VBUILD) VALUES (1,0,1)";
const char* const kCreateSettingsTable =
    "CREATE TABLE UPDATER$PROGRAM_SETTINGS (ID_PROGRAM_SETTINGS INTEGER NOT NULL, DONTUSEFIRSTSECONDS "
    "INTEGER "
    "DEFAULT 0 NOT NULL, COLOR_FONT_INCOMING_CALLS INTEGER DEFAULT 0 NOT NULL)";
const char* const kFillSettingsTable = "INSERT INTO UPDATER$PROGRAM_SETTINGS (ID_PROGRAM_SETTINGS, "
                                       "DONTUSEFIRSTSECONDS, COLOR_FONT_INCOMING_CALLS) VALUES (1,0,0)";
// Clears the stored source text only; the compiled form the server executes is kept in another
// column.
const char* const kClearProcedureSources = "update rdb$procedures set rdb$procedure_source = null";

// Access rights that the client checks, created after the blocks that bring their tables.
struct RightCall {
    // The four fields are the parameters of UPDATER$SP_UPDATE_SECURITY, in this order.
    const char* name;
    int kind;
    int number;
    const char* description; // UTF-8
};
const RightCall kRightsAfter1025[] = {
    {"soEditCO", 2, 1, "Редактирование CO линий"},
    {"soEditEXT", 2, 2, "Редактирование EXT линий"},
    {"soEditTariff", 2, 3, "Редактирование тарифов"},
    {"soEditTariffPlan", 2, 4, "Редактирование тарифных планов"},
    {"soEditAccountCode", 2, 5, "Редактирование кодов доступа"},
    {"soEditAddSettings", 2, 6, "Редактирование дополнительных настроек"},
};
const RightCall kRightsAfter1027[] = {
    {"soDesignReports", 2, 7, "Разрешить дизайнер отчетов"},
};

std::string format(std::string text, const std::string& first, const std::string& second) {
    // Fills the first two "%s" in order, here the old version and then the new one. A text with
    // fewer placeholders ends the loop early.
    for (const std::string* value : {&first, &second}) {
        const auto at = text.find("%s");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *value);
    }
    return text;
}

using cnst::upperAscii;

bool isCommit(const std::string& statement) {
    // Splitting into words makes spaces and line breaks irrelevant. "commit" and "Commit Work"
    // match; "COMMIT RETAIN" and "COMMIT WORK RETAIN" do not and go to the server as ordinary
    // statements.
    std::istringstream words(upperAscii(statement));
    std::string first, second, rest;
    words >> first >> second >> rest;
    return first == "COMMIT" && (second.empty() || (second == "WORK" && rest.empty()));
}

// Where a scan of SQL text stands at its end.
std::string unclosedConstruct(const std::string& sql) {
    // The scan goes character by character with one character of lookahead. Quotes inside
    // comments, and comment marks inside quotes, have no meaning, which is why the state has to be
    // tracked.
    enum { Code, Text, QuotedName, LineComment, BlockComment } state = Code;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '\'')
                state = Text;
            else if (c == '"')
                state = QuotedName;
            else if (c == '-' && next == '-')
                state = LineComment, ++i;
            else if (c == '/' && next == '*')
                state = BlockComment, ++i;
            break;
        case Text:
            // A doubled quote stands for a quote within the text. Both characters are consumed, so
            // 'it''s' stays one literal and ends at the last quote.
            if (c == '\'' && next == '\'')
                ++i;
            else if (c == '\'')
                state = Code;
            break;
        case QuotedName:
            if (c == '"' && next == '"')
                ++i;
            else if (c == '"')
                state = Code;
            break;
        case LineComment:
            // Either line-end character closes the comment.
            if (c == '\n' || c == '\r')
                state = Code;
            break;
        case BlockComment:
            // The first closing mark ends the comment; block comments do not nest.
            if (c == '*' && next == '/')
                state = Code, ++i;
            break;
        }
    }
    // Ending in plain code or in a line comment is fine, because the end of the text closes a line
    // comment too.
    switch (state) {
    case Text:
        return "a text literal is not closed";
    case QuotedName:
        return "a quoted name is not closed";
    case BlockComment:
        return "a comment is not closed";
    default:
        return {};
    }
}

std::string firstLine(const std::string& statement) {
    // Keeps error messages short: a first line of 100 bytes is cut to 80 with "..." added. Without
    // a line break, find() gives npos and the whole statement is taken.
    const std::string line = statement.substr(0, statement.find('\n'));
    return cnst::trimmedRight(line.size() > 80 ? line.substr(0, 80) + "..." : line);
}

} // namespace

std::string SchemaVersion::key() const {
    return schema::versionKey(major, minor, build);
}

std::string SchemaVersion::dotted() const {
    return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(build);
}

std::string ValidateUpdateScript(const std::vector<std::string>& statements, bool lastStatementComplete) {
    // An empty result means the script passed. Completeness is passed in because the statements no
    // longer show whether the last one was terminated.
    if (!lastStatementComplete)
        return "the last statement is not ended with \";\"";
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const std::string& statement = statements[i];
        // Only a statement of several lines whose first line opens a routine is held to the END
        // rule.
        if (statement.find('\n') != std::string::npos &&
            schema::isRoutineStatementHead(statement.substr(0, statement.find('\n')))) {
            // A routine runs to a line reading "END;" in the first column.
            const std::string body = cnst::trimmedRight(statement);
            // Takes what follows the last line break. If trimming left no break, npos + 1 wraps to
            // 0 and the whole body is compared.
            const std::string last = body.substr(body.find_last_of('\n') + 1);
            // Only the right side is trimmed, so an indented END does not count, while "end" in
            // small letters does.
            if (upperAscii(cnst::trimmedRight(last)) != "END")
                return "statement " + std::to_string(i + 1) + " (" + firstLine(statement) +
                       "): the routine is not ended by a line \"END;\"";
        }
        // The message counts statements from 1, so index 0 is reported as "statement 1".
        if (const std::string problem = unclosedConstruct(statement); !problem.empty())
            return "statement " + std::to_string(i + 1) + " (" + firstLine(statement) + "): " + problem;
    }
    return {};
}

SchemaUpdater::SchemaUpdater(db::Connection& connection, db::Transaction& read, db::Transaction& write,
                             std::filesystem::path programDir, UpdaterSettings settings, UpdaterHost& host)
    : m_connection(connection), m_read(read), m_write(write), m_programDir(std::move(programDir)),
      m_settings(settings), m_host(host) {}

bool SchemaUpdater::EnsureBookkeepingTables() {
    m_lastError.clear();
    auto tableExists = [this](const char* name) {
        // The lookup compares exactly, and Firebird stores unquoted names in capitals, so the
        // names are passed in capitals.
        db::Statement query(m_read, "select count(*) from rdb$relations where rdb$relation_name = ?");
        query.bind(std::string_view(name));
        db::ResultSet rows = query.open();
        return rows.next() && rows.row().asInt(0) > 0;
    };
    auto runOnItsOwn = [this](const char* sql) {
        // Each statement gets a transaction of its own, because Firebird makes a new table usable
        // only after its CREATE has been committed; the INSERT that follows depends on that.
        db::TransactionGuard guard(m_write);
        db::Statement(m_write, sql).execute();
        guard.commit();
    };
    try {
        // Each table is checked separately, so a database that has just one of them gets the
        // other.
        if (!tableExists("UPDATER$PROGRAM_VERSION")) {
            runOnItsOwn(kCreateVersionTable);
            runOnItsOwn(kFillVersionTable);
        }
        if (!tableExists("UPDATER$PROGRAM_SETTINGS")) {
            runOnItsOwn(kCreateSettingsTable);
            runOnItsOwn(kFillSettingsTable);
        }
        // The read transaction is read committed: it sees the new tables from here on.
        return true;
    } catch (const db::DbError& error) {
        m_lastError = error.what();
        return false;
    }
}

SchemaVersion SchemaUpdater::ReadVersion() {
    db::Statement query(m_read, "select vmajor,vminor,vbuild from updater$program_version");
    db::ResultSet rows = query.open();
    // Without a row there is no starting point for choosing a block, so this throws, whereas
    // DatabaseVersionText() gives an empty string for display.
    if (!rows.next())
        throw db::DbError(db::ErrorClass::Other, 0, 0, "UPDATER$PROGRAM_VERSION holds no row");
    return {rows.row().asInt(0), rows.row().asInt(1), rows.row().asInt(2)};
}

std::string SchemaUpdater::DatabaseVersionText() {
    db::Statement query(m_read, "select vmajor||'.'||vminor||'.'||vbuild from updater$program_version");
    db::ResultSet rows = query.open();
    return rows.next() ? rows.row().asTrimmed(0) : std::string();
}

std::string SchemaUpdater::loadUpdateFile() {
    // Binary mode keeps the scrambled bytes as they are. A file that cannot be opened reads as
    // empty.
    std::ifstream file(m_programDir / kUpdateFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void SchemaUpdater::reportMissingFile() {
    m_host.writeServiceLog(m_host.text(
        "RSFileUpdateDatabaseNotFoundProgramAbortedForLog",
        "Не найден файл обновления базы данных upd.def в каталоге программы! Работа программы прервана!"));
    // A service gets just the log entry; a user sees the box as well. The program is asked to
    // close either way.
    if (!m_host.runningAsService())
        m_host.showBox(BoxKind::Error, m_host.text("RSFileUpdateDatabaseNotFoundProgramAborted",
                                                   "Не найден файл обновления базы данных upd.def в каталоге "
                                                   "программы!\r\nРабота программы прервана!"));
    m_host.closeProgram();
}

void SchemaUpdater::reportFailure(const std::string& script, const std::string& reason,
                                  const std::string& fromKey, const std::string& toKey) {
    m_lastError = reason;
    // The script as it was run, an empty line and what went wrong, replacing an older report.
    // It may hold what the script writes into the database: for its owner only, like the other logs.
    const std::filesystem::path logPath = m_programDir / kErrorLogName;
    std::error_code removeError;
    // The log writer appends, so the old report has to go first. The error code keeps a failed
    // removal from throwing.
    std::filesystem::remove(logPath, removeError);
    // A report that cannot be written is itself only logged, so that the message about the failed
    // update still goes out.
    if (const auto failure = logs::AppendLogLine(logPath.string(), script + "\r\n\r\n" + reason))
        m_host.writeServiceLog("Cannot write " + cnst::storedPath(logPath) + ": " + failure->reason);

    m_host.writeServiceLog(
        format(m_host.text("RSErrorUpdateDatabaseForLog",
                           "Ошибка обновления базы данных программы с версии %s на версию %s. "
                           "Подробности в файле upd_error.log"),
               fromKey, toKey));
    if (!m_host.runningAsService())
        m_host.showBox(BoxKind::Warning, m_host.text("RSErrorUpdateDatabase",
                                                     "ВНИМАНИЕ! Ошибка обновления базы данных программы.\n\r"
                                                     "Подробности в файле upd_error.log."));
    m_host.closeProgram();
}

int SchemaUpdater::RunUpdatePass() {
    std::string appliedKey;
    // The result is 1 when a block was applied, 0 when none is left for this version and -1 when
    // the pass failed.
    const int result = applyNextBlock(appliedKey);
    // After every pass, whatever its result, the connection starts afresh.
    m_host.reconnect();
    // The rights come after the reconnect, so they run on the fresh connection, and only when a
    // block was really applied.
    if (result == 1)
        grantRightsAfter(appliedKey);
    return result;
}

int SchemaUpdater::applyNextBlock(std::string& appliedKey) {
    m_lastError.clear();
    // Checked again at each pass, since the file may disappear between passes.
    if (!std::filesystem::exists(m_programDir / kUpdateFileName)) {
        m_lastError = std::string(kUpdateFileName) + " not found in " + m_programDir.string();
        reportMissingFile();
        return -1;
    }

    const SchemaVersion current = ReadVersion();
    // The key serves twice: to look up the next block and to name the old version in messages.
    const std::string currentKey = current.key();
    const schema::UpdateFile file = schema::UpdateFile::fromScrambled(loadUpdateFile());
    const schema::UpdateBlock* block = file.nextBlock(currentKey);
    if (block == nullptr)
        return 0;

    const std::vector<std::string> statements = schema::splitStatements(block->lines);
    // Searches backwards for the last line that is not blank, so empty lines after the final ";"
    // do no harm. A block of blank lines alone counts as complete.
    const auto lastLine =
        std::find_if(block->lines.rbegin(), block->lines.rend(),
                     [](const std::string& line) { return !cnst::trimmedRight(line).empty(); });
    const bool lastComplete = lastLine == block->lines.rend() || cnst::trimmedRight(*lastLine).ends_with(';');

    // The script as it will be run, for the report of a failure.
    char versionUpdate[200];
    // This text goes only into the failure report; the update itself is run below with bound
    // parameters. The fixed part takes 97 characters and six integers at most 11 each, so 163 and
    // the final null fit into the 200.
    std::snprintf(
        versionUpdate, sizeof versionUpdate,
        "UPDATE UPDATER$PROGRAM_VERSION SET VMAJOR=%d,VMINOR=%d,VBUILD=%d WHERE VMAJOR=%d AND VMINOR=%d "
        "AND VBUILD=%d;",
        block->major, block->minor, block->build, current.major, current.minor, current.build);
    std::string script;
    for (const std::string& line : block->lines)
        script += line + "\r\n";
    script += versionUpdate;
    // Listed in the report although the clearing runs separately, after the block has been
    // committed.
    if (!m_settings.psDontClearSQLSource)
        script += std::string("\r\n") + kClearProcedureSources + ';';

    // With this setting on, the check is skipped and the server alone judges the script.
    if (!m_settings.psTryToExecuteScriptInsteadValidate) {
        if (const std::string problem = ValidateUpdateScript(statements, lastComplete); !problem.empty()) {
            // Nothing ran: the version stays and the same block would be offered again, so the pass fails.
            reportFailure(script, "Validation of the update script failed: " + problem, currentKey,
                          block->key);
            return -1;
        }
    }

    try {
        db::TransactionGuard guard(m_write);
        for (const std::string& statement : statements) {
            // Blank pieces left by splitting are not sent to the server.
            if (cnst::trimmedLeft(statement).empty())
                continue;
            // A COMMIT in the script goes through the transaction object instead of being sent as
            // SQL, so the object knows its own state. What was committed here stays even when a
            // later statement fails.
            if (isCommit(statement)) {
                m_write.commit();
                continue;
            }
            db::Statement(m_write, statement).execute();
        }
        // The version moves in the same transaction as the statements after the last COMMIT, so it
        // changes only if they are kept. The WHERE clause limits the change to a row that still
        // holds the version read at the start.
        db::Statement(m_write, "UPDATE UPDATER$PROGRAM_VERSION SET VMAJOR=?,VMINOR=?,VBUILD=? "
                               "WHERE VMAJOR=? AND VMINOR=? AND VBUILD=?")
            .bind(block->major, block->minor, block->build, current.major, current.minor, current.build)
            .execute();
        if (m_write.isActive())
            guard.commit();
    } catch (const db::DbError& error) {
        // The failure may have come when no transaction was open, for example after a COMMIT, so
        // the state is checked before rolling back.
        if (m_write.isActive())
            m_write.rollback();
        std::string reason = error.message();
        // A missing external library gets an added hint, as the server's message alone says little
        // to the user.
        if (errors::isMissingLibrary(error))
            reason += "\n" + m_host.text(errors::kMissingLibraryKey, errors::kMissingLibraryText);
        reportFailure(script, reason, currentKey, block->key);
        return -1;
    }

    // Reached only after the commit, so a refusal here cannot take the block back.
    if (!m_settings.psDontClearSQLSource)
        clearProcedureSources();
    m_host.writeServiceLog(format(m_host.text("RSSuccessfullyUpdateDatabaseForLog",
                                              "Обновление базы данных программы с версии %s на версию %s "
                                              "произведено успешно."),
                                  currentKey, block->key));
    // Set only on success; grantRightsAfter() chooses the rights by this key.
    appliedKey = block->key;
    return 1;
}

void SchemaUpdater::clearProcedureSources() {
    // Firebird 3 refuses changes to its system tables, so the sources may have to stay. That must
    // not undo the update itself, which is why this runs after the block has been committed.
    try {
        db::TransactionGuard guard(m_write);
        // Runs in its own transaction and touches every procedure, not just those of the block.
        db::Statement(m_write, kClearProcedureSources).execute();
        guard.commit();
    } catch (const db::DbError& error) {
        // The server refuses for the same reason at every block: once per run tells it.
        if (!m_sourcesKeptReported)
            m_host.writeServiceLog("Procedure sources kept: " + error.message());
        // Remembered for the life of the updater, so ten refused blocks give one log entry instead
        // of ten.
        m_sourcesKeptReported = true;
    }
}

void SchemaUpdater::grantRightsAfter(const std::string& blockKey) {
    // Each right is committed separately, so those already granted stay if a later call fails. A
    // DbError is not caught here and leaves RunUpdatePass().
    auto run = [this](const RightCall& call) {
        db::TransactionGuard guard(m_write);
        // The descriptions are UTF-8 in the source and are converted to code page 1251 for the
        // database.
        db::Statement(m_write, "execute procedure UPDATER$SP_UPDATE_SECURITY(?,?,?,?)")
            .bind(std::string_view(call.name), call.kind, call.number, cnst::utf8ToCp1251(call.description))
            .execute();
        guard.commit();
    };
    // The rights follow exactly the block named here: 1025 leads to six calls, 1027 to one and any
    // other key to none.
    if (blockKey == "1025")
        std::for_each(std::begin(kRightsAfter1025), std::end(kRightsAfter1025), run);
    else if (blockKey == "1027")
        std::for_each(std::begin(kRightsAfter1027), std::end(kRightsAfter1027), run);
}

StartupUpdateResult SchemaUpdater::RunStartupPasses() {
    StartupUpdateResult result;
    // A missing file is no failure here: no pass runs, the result counts as finished and the
    // caller's version check decides.
    result.updateFileFound = std::filesystem::exists(m_programDir / kUpdateFileName);
    if (result.updateFileFound) {
        int passes = 0;
        // With three blocks waiting, the passes return 1, 1, 1 and 0: four passes, of which
        // passesApplied counts three.
        do {
            result.lastPassResult = RunUpdatePass();
            ++passes;
            if (result.lastPassResult == 1)
                ++result.passesApplied;
        } while (result.lastPassResult == 1 && passes < kMaxPasses);
        // A last pass that still returned 1 at the limit does not show that the file is used up,
        // so finished stays false just as after a failure.
        if (result.lastPassResult == -1 || (result.lastPassResult == 1 && passes >= kMaxPasses)) {
            result.version = DatabaseVersionText();
            return result;
        }
        // The user is told once, after all passes, and not at all when the database was already up
        // to date.
        if (result.passesApplied > 0 && !m_host.runningAsService())
            m_host.showBox(BoxKind::Information, m_host.text("RSSuccessfullyUpdateDatabase",
                                                             "Обновление базы данных программы произведено "
                                                             "успешно."));
    }
    result.finished = true;
    // Read after the passes, so it gives the version reached and not the one at the start.
    result.version = DatabaseVersionText();
    return result;
}

} // namespace ats::collector
