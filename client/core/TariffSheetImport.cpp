/*
 * Turns a directions sheet that was read from a workbook into parameter rows for the import. The
 * header texts of row 0 let the user choose columns; that choice comes back as column indexes, and
 * the data rows from 1 on are then trimmed, cut and converted to CP1251. A number missing in a
 * filled row ends the whole conversion, so no partial list is returned.
 */
#include "client/core/TariffSheetImport.h"

#include "client/core/ReferenceTransfer.h"
#include "shared/cnst/Codepage.h"

namespace ats::client {

namespace {

// Trims before cutting, so leading blanks use up none of the width, which counts characters and
// not bytes.
std::string cut(const QString& text, qsizetype width) {
    return cnst::toCp1251(text.trimmed().left(width));
}

} // namespace

QStringList sheetHeaders(const WorkbookSheet& sheet) {
    QStringList headers;
    for (int column = 0; column < sheet.columns; ++column)
        headers.push_back(sheet.cell(0, column));
    return headers;
}

std::vector<std::vector<std::optional<std::string>>>
tariffSheetParameters(const WorkbookSheet& sheet, const TariffColumns& columns, const std::string& source) {
    std::vector<std::vector<std::optional<std::string>>> all;
    // Without the required columns the result is an empty list, not an error.
    if (!columns.complete())
        return all;
    for (int row = 1; row < sheet.rows; ++row) {
        const QString code = sheet.cell(row, columns.code).trimmed();
        const QString name = sheet.cell(row, columns.name);
        const QString plan = sheet.cell(row, columns.plan);
        const QString attribute = columns.attribute >= 0 ? sheet.cell(row, columns.attribute) : QString();
        if (code.isEmpty() && name.trimmed().isEmpty() && plan.trimmed().isEmpty() &&
            attribute.trimmed().isEmpty())
            continue;
        // The message counts rows as the user sees them: index 4 is reported as row 5.
        if (code.isEmpty())
            throw ReferenceFileError(source + ", row " + std::to_string(row + 1) + ": the number is empty",
                                     row + 1);
        std::vector<std::optional<std::string>> values{cut(code, 20), cut(name, 60), cut(plan, 50),
                                                       "0",           "16711680",    "0"};
        // The seventh value is present in either case, so each row has the same number of
        // parameters.
        if (columns.attribute >= 0)
            values.emplace_back(cut(attribute, 60));
        else
            values.emplace_back(std::nullopt);
        all.push_back(std::move(values));
    }
    return all;
}

} // namespace ats::client
