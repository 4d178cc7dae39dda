/*
 * Backs the settings dialog: open() copies the configuration's values, the settings row and the
 * date fields into members, the window edits those copies, and close() checks them before storing
 * anything. A change of exchange type is the exception, because changeType() posts the row
 * immediately instead of waiting for close(). A second copy of the values, taken when the dialog
 * opens, lets check() tell a folder the operator changed from one left alone. A flag on the date
 * fields separates the operator's own edits from catalogue defaults, and only edits reach the ini.
 * open() has to run first, since the other steps work on what it loads.
 */
#include "collector/config/SettingsDialogModel.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

namespace ats::config {

namespace {

constexpr std::array<int, 3> kPanasonicTdaTypes{6, 54, 64};

} // namespace

bool isPanasonicTdaType(int atsType) {
    return std::find(kPanasonicTdaTypes.begin(), kPanasonicTdaTypes.end(), atsType) !=
           kPanasonicTdaTypes.end();
}

SettingsDialogModel::SettingsDialogModel(CollectorConfig& config, db::Transaction& read,
                                         db::Transaction& write, int runningAtsType)
    : m_config(config), m_read(read), m_write(write), m_runningAtsType(runningAtsType) {}

void SettingsDialogModel::open() {
    // Read first because it can throw: the values and date fields are then still untouched.
    m_row = readProgramSettingsRow(m_read);
    m_values = m_config.dialogSettings();
    m_shown = m_values;

    const formats::ParserSettings& parser = m_config.settings().parser;
    m_dateFields = {parser.DateSeparatorInLog, parser.DateFormatInLog, parser.TimeFormatInLog};
    // A stored type outside the catalogue has no defaults to offer, so blank date fields simply
    // stay blank.
    if (cnst::isValidExchangeType(m_row.ATS_TYPE)) {
        const cnst::ExchangeType& type = cnst::exchangeType(m_row.ATS_TYPE);
        // Each field falls back by itself: with a separator of "." in effect and a blank date
        // format, the "." stays and only the format comes from the type.
        if (m_dateFields.DateSeparatorInLog.empty())
            m_dateFields.DateSeparatorInLog = type.dateSeparator;
        if (m_dateFields.DateFormatInLog.empty())
            m_dateFields.DateFormatInLog = type.dateFormat;
        if (m_dateFields.TimeFormatInLog.empty())
            m_dateFields.TimeFormatInLog = type.timeFormat;
    }
    m_dateFieldsEdited = false;
}

void SettingsDialogModel::editDateFields(const DateFormats& fields) {
    m_dateFields = fields;
    m_dateFieldsEdited = true;
}

// Expects a type already checked against the catalogue, and leaves the edited flag alone so that
// each caller decides what becomes of it.
void SettingsDialogModel::fillCatalogueDates(int atsType) {
    const cnst::ExchangeType& type = cnst::exchangeType(atsType);
    m_dateFields = {type.dateSeparator, type.dateFormat, type.timeFormat};
}

void SettingsDialogModel::changeType(int atsType) {
    // Refused before any member changes, so a bad key leaves the row and the date fields as they
    // were.
    if (!cnst::isValidExchangeType(atsType))
        throw std::invalid_argument("exchange type " + std::to_string(atsType) + " is not in the catalogue");
    m_row.ATS_TYPE = atsType;
    fillCatalogueDates(atsType);
    // Posted before applyDefault(), so when the database refuses the row the date keys in the ini
    // are not removed.
    writeProgramSettingsRow(m_write, m_row);
    // The comparison is with the type running when the dialog opened, not with the last one
    // chosen. With 6 running, choosing 54 applies the defaults, while choosing 6 only fills the
    // date fields and posts the row.
    if (m_row.ATS_TYPE != m_runningAtsType)
        applyDefault();
}

void SettingsDialogModel::applyDefault() {
    if (cnst::isValidExchangeType(m_row.ATS_TYPE))
        fillCatalogueDates(m_row.ATS_TYPE);
    m_config.resetDateFormats();
    // With the flag cleared, close() skips writeDateFormats(), so the removed keys are not written
    // back unless the operator edits a date field afterwards.
    m_dateFieldsEdited = false;
    if (isPanasonicTdaType(m_row.ATS_TYPE)) {
        // A login the operator has already entered is kept; the defaults go into the dialog's
        // values and reach the configuration only through close().
        if (m_values.UserName.empty())
            m_values.UserName = std::string(kPanasonicSmdrUserName);
        if (m_values.Password.empty())
            m_values.Password = m_config.factoryDefaults().telnetPassword;
    }
}

std::optional<DialogProblem> SettingsDialogModel::check() const {
    using Field = DialogProblem::Field;
    const DialogSettings& v = m_values;
    struct Range {
        Field field;
        int value;
        int minimum;
        int maximum;
        const char* key;
        const char* builtIn;
    };
    const Range ranges[] = {
        {Field::MinLengthDialNumber, v.psMinLengthDialNumber, 0, kMaxDialNumberLength,
         "RSBadMinLengthDialNumber",
         "The minimal length of a phone number must be a whole number from 0 to 40."},
        {Field::MinDurationCall, v.psMinDurationCall, 0, kMaxCallSeconds, "RSBadMinDurationCall",
         "The minimal duration of a call must be a whole number of seconds from 0 to 86399."},
        {Field::ReconnectMinutes, v.psReconnectToATSWhenDataAbsent, 0, kMaxDataAbsentMinutes,
         "RSBadReconnectMinutes",
         "The minutes without data before a reconnect must be a whole number from 0 to 35791 (0 switches "
         "the reconnect off)."},
        {Field::SmtpPort, v.psSMTPPort, 1, 65535, "RSBadSmtpPort",
         "The SMTP port must be a number from 1 to 65535."},
        {Field::TelnetPort, v.Port, 1, 65535, "RSBadTelnetPort",
         "The Telnet port must be a number from 1 to 65535."},
    };
    // Both bounds are allowed, so a port of 65535 passes while 0 and 65536 are refused. The
    // table's order decides which of several bad numbers is reported, and numbers come before
    // folders.
    for (const Range& range : ranges) {
        if (range.value < range.minimum || range.value > range.maximum)
            return DialogProblem{range.field, range.key, range.builtIn, {}};
    }

    namespace fs = std::filesystem;
    // The folders are looked for by their file-system names, as the collector opens its files.
    const auto isFolder = [](const fs::path& folder) {
        // The overload with an error code returns false for a missing or unreachable path instead
        // of throwing out of check().
        std::error_code error;
        return fs::is_directory(folder, error);
    };
    // Both sides are trimmed, so blanks added around an unchanged folder do not trigger a new
    // check.
    const auto changed = [](const std::string& now, const std::string& shown) {
        return cnst::trimmed(now) != cnst::trimmed(shown);
    };
    const std::string logDir = cnst::trimmed(v.psWrite_ATS_Log_Dir);
    // An empty folder passes without a look at the disk, here and for the two paths below.
    if (!logDir.empty() && changed(logDir, m_shown.psWrite_ATS_Log_Dir) &&
        !isFolder(cnst::fileSystemPath(logDir)))
        return DialogProblem{Field::AtsLogDir, "RSAtsLogFolderNotFound",
                             "The folder for ats.log does not exist:\n\r%s", logDir};
    const std::string addition = cnst::trimmed(v.psWrite_ATS_Log_Addition);
    if (!addition.empty() && changed(addition, m_shown.psWrite_ATS_Log_Addition)) {
        // A relative name is a file of the program folder, as the logs take it.
        const fs::path file = m_config.programDir() / cnst::fileSystemPath(addition);
        // Joining an absolute path to the program folder yields the absolute path alone, so both
        // forms go through the same test. "extra.log" is looked for beside the program, while
        // "extra/" has no file name and is refused.
        if (file.filename().empty() || (file.has_parent_path() && !isFolder(file.parent_path())))
            return DialogProblem{Field::AtsLogAddition, "RSAdditionalLogFolderNotFound",
                                 "The additional log file must be a file in a folder that exists:\n\r%s",
                                 addition};
    }
    const std::string importDir = cnst::trimmed(v.psScanImportDir);
    if (!importDir.empty() && changed(importDir, m_shown.psScanImportDir) &&
        !isFolder(cnst::fileSystemPath(importDir)))
        return DialogProblem{Field::ScanImportDir, "RSImportFolderNotFound",
                             "The import folder does not exist:\n\r%s", importDir};
    return std::nullopt;
}

SettingsDialogOutcome SettingsDialogModel::close() {
    if (const std::optional<DialogProblem> problem = check()) {
        std::string text = problem->builtIn;
        // The argument is code page 1251 and the message UTF-8, so it is converted before it is
        // inserted. Range messages have no "%s" and stay as they are.
        if (const std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, cnst::cp1251ToUtf8(problem->argument));
        throw std::invalid_argument(text);
    }
    SettingsDialogOutcome outcome;
    m_config.applyDialogSettings(m_values);
    if (m_dateFieldsEdited) {
        m_config.writeDateFormats(m_dateFields);
        outcome.dateFormatsWritten = true;
    }
    writeProgramSettingsRow(m_write, m_row);
    // The outcome carries the row as the database returns it, not the dialog's own copy, and the
    // status text is built from that.
    outcome.row = readProgramSettingsRow(m_read);
    outcome.exchangeStatusText = exchangeStatusText(outcome.row);
    return outcome;
}

} // namespace ats::config
