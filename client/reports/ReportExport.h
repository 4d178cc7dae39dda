#pragma once

// Writes a prepared report to a file in one of the export formats. Page-shaped formats (PDF, JPG,
// HTML, RTF, ODT, TXT) keep the pages; table-shaped ones (XLS, XML, CSV, ODS) turn every band
// into one row of cells, the cells ordered by their position across the page.

#include "client/reports/ReportEngine.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace ats::reports {

enum class ExportFormat { HTML, XLS, XML, RTF, JPG, PDF, TXT, CSV, ODS, ODT };

// The format of a name as the command line gives it ("PDF", "XLS", ... in any case); nullopt for
// an unknown one.
std::optional<ExportFormat> exportFormatByName(const QString& name);
QString exportFormatName(ExportFormat format);
// The file name an export of this format gets ("export.PDF"; the workbook is "export.XLSX").
QString exportFileName(ExportFormat format);
// A filter for file dialogs ("PDF (*.pdf)").
QString exportFileFilter(ExportFormat format);
std::vector<ExportFormat> allExportFormats();

struct ExportOptions {
    // Text and CSV in code page 1251 (false: UTF-8).
    bool textInCp1251 = true;
    int imageDpi = 150;
    // Called after every page with (done, total); returns false to stop.
    std::function<bool(int, int)> progress;
};

class ExportError final : public std::runtime_error {
public:
    explicit ExportError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// Writes the report to path (for JPG the first page; further pages go beside it as name_2.ext,
// name_3.ext, ...). Returns the files written. Throws ExportError naming the file and the reason.
QStringList exportReport(const PreparedReport& report, ExportFormat format, const QString& path,
                         const ExportOptions& options = {});

// The report as one row of cell texts per band (page headers and footers and the repeated column
// headers left out), with the page on which each row stands.
struct TableRow {
    const Band* band = nullptr;
    std::vector<QString> cells;         // by column
    std::vector<const TextItem*> items; // the item behind each cell (or null)
    std::uint64_t numeric = 0;          // bit per column: a number alone
    int page = 0;
};
std::vector<TableRow> tableRows(const PreparedReport& report);

} // namespace ats::reports
