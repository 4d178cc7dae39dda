/*
 * Reads and writes the single settings row and builds the status text from it. NULL columns are
 * replaced by plain defaults on reading, so users of the struct need no NULL checks.
 */
#include "collector/config/ProgramSettingsRow.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"
#include "shared/db/Statement.h"

#include <optional>
#include <stdexcept>

namespace ats::config {

ProgramSettingsRow readProgramSettingsRow(db::Transaction& transaction) {
    db::Statement select(transaction, "select id_program_settings, ats_type, ats_name, logger_ask_password "
                                      "from updater$program_settings");
    db::ResultSet rows = select.open();
    // Only the first row is used; an empty table is an error, not a set of defaults.
    if (!rows.next())
        throw std::runtime_error("the table UPDATER$PROGRAM_SETTINGS holds no row of settings");
    const db::Row& row = rows.row();
    ProgramSettingsRow settings;
    settings.ID_PROGRAM_SETTINGS = row.asInt("ID_PROGRAM_SETTINGS");
    settings.ATS_TYPE = row.isNull("ATS_TYPE") ? 0 : row.asInt("ATS_TYPE");
    settings.ATS_NAME = row.isNull("ATS_NAME") ? std::string() : row.asString("ATS_NAME");
    // The NULL test comes first, so asBool runs only on a real value and NULL means no password
    // question.
    settings.LOGGER_ASK_PASSWORD = !row.isNull("LOGGER_ASK_PASSWORD") && row.asBool("LOGGER_ASK_PASSWORD");
    return settings;
}

void writeProgramSettingsRow(db::Transaction& write, const ProgramSettingsRow& row) {
    db::TransactionGuard guard(write);
    db::Statement update(write, "update updater$program_settings set ats_type = ?, ats_name = ?, "
                                "logger_ask_password = ? where id_program_settings = ?");
    // A name of three spaces becomes NULL, but a name with visible characters is stored untrimmed.
    const std::optional<std::string> name =
        cnst::isBlank(row.ATS_NAME) ? std::nullopt : std::optional<std::string>(row.ATS_NAME);
    update.bind(row.ATS_TYPE, name, row.LOGGER_ASK_PASSWORD ? 1 : 0, row.ID_PROGRAM_SETTINGS);
    update.execute();
    guard.commit();
}

std::string exchangeStatusText(const ProgramSettingsRow& row) {
    // The catalogue name is converted to cp1251 before joining, because ATS_NAME is already in
    // that code page and one string can't mix encodings. An unknown type 99 named "Office" gives
    // "ATS type 99 - Office".
    std::string text = cnst::isValidExchangeType(row.ATS_TYPE)
                           ? cnst::utf8ToCp1251(cnst::exchangeType(row.ATS_TYPE).name)
                           : "ATS type " + std::to_string(row.ATS_TYPE);
    if (!cnst::isBlank(row.ATS_NAME))
        text += " - " + row.ATS_NAME;
    return text;
}

} // namespace ats::config
