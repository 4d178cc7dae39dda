/*
 * Holds the two ends of a grid's export: the column list taken from the grid beforehand, and the
 * handling of the result afterwards.
 */
#include "client/windows/WorkbookExportOutcome.h"

#include "client/core/DataModule.h"

#include <QFile>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace ats::client {

QString finishWorkbookExport(DataModule& dataModule, const std::filesystem::path& path,
                             const GridXlsxExport::Result& result,
                             const std::function<bool(const QString& path)>& openWorkbook) {
    const QString file = QFile::decodeName(path.c_str());
    if (!result.ok) {
        // Removed before the message is shown, so no partial workbook lies there while the box is
        // open.
        QFile::remove(file);
        dataModule.showMessage(errors::MessageKind::Error,
                               QStringLiteral("Экспорт в %1 не выполнен: %2").arg(file, result.error));
        return {};
    }
    if (!openWorkbook(file))
        dataModule.showMessage(errors::MessageKind::Warning, dataModule.message(msg::RSExcelNotFound));
    return file;
}

std::vector<XlsxColumn>
visibleXlsxColumns(const QTableView& grid,
                   const std::function<void(int modelColumn, XlsxColumn& column)>& describe) {
    std::vector<XlsxColumn> columns;
    const QHeaderView* header = grid.horizontalHeader();
    // At least 1, as it is the divisor below.
    const int charWidth = std::max(1, grid.fontMetrics().averageCharWidth());
    for (int visual = 0; visual < header->count(); ++visual) {
        // Columns the user has dragged differ in visual and logical position; the logical one is
        // the model column.
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        XlsxColumn column;
        column.modelColumn = logical;
        // Whole characters plus one to spare: 100 pixels at 7 per character give 14 + 1 = 15.
        column.width = header->sectionSize(logical) / charWidth + 1;
        describe(logical, column);
        columns.push_back(column);
    }
    return columns;
}

} // namespace ats::client
