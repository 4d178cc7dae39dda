#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAbstractItemModel;
class QColor;

namespace ats::client {

// How a column's cells go into the workbook.
enum class XlsxCellKind {
    Text,    // the shown text, in text format ("@")
    Number,  // the raw value (RawValueRole) as a number in the format "0.00"
    Integer, // the raw value as a number in the general format
    Date,    // the raw QDate as a date "dd.mm.yyyy"
    Time,    // the raw QTime as a time "hh:mm:ss"
};

struct XlsxColumn {
    int modelColumn = 0;
    QString title;
    int width = 10; // in characters; 255 at most
    XlsxCellKind kind = XlsxCellKind::Text;
};

// Writes the rows of a grid's model into an .xlsx workbook: one sheet, the titles in bold in the
// first row, one row per model row below, each cell in the font colour the model gives
// (Qt::ForegroundRole). Rows are read in the model's (the grid's) order. The spreadsheet format
// holds 1,048,576 rows, the titles' included.
class GridXlsxExport final {
public:
    static constexpr int kMaxDataRows = 1048575;
    // The model's role that gives typed values.
    static constexpr int kRawValueRole = 0x0100 + 1; // Qt::UserRole + 1

    struct Result {
        bool ok = false;
        QString error; // what failed, when not ok
    };

    // Writes the workbook to path (replacing a file there). progress, when given, gets the rows
    // written now and then and may return false to stop (the result then tells so).
    static Result write(const QAbstractItemModel& model, const std::vector<XlsxColumn>& columns,
                        const std::string& path, const std::function<bool(int)>& progress = {});
    // A fresh file name for a workbook in the system's temporary folder (the file is created empty
    // so that the name stays taken).
    static std::string temporaryWorkbookPath(const QString& baseName);
};

} // namespace ats::client
