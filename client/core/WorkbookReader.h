#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

namespace ats::client {

// The workbook cannot be read: what and why, in English.
class WorkbookError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The used range of one worksheet as texts: rows and columns from the first cell (A1) to the last
// row and the last column that hold a value. Numbers are written plainly ("375", "0.5").
struct WorkbookSheet {
    int rows = 0;
    int columns = 0;
    std::vector<std::vector<QString>> cells; // [row][column], 0-based; short rows are filled out

    QString cell(int row, int column) const;
};

// No workbook has more rows or columns than this (a crafted file cannot fill the memory).
inline constexpr int kWorkbookMaxRows = 1'048'576;
inline constexpr int kWorkbookMaxColumns = 1024;

// Reads the active worksheet of a workbook: Excel 97-2003 (.xls, through FreeXL), Office Open XML
// (.xlsx) or OpenDocument (.ods); the kind is told by the file's content. Throws WorkbookError
// for anything else, a damaged or a password-protected file.
WorkbookSheet readActiveSheet(const QString& path);

} // namespace ats::client
