#pragma once

#include "collector/formats/ParserSettings.h"
#include "collector/intake/ImportLineReader.h"
#include "collector/intake/LinePane.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ats::db {
class DbError;
}

namespace ats::logs {
class TextLogs;
}

// The parser's headers reach <compare>, which the meta-object compiler cannot read: this header
// names them only.
namespace ats::formats {
class AtsLineParser;
struct Date;
} // namespace ats::formats

namespace ats::intake {

class IntakeLink;
class IntakeStore;

// Today's date for the parser (lines that print no year); tests fix it.
using IntakeClock = std::function<formats::Date()>;

// One line of an import file that the parser did not take.
struct NotTakenLine {
    int lineNumber = 0; // in the file, counted from 1 (blank lines count)
    std::string reason; // the parser's reason
};

// What became of one imported file.
struct ImportResult {
    // How many of the lines not taken are listed in notTakenLines (the first ones of the file).
    static constexpr std::size_t kListedNotTaken = 100;

    enum class Status {
        Done,      // read to its end and committed
        Aborted,   // the operator pressed Esc; the file's transaction was rolled back
        Failed,    // a database or file error ended the import; the file's transaction was rolled back
        Busy,      // another import was running: nothing was done
        Unsettled, // the scan found the file still being written: left for a later tick
    };
    Status status = Status::Done;
    std::filesystem::path file;
    int taken = 0;                           // lines the parser took
    int notTaken = 0;                        // lines it did not take
    std::vector<NotTakenLine> notTakenLines; // the first kListedNotTaken of them
    std::string error;                       // Failed: what failed and why (UTF-8)
    bool deleted = false;                    // the scan removed the file after its commit
    bool callByCall = false; // every call was committed on its own (an abort keeps what was stored)
};

// Finds a text of the chosen language file; nullopt when it has none (the built-in text is used).
using IntakeLanguageLookup =
    std::function<std::optional<QString>(std::string_view section, std::string_view key)>;

// The import folder: psScanImportDir trimmed of blanks, or the program folder's "ImportLog" when it
// is empty. Backslashes of a Windows-style value count as folder separators.
std::filesystem::path importFolder(std::string_view psScanImportDir, const std::filesystem::path& programDir);

// The collector's intake, owned by the main object in the desktop program and in daemon mode alike:
// turns live chunks into lines with the per-exchange character repairs, shows every line in the three
// panes, mirrors live lines into the text logs, hands each line to the parser and files it by the
// answer, and runs file imports (one at a time, each file in one transaction) and the import-folder scan.
// Everything runs in one thread; pending events run between the lines of an import (at most every
// kImportEventInterval), so live chunks, timer ticks and Esc are handled while a file is read.
class Intake final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Intake)

public:
    static constexpr std::string_view AbortedSection = "MenuItems";
    static constexpr std::string_view AbortedKey = "OperationAborted";
    static constexpr std::string_view AbortedDefault = "Operation aborted!";
    // In front of a line that was cut at kMaxLineLength, in the bottom pane and the bad-lines log.
    static constexpr std::string_view CutLineNote = "[line longer than 65536 characters, cut] ";

    // store (a CallLogStore on the collector's connection) and logs must outlive the intake.
    Intake(IntakeStore& store, logs::TextLogs& logs, QObject* parent = nullptr);
    Intake(IntakeStore& store, logs::TextLogs& logs, IntakeClock clock, QObject* parent = nullptr);
    ~Intake() override;

    // The configured exchange type (ATS_TYPE of the settings row).
    void setExchangeType(int atsType) { m_atsType = atsType; }
    int exchangeType() const { return m_atsType; }
    // psScanImportDir as configured (see importFolder).
    void setScanImportDir(std::string psScanImportDir) { m_scanImportDir = std::move(psScanImportDir); }
    std::filesystem::path scanFolder() const;

    formats::ParserSettings& parserSettings();
    formats::AtsLineParser& parser() { return *m_parser; }
    IntakeStore& store() { return m_store; }

    // The live link's prompt answers and data-absence timer; none by default (imports, tests).
    void setLink(IntakeLink* link) { m_link = link; }
    // Lets pending events run; by default the Qt event loop of this thread when there is one.
    void setProcessEvents(std::function<void()> processEvents) { m_processEvents = std::move(processEvents); }
    // During an import, pending events run after a line once this long has passed since they last ran
    // (zero: after every line), and the import's progress and pane focus are told then. Letting them
    // run after every line made the window redraw its panes per line: an import through the window
    // took about 50 times as long as one without it.
    static constexpr std::chrono::milliseconds kImportEventInterval{40};
    void setImportEventInterval(std::chrono::milliseconds interval) { m_importEventInterval = interval; }
    // A database error that ended a line or an import, for the collector's database error handler.
    void setDatabaseErrorHandler(std::function<void(const db::DbError&)> handler) {
        m_onDatabaseError = std::move(handler);
    }
    void setLanguageLookup(IntakeLanguageLookup lookup) { m_language = std::move(lookup); }

    // A chunk of characters from the serial port or the Telnet session, as received. A line that
    // grows past kMaxLineLength is cut there: the part goes to the bottom pane and the bad-lines log
    // with CutLineNote in front, is not parsed, and the rest of the line up to its CR is dropped.
    void ReceiveChunk(std::string_view chunk);
    // Empties the line being assembled (a Telnet session opened).
    void resetLineBuffer() {
        m_lineBuffer.clear();
        m_skippingRestOfLine = false;
    }
    const std::string& lineBuffer() const { return m_lineBuffer; }

    // The menu command "Add log-file...": imports the file as typed or picked. The two Samsung types
    // 10 and 24 commit every call on its own (an abort keeps what was stored); every other type takes
    // the whole file in one transaction. Database and file errors end the import and come back in the
    // result (and go to the database error handler); nothing else is closed.
    ImportResult ImportLogFile(const std::filesystem::path& fileName);
    // One tick of the import-folder scan: every "*.log" file of the folder, by name, each in its own
    // transaction, deleted after its commit and kept after an abort or a failure. Only a file that has
    // stopped changing is taken (unchanged for kImportSettleTime, by its modification time or since
    // the previous tick); one that changes while it is read is rolled back and kept for a later tick.
    // A failing file is written to the service log once, and again only when it or its reason
    // changes. An empty or missing folder does nothing; a running import makes the whole tick do
    // nothing.
    std::vector<ImportResult> ScanImportDirectory();

    // Esc: asks the running import to stop; ignored when none runs.
    void requestAbort();
    // The program is ending (a stop signal): the running import is aborted and no further one
    // starts, the folder scan included.
    void requestStop();

    // How long a file of the import folder must stay unchanged before the scan takes it.
    static constexpr std::chrono::seconds kImportSettleTime{3};
    bool importInProgress() const { return m_importInProgress; }
    bool abortRequested() const { return m_abortRequested; }

    LinePane& memLogAll() { return m_memLogAll; }
    LinePane& memLogSuc() { return m_memLogSuc; }
    LinePane& memLogFail() { return m_memLogFail; }

signals:
    // The menu import moves the focus to the pane that received the last line; told before pending
    // events run and at the import's end.
    void focusRequested(ats::intake::LinePane* pane);
    // How far the running import has read its file (bytes of the file's size); told before pending
    // events run and at the import's end.
    void importProgress(qint64 bytesRead, qint64 size);
    // An information box for the operator ("Operation aborted!").
    void informationBox(const QString& text);

private:
    struct ImportRules;
    // What the scan saw of a file: it counts as changed when either differs.
    struct FileLook {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::chrono::steady_clock::time_point seen;
        bool operator==(const FileLook& other) const {
            return size == other.size && modified == other.modified;
        }
    };
    struct ReportedFailure {
        FileLook look;
        std::string error;
    };
    static std::optional<FileLook> lookAt(const std::filesystem::path& file);
    bool settled(const std::filesystem::path& file, const FileLook& look) const;
    void reportScanFailure(const ImportResult& result, const std::optional<FileLook>& look);

    void handleCharacter(char c);
    void FinishLine();
    void fileCutLine();
    ImportResult runImport(const std::filesystem::path& file, const ImportRules& rules);
    // The parser's answer; its reason tells why a line was not taken.
    bool parse(const std::string& line, bool fromFile, int atsType, bool intoFileTransaction,
               std::string* reason = nullptr);
    void onPaneChanged();
    void letEventsRun();
    // True when the import's pending events are due after the line just read (see kImportEventInterval).
    bool importEventsDue();
    void reportDatabaseError(const db::DbError& error);
    QString abortedText() const;

    logs::TextLogs& m_logs;
    IntakeStore& m_store;
    std::unique_ptr<formats::AtsLineParser> m_parser;
    LinePane m_memLogAll;
    LinePane m_memLogSuc;
    LinePane m_memLogFail;
    IntakeLink* m_link = nullptr;
    std::function<void()> m_processEvents;
    std::chrono::milliseconds m_importEventInterval = kImportEventInterval;
    std::chrono::steady_clock::time_point m_importEventsRanAt;
    std::function<void(const db::DbError&)> m_onDatabaseError;
    IntakeLanguageLookup m_language;
    std::string m_lineBuffer;
    std::string m_scanImportDir;
    std::map<std::filesystem::path, FileLook> m_scanLooks;               // of the previous tick
    std::map<std::filesystem::path, ReportedFailure> m_reportedFailures; // told to the service log
    int m_atsType = 0;
    bool m_skippingRestOfLine = false;
    bool m_stopRequested = false;
    bool m_importInProgress = false;
    bool m_abortRequested = false;
};

} // namespace ats::intake
