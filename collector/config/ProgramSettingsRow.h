#pragma once

// The one row of UPDATER$PROGRAM_SETTINGS as the collector uses it: what the accounting client must
// know as well (the exchange type and the installation's name for it) and whether the collector asks
// for a login.

#include "shared/db/Transaction.h"

#include <string>

namespace ats::config {

struct ProgramSettingsRow {
    int ID_PROGRAM_SETTINGS = 1;
    int ATS_TYPE = 0;     // a NULL reads as 0
    std::string ATS_NAME; // cp1251; empty when NULL
    bool LOGGER_ASK_PASSWORD = false;
};

// Reads the row in the given transaction. Throws db::DbError for a database failure and
// std::runtime_error when the table holds no row.
ProgramSettingsRow readProgramSettingsRow(db::Transaction& transaction);

// Updates the row by ID_PROGRAM_SETTINGS in the write transaction and commits at once. An ATS_NAME of
// nothing but blanks is stored as NULL. Throws db::DbError (the transaction is rolled back).
void writeProgramSettingsRow(db::Transaction& write, const ProgramSettingsRow& row);

// The exchange as the status bar shows it (cp1251): the catalogue name of the type, followed by
// " - " and ATS_NAME when that is set. A type outside the catalogue shows as its number.
std::string exchangeStatusText(const ProgramSettingsRow& row);

} // namespace ats::config
