#include "collector/intake/Intake.h"

#include "collector/formats/AtsLineParser.h"
#include "collector/intake/ImportLineReader.h"
#include "collector/intake/IntakeLink.h"
#include "collector/intake/IntakeStore.h"
#include "collector/logs/TextLogs.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"
#include "shared/db/DbError.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ats::intake {

namespace {

namespace fs = std::filesystem;

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kLf = 0x0A;
constexpr char kCr = 0x0D;
constexpr char kDc1 = 0x11;
constexpr char kDc3 = 0x13;

// Nec Neax 7400 / Nec Neax 2000 IPS (BUILT-IN SMDR): STX/ETX framing and "0!" record starts.
constexpr int kTypeNecNeax = 30;
// LG LDK-100 / LDK-300 / Aria-Socho, whose rejected lines get a second reading as LG LDK-300 PSU.
constexpr int kTypeLgLdk = 8;
constexpr int kTypeLgLdk300Psu = 33;

bool isOneOf(int type, std::initializer_list<int> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Samsung DCS Compact II / DCS (v1.3) and Samsung DCS / iDCS-500 end their live lines with NUL.
bool endsLinesWithNul(int type) {
    return isOneOf(type, {11, 24});
}

// Samsung NX and Samsung DCS / iDCS-500: a chosen file is stored call by call.
bool importsCallByCall(int type) {
    return isOneOf(type, {10, 24});
}

bool containsUpper(std::string_view text, std::string_view what) {
    return cnst::contains(cnst::upperAscii(text), what);
}

// Lines of the exchange types that print code page 866 are converted to 1251 when they arrive, and
// the ats log keeps them converted. An import cannot know whether a file is the exchange's own output
// (866) or an ats log (1251), so it looks at each line: code page 866 has only box-drawing characters
// and symbols at 0xB0-0xDF and 0xF2-0xFF, which no call record holds, while 1251 keeps its capital
// letters and the second half of its small letters there. A line with such a byte is 1251 already
// and must not be converted a second time.
bool isAlreadyCp1251(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0xB0 && byte <= 0xDF) || byte >= 0xF2;
    });
}

void nulToBlank(std::string& line) {
    std::replace(line.begin(), line.end(), '\0', ' ');
}

} // namespace

fs::path importFolder(std::string_view psScanImportDir, const fs::path& programDir) {
    std::string folder = cnst::trimmed(psScanImportDir);
    if (folder.empty())
        return programDir / "ImportLog";
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return cnst::fileSystemPath(folder);
}

// How one import treats its lines: the menu command and the folder scan differ.
struct Intake::ImportRules {
    bool ownTransaction = true; // the whole file in one transaction (else every call is committed)
    // The scan: the file as it was seen before reading; a file that differs before the commit is
    // still being written, and its import is rolled back.
    std::optional<FileLook> unchangedFrom;
    bool cp866 = false;      // lines come in code page 866
    bool nulToBlank = false; // NULs become blanks
    bool retryAs33 = false;  // a rejected LG LDK-100 line is read again as LG LDK-300 PSU
    bool moveFocus = false;  // the focus follows the line through the panes
};

Intake::Intake(IntakeStore& store, logs::TextLogs& logs, QObject* parent)
    : Intake(store, logs, formats::systemToday, parent) {}

Intake::Intake(IntakeStore& store, logs::TextLogs& logs, IntakeClock clock, QObject* parent)
    : QObject(parent), m_logs(logs), m_store(store),
      m_parser(std::make_unique<formats::AtsLineParser>(m_store, std::move(clock))),
      m_memLogAll(QStringLiteral("memLogAll")), m_memLogSuc(QStringLiteral("memLogSuc")),
      m_memLogFail(QStringLiteral("memLogFail")) {
    for (LinePane* pane : {&m_memLogAll, &m_memLogSuc, &m_memLogFail})
        connect(pane, &LinePane::changed, this, &Intake::onPaneChanged);
}

Intake::~Intake() = default;

formats::ParserSettings& Intake::parserSettings() {
    return m_parser->settings();
}

fs::path Intake::scanFolder() const {
    return importFolder(m_scanImportDir, fs::path(m_logs.programDir()));
}

void Intake::ReceiveChunk(std::string_view chunk) {
    m_logs.WriteRawCapture(chunk);

    // The repairs overwrite characters of the chunk in place; the look-ahead sees this chunk only.
    std::string text(chunk);
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
        char& c = text[i];
        if (m_atsType == kTypeNecNeax) {
            if (c == kStx)
                c = ' ';
            if (c == kEtx)
                c = kCr;
            if (i + 2 < length && text[i + 1] == '0' && text[i + 2] == '!')
                c = kCr;
            else if (i == 0 && c == '0' && length > 1 && text[1] == '!')
                handleCharacter(kCr); // a chunk that opens a record finishes the pending line first
        }
        if (endsLinesWithNul(m_atsType) && c == '\0')
            c = kCr;
        handleCharacter(c);
    }
}

void Intake::handleCharacter(char c) {
    if (c == kLf || c == kDc1 || c == kDc3)
        return;
    if (c == kCr) {
        if (m_skippingRestOfLine)
            m_skippingRestOfLine = false;
        else
            FinishLine();
        return;
    }
    if (m_skippingRestOfLine)
        return;
    if (m_lineBuffer.size() == kMaxLineLength) {
        fileCutLine();
        return;
    }
    m_lineBuffer.push_back(c);
}

void Intake::fileCutLine() {
    std::string line;
    line.swap(m_lineBuffer);
    m_skippingRestOfLine = true;
    m_memLogAll.add(line);
    m_logs.WriteAtsLog(line);
    const std::string noted = std::string(CutLineNote) + line;
    m_memLogFail.add(noted);
    m_logs.WriteBadLog(noted);
}

void Intake::FinishLine() {
    // The buffer is empty again whatever becomes of the line, so a failed line never joins the next.
    std::string line;
    line.swap(m_lineBuffer);

    if (m_link != nullptr && containsUpper(line, "ENTER PASSWORD"))
        m_link->answerPassword();
    if (isOneOf(m_atsType, {0, 5, 7, 15, 32}))
        line = cnst::cp866ToCp1251(line);
    if (isOneOf(m_atsType, {13, 25}))
        nulToBlank(line);

    m_memLogAll.add(line);
    // A failing log is reported by the logs themselves; the line goes on to the parser all the same.
    const bool inAtsLog = m_logs.WriteAtsLog(line);

    bool taken = false;
    try {
        taken = parse(line, false, m_atsType, false);
        if (!taken && m_atsType == kTypeLgLdk)
            taken = parse(line, false, kTypeLgLdk300Psu, false);
    } catch (const db::DbError& error) {
        taken = false;
        reportDatabaseError(error);
    }

    if (taken) {
        m_memLogSuc.add(line);
    } else {
        m_memLogFail.add(line);
        const bool inBadLog = m_logs.WriteBadLog(line) && m_logs.settings().psWrite_ATS_bad_Log;
        // Neither stored nor in a file it could be imported from again: keep it in the service log.
        if (!inAtsLog && !inBadLog && !cnst::isBlank(line))
            m_logs.WriteServiceLog("Line neither stored nor written to the ats log: " + line);
    }
    if (m_link != nullptr)
        m_link->restartDataAbsenceTimer();
}

bool Intake::parse(const std::string& line, bool fromFile, int atsType, bool intoFileTransaction,
                   std::string* reason) {
    struct TargetScope {
        IntakeStore& store;
        ~TargetScope() { store.setTarget(IntakeStore::Target::Live); }
    } scope{m_store};
    m_store.setTarget(intoFileTransaction ? IntakeStore::Target::File : IntakeStore::Target::Live);
    formats::ParseResult result = m_parser->ParseAtsLine(line, fromFile, atsType);
    if (reason != nullptr)
        *reason = std::move(result.reason);
    return result.taken();
}

void Intake::onPaneChanged() {
    if (m_link != nullptr && containsUpper(m_memLogAll.lastLine(), "PRESS ENTER"))
        m_link->answerPressEnter();
}

void Intake::requestAbort() {
    if (m_importInProgress)
        m_abortRequested = true;
}

void Intake::requestStop() {
    m_stopRequested = true;
    requestAbort();
}

ImportResult Intake::ImportLogFile(const fs::path& fileName) {
    const int type = m_atsType;
    ImportRules rules;
    rules.ownTransaction = !importsCallByCall(type);
    rules.cp866 = isOneOf(type, {0, 5, 7, 15, 32});
    rules.nulToBlank = isOneOf(type, {13, 25});
    rules.retryAs33 = true;
    rules.moveFocus = true;
    return runImport(fileName, rules);
}

std::vector<ImportResult> Intake::ScanImportDirectory() {
    std::vector<ImportResult> results;
    if (m_importInProgress)
        return results;

    const fs::path folder = scanFolder();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return results;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Plain files only: a link could lead the import (and the deletion after it) out of the folder.
        const fs::file_status status = it->symlink_status(error);
        if (error || !fs::is_regular_file(status))
            continue;
        if (cnst::lowerAscii(it->path().extension().string()) == ".log")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    const int type = m_atsType;
    ImportRules rules;
    rules.ownTransaction = true;
    rules.cp866 = isOneOf(type, {5, 7, 15, 32});
    rules.nulToBlank = type == 13;
    std::map<fs::path, FileLook> looks;
    for (const fs::path& file : files) {
        if (m_stopRequested)
            break;
        const std::optional<FileLook> look = lookAt(file);
        if (!look)
            continue; // gone meanwhile
        // An unchanged file keeps the time it was first seen so.
        const auto previous = m_scanLooks.find(file);
        looks[file] = previous != m_scanLooks.end() && previous->second == *look ? previous->second : *look;
        if (!settled(file, *look)) {
            ImportResult waiting;
            waiting.file = file;
            waiting.status = ImportResult::Status::Unsettled;
            results.push_back(std::move(waiting));
            continue;
        }
        // A file that could not be deleted after its commit would be imported again at every tick.
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            ImportResult refused;
            refused.file = file;
            refused.status = ImportResult::Status::Failed;
            refused.error =
                "the import folder " + folder.string() +
                " is not writable, so an imported file could not be removed: " + std::strerror(errno);
            reportScanFailure(refused, look);
            results.push_back(std::move(refused));
            continue;
        }
        rules.unchangedFrom = look;
        ImportResult result = runImport(file, rules);
        if (result.status == ImportResult::Status::Done) {
            std::error_code removeError;
            result.deleted = fs::remove(file, removeError);
            if (removeError)
                result.error = "imported, but could not be deleted: " + removeError.message();
        }
        if (result.status == ImportResult::Status::Unsettled)
            looks.erase(file); // changed while it was read: it must settle anew
        reportScanFailure(result, look);
        results.push_back(std::move(result));
    }
    m_scanLooks = std::move(looks);
    return results;
}

std::optional<Intake::FileLook> Intake::lookAt(const fs::path& file) {
    std::error_code error;
    FileLook look;
    look.size = fs::file_size(file, error);
    if (error)
        return std::nullopt;
    look.modified = fs::last_write_time(file, error);
    if (error)
        return std::nullopt;
    look.seen = std::chrono::steady_clock::now();
    return look;
}

bool Intake::settled(const fs::path& file, const FileLook& look) const {
    // Untouched for a while by its own clock...
    if (fs::file_time_type::clock::now() - look.modified >= kImportSettleTime)
        return true;
    // ...or (a clock that runs differently from the file system's) the same as a while ago.
    const auto previous = m_scanLooks.find(file);
    return previous != m_scanLooks.end() && previous->second == look &&
           look.seen - previous->second.seen >= kImportSettleTime;
}

void Intake::reportScanFailure(const ImportResult& result, const std::optional<FileLook>& look) {
    const bool failed =
        result.status == ImportResult::Status::Failed ||
        (result.status == ImportResult::Status::Done && !result.deleted && !result.error.empty());
    if (!failed) {
        m_reportedFailures.erase(result.file);
        return;
    }
    const ReportedFailure now{look.value_or(FileLook{}), result.error};
    const auto reported = m_reportedFailures.find(result.file);
    if (reported != m_reportedFailures.end() && reported->second.look == now.look &&
        reported->second.error == now.error)
        return; // told already; it is retried quietly until it or its reason changes
    m_reportedFailures[result.file] = now;
    // The error names files as the file system does (UTF-8), like every other text of a result.
    m_logs.WriteServiceLog("Import folder: the file " + cnst::storedPath(result.file) +
                           " was not imported: " + cnst::utf8ToCp1251(result.error));
}

ImportResult Intake::runImport(const fs::path& file, const ImportRules& rules) {
    ImportResult result;
    result.file = file;
    result.callByCall = !rules.ownTransaction;
    if (m_importInProgress) {
        result.status = ImportResult::Status::Busy;
        return result;
    }
    m_importInProgress = true;
    m_abortRequested = m_stopRequested;
    struct ImportScope {
        Intake& intake;
        ~ImportScope() {
            intake.m_importInProgress = false;
            intake.m_abortRequested = false;
        }
    } scope{*this};

    const int type = m_atsType;
    const bool intoFileTransaction = rules.ownTransaction;
    const auto fail = [&](const std::exception& error) {
        result.status = ImportResult::Status::Failed;
        result.error = error.what();
        if (rules.ownTransaction) {
            const std::string rollbackError = m_store.rollbackFile();
            if (!rollbackError.empty())
                result.error += "\n(rolling the import back failed too: " + rollbackError + ")";
        }
    };
    try {
        ImportLineReader reader(file);
        m_parser->startFile();
        reader.setStopRequest([this] {
            letEventsRun();
            return m_abortRequested;
        });
        if (rules.ownTransaction)
            m_store.beginFile();
        m_importEventsRanAt = std::chrono::steady_clock::now();
        // The pane the last line went to; the window shows it, and the progress, when events run.
        LinePane* lastPane = nullptr;
        const auto tellProgress = [&] {
            if (rules.moveFocus && lastPane != nullptr)
                emit focusRequested(lastPane);
            emit importProgress(static_cast<qint64>(reader.bytesRead()), static_cast<qint64>(reader.size()));
        };
        std::string line;
        while (!m_abortRequested && reader.next(line)) {
            if (reader.lineWasCut()) {
                m_memLogAll.add(line);
                m_memLogFail.add(std::string(CutLineNote) + line);
                ++result.notTaken;
                if (importEventsDue())
                    letEventsRun();
                continue;
            }
            if (rules.cp866 && !isAlreadyCp1251(line))
                line = cnst::cp866ToCp1251(line);
            if (rules.nulToBlank)
                nulToBlank(line);
            m_memLogAll.add(line);

            std::string reason;
            bool taken = parse(line, true, type, intoFileTransaction, &reason);
            if (!taken && rules.retryAs33 && type == kTypeLgLdk)
                taken = parse(line, false, kTypeLgLdk300Psu, intoFileTransaction, &reason);
            if (!taken && result.notTakenLines.size() < ImportResult::kListedNotTaken)
                result.notTakenLines.push_back({reader.lineNumber(), std::move(reason)});

            lastPane = taken ? &m_memLogSuc : &m_memLogFail;
            lastPane->add(line);
            ++(taken ? result.taken : result.notTaken);
            if (importEventsDue()) {
                tellProgress();
                letEventsRun();
            }
        }
        tellProgress(); // where the import ended, whenever events last ran
        reader.close();
        if (m_abortRequested) {
            result.status = ImportResult::Status::Aborted;
            if (rules.ownTransaction) {
                const std::string rollbackError = m_store.rollbackFile();
                if (!rollbackError.empty())
                    result.error = "rolling the aborted import back failed: " + rollbackError;
            }
            emit informationBox(abortedText());
        } else if (rules.unchangedFrom && lookAt(file) != rules.unchangedFrom) {
            // Written to while it was read: what was read is not all of it. Nothing is kept; the
            // file is taken once it has settled.
            result.status = ImportResult::Status::Unsettled;
            if (rules.ownTransaction) {
                const std::string rollbackError = m_store.rollbackFile();
                if (!rollbackError.empty())
                    result.error =
                        "rolling back the import of a file still being written failed: " + rollbackError;
            }
        } else {
            if (rules.ownTransaction)
                m_store.commitFile();
            result.status = ImportResult::Status::Done;
        }
    } catch (const db::DbError& error) {
        fail(error);
        reportDatabaseError(error);
    } catch (const std::runtime_error& error) {
        fail(error);
    }
    return result;
}

bool Intake::importEventsDue() {
    if (m_importEventInterval <= std::chrono::milliseconds::zero())
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_importEventsRanAt < m_importEventInterval)
        return false;
    m_importEventsRanAt = now;
    return true;
}

void Intake::letEventsRun() {
    if (m_processEvents)
        m_processEvents();
    else if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

void Intake::reportDatabaseError(const db::DbError& error) {
    if (m_onDatabaseError)
        m_onDatabaseError(error);
}

QString Intake::abortedText() const {
    if (m_language) {
        if (std::optional<QString> text = m_language(AbortedSection, AbortedKey))
            return *text;
    }
    return QString::fromLatin1(AbortedDefault.data(), static_cast<qsizetype>(AbortedDefault.size()));
}

} // namespace ats::intake
