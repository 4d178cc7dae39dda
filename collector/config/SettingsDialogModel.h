#pragma once

// What the settings dialog does, without its widgets: it fills its fields from the values in effect
// and the settings row, stores a newly chosen exchange type at once, resets the date formats to the
// type's defaults ("Default"), and on closing posts the row and writes and applies every ini value.
// The window shows values() and dateFields(), hands the operator's edits back, and after close()
// re-reads what the returned outcome names. The two number grids work through DialNumberLists.

#include "collector/config/CollectorConfig.h"
#include "collector/config/ProgramSettingsRow.h"
#include "shared/db/Transaction.h"

#include <optional>
#include <string>

namespace ats::config {

// The user name the Panasonic KX-TDA / KX-TDE exchanges expect for their call-record output.
inline constexpr std::string_view kPanasonicSmdrUserName = "smdr";

// Types 6, 54 and 64: the three Panasonic KX-TDA / KX-TDE variants that log in with a user name.
bool isPanasonicTdaType(int atsType);

// What the main window takes over after the dialog closed.
struct SettingsDialogOutcome {
    ProgramSettingsRow row;         // read back after posting: exchange type, login requirement
    std::string exchangeStatusText; // cp1251, for the status bar
    bool dateFormatsWritten = false;
};

// A value of the dialog that cannot be taken, found before anything is written.
struct DialogProblem {
    // The field the operator must correct.
    enum class Field {
        MinLengthDialNumber,
        MinDurationCall,
        ReconnectMinutes,
        SmtpPort,
        AtsLogDir,
        AtsLogAddition,
        ScanImportDir,
        TelnetPort,
    };
    Field field;
    std::string key;      // the message's key in the language files (section Messages)
    std::string builtIn;  // the built-in English text (UTF-8); "%s" stands for argument
    std::string argument; // cp1251; a folder, or empty
};

class SettingsDialogModel final {
public:
    // runningAtsType is the exchange type the collector was working with when the dialog opened.
    // read and write are the collector's two transactions.
    SettingsDialogModel(CollectorConfig& config, db::Transaction& read, db::Transaction& write,
                        int runningAtsType);

    // Reads the settings row and fills every field from the values in effect. The date fields show the
    // separator and formats in effect, or the catalogue defaults of the row's type where those are
    // blank; that does not count as an edit. Throws db::DbError.
    void open();

    // The fields the window edits freely.
    DialogSettings& values() noexcept { return m_values; }
    const DialogSettings& values() const noexcept { return m_values; }
    // ATS_NAME and LOGGER_ASK_PASSWORD are edited here; the type only through changeType().
    ProgramSettingsRow& row() noexcept { return m_row; }
    const ProgramSettingsRow& row() const noexcept { return m_row; }

    const DateFormats& dateFields() const noexcept { return m_dateFields; }
    // The operator's edit of the date fields: only such an edit is written on closing.
    void editDateFields(const DateFormats& fields);
    bool dateFieldsEdited() const noexcept { return m_dateFieldsEdited; }

    // A type chosen in the list: its catalogue defaults go into the date fields, the row is posted at
    // once, and when the stored type now differs from the running one "Default" runs.
    // Throws std::invalid_argument for a key outside the catalogue, db::DbError when posting fails.
    void changeType(int atsType);

    // "Default": the catalogue defaults into the date fields, the three date keys removed from the ini
    // and blanked in effect, the fields marked unedited; for the Panasonic KX-TDA / KX-TDE types empty
    // Telnet login fields get "smdr" and the exchange's factory password.
    void applyDefault();

    // The first value that cannot be taken: a number out of its range, or a folder (of the ats log,
    // of the additional log file, the import folder) that was changed to one that does not exist. A
    // folder left as it was shown is not checked again, so an installation whose folder is missing
    // can still be set up.
    std::optional<DialogProblem> check() const;

    // However the dialog is closed: first refuses (std::invalid_argument, nothing written) what
    // check() finds; then writes and applies every ini value (the date keys only when the
    // operator edited a date field), then posts the row and reads it back. The ini comes first, so a
    // database failure (db::DbError) does not lose it. Problems of the ini file go to the config's
    // problems().
    SettingsDialogOutcome close();

private:
    void fillCatalogueDates(int atsType);

    CollectorConfig& m_config;
    db::Transaction& m_read;
    db::Transaction& m_write;
    int m_runningAtsType;
    DialogSettings m_values;
    DialogSettings m_shown; // as open() filled them
    ProgramSettingsRow m_row;
    DateFormats m_dateFields;
    bool m_dateFieldsEdited = false;
};

} // namespace ats::config
