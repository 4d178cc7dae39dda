#pragma once

#include "client/core/GridXlsxExport.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QTableView;

namespace ats::client {

class DataModule;

// After a grid's workbook was written: a failed one is removed and its reason shown; a written one
// is opened with the given opener (the desktop's spreadsheet program), with a warning when none
// opens it. Returns the written file, or an empty text when the export failed.
QString finishWorkbookExport(DataModule& dataModule, const std::filesystem::path& path,
                             const GridXlsxExport::Result& result,
                             const std::function<bool(const QString& path)>& openWorkbook);

// The grid's visible columns in the grid's order, each with its model column and its width in
// characters as shown (not yet limited); describe fills in the title and the cell kind.
std::vector<XlsxColumn>
visibleXlsxColumns(const QTableView& grid,
                   const std::function<void(int modelColumn, XlsxColumn& column)>& describe);

} // namespace ats::client
