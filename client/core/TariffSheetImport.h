#pragma once

#include "client/core/WorkbookReader.h"

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace ats::client {

// The columns of a directions workbook chosen in the import dialog (0-based; -1: none chosen).
struct TariffColumns {
    int code = -1;      // "Номер:"
    int name = -1;      // "Город / Страна:"
    int plan = -1;      // "Тарифный план:"
    int attribute = -1; // "Признак звонка:" (may stay unchosen)

    // The three required columns are chosen.
    bool complete() const noexcept { return code >= 0 && name >= 0 && plan >= 0; }
};

// The texts of row 1, one per used column: the choices of the dialog's lists.
QStringList sheetHeaders(const WorkbookSheet& sheet);

// The parameters of SP_IMPORT_TARIFF for rows 2 to the last used row: the number trimmed and cut to
// 20, the name to 60, the plan to 50, MOBIL_PHONE "0", COLOR_FONT "16711680" (blue),
// COLOR_BACKGROUND "0", NAME2 cut to 60 when its column was chosen, else NULL. Rows without any value
// in the chosen columns are passed over. Throws ReferenceFileError naming the row when a row has
// no number.
std::vector<std::vector<std::optional<std::string>>>
tariffSheetParameters(const WorkbookSheet& sheet, const TariffColumns& columns, const std::string& source);

} // namespace ats::client
