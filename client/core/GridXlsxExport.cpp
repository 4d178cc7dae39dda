/*
 * Copies a Qt item model cell by cell into a spreadsheet through libxlsxwriter. The column's kind
 * decides both the number format and whether the typed raw value or the shown text is written,
 * while the model's foreground colour selects a variant of that format. A small owner class holds
 * the workbook and caches the formats. The library saves the file when the workbook is closed, so
 * success is known only after that last step.
 */
#include "client/core/GridXlsxExport.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QDate>
#include <QDir>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <map>
#include <tuple>

namespace ats::client {

namespace {

// Rows between two progress calls: 4500 rows give calls at 2000 and 4000, fewer than 2000 rows
// give none.
constexpr int kProgressEvery = 2000;

// The workbook and its formats, closed when the writer goes.
class Workbook final {
public:
    explicit Workbook(const std::string& path) : m_book(workbook_new(path.c_str())) {}
    // Covers the early returns of write(): the library frees the workbook, its sheets and its
    // formats in the close, so it must run on every path.
    ~Workbook() {
        if (m_book != nullptr)
            workbook_close(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const noexcept { return m_book; }
    // Closes the file; the error of the close, if any.
    lxw_error close() {
        lxw_error error = workbook_close(m_book);
        // Keeps the destructor from closing the same workbook again. The cached format pointers
        // end with the workbook too, so format() must not be called after this.
        m_book = nullptr;
        return error;
    }

    // One format per kind and colour (formats are shared by the cells that use them).
    lxw_format* format(XlsxCellKind kind, QRgb colour, bool hasColour) {
        // Without this lookup every cell would add a format of its own to the workbook. The flag
        // keeps "no colour" apart from a colour the model really gave.
        const auto key = std::make_tuple(static_cast<int>(kind), colour, hasColour);
        auto found = m_formats.find(key);
        if (found != m_formats.end())
            return found->second;
        lxw_format* format = workbook_add_format(m_book);
        switch (kind) {
        case XlsxCellKind::Text:
            format_set_num_format(format, "@");
            break;
        case XlsxCellKind::Number:
            format_set_num_format(format, "0.00");
            break;
        case XlsxCellKind::Date:
            format_set_num_format(format, "dd.mm.yyyy");
            break;
        case XlsxCellKind::Time:
            format_set_num_format(format, "hh:mm:ss");
            break;
        case XlsxCellKind::Integer:
            break;
        }
        // QRgb carries the alpha in its top byte, while the library wants 0xRRGGBB: 0xFFFF0000
        // becomes 0xFF0000, red.
        if (hasColour)
            format_set_font_color(format, static_cast<lxw_color_t>(colour & 0xFFFFFF));
        m_formats.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    std::map<std::tuple<int, QRgb, bool>, lxw_format*> m_formats;
};

QString failure(const char* what, lxw_error error) {
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(lxw_strerror(error)));
}

} // namespace

GridXlsxExport::Result GridXlsxExport::write(const QAbstractItemModel& model,
                                             const std::vector<XlsxColumn>& columns, const std::string& path,
                                             const std::function<bool(int)>& progress) {
    Result result;
    const int rows = model.rowCount();
    // Checked before the workbook is created, so a refused export leaves a file at path untouched.
    if (rows > kMaxDataRows) {
        result.error =
            QStringLiteral("%1 rows do not fit into a workbook (at most %2)").arg(rows).arg(kMaxDataRows);
        return result;
    }
    Workbook book(path);
    if (book.get() == nullptr) {
        result.error = QStringLiteral("cannot create the workbook %1").arg(QString::fromStdString(path));
        return result;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    lxw_format* bold = workbook_add_format(book.get());
    format_set_bold(bold);

    for (std::size_t k = 0; k < columns.size(); ++k) {
        const XlsxColumn& column = columns[k];
        const auto col = static_cast<lxw_col_t>(k);
        worksheet_set_column(sheet, col, col, std::min(255, std::max(1, column.width)), nullptr);
        worksheet_write_string(sheet, 0, col, column.title.toUtf8().constData(), bold);
    }
    for (int row = 0; row < rows; ++row) {
        // Sheet row 0 holds the titles, so model row 0 goes to sheet row 1, and the highest
        // allowed model row, 1048574, to the last sheet row, 1048575.
        const auto sheetRow = static_cast<lxw_row_t>(row + 1);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const XlsxColumn& column = columns[k];
            const QModelIndex index = model.index(row, column.modelColumn);
            const QVariant colour = index.data(Qt::ForegroundRole);
            QRgb rgb = 0;
            bool hasColour = false;
            if (colour.canConvert<QColor>() && colour.value<QColor>().isValid()) {
                rgb = colour.value<QColor>().rgb();
                hasColour = true;
            }
            lxw_format* format = book.format(column.kind, rgb, hasColour);
            const auto col = static_cast<lxw_col_t>(k);
            const QVariant raw = index.data(kRawValueRole);
            lxw_error error = LXW_NO_ERROR;
            switch (column.kind) {
            case XlsxCellKind::Number:
            case XlsxCellKind::Integer:
                // An invalid value becomes an empty cell with its format, not a 0 that would count
                // in sums and averages.
                error = raw.isValid() ? worksheet_write_number(sheet, sheetRow, col, raw.toDouble(), format)
                                      : worksheet_write_blank(sheet, sheetRow, col, format);
                break;
            case XlsxCellKind::Date: {
                const QDate date = raw.toDate();
                lxw_datetime value{date.year(), date.month(), date.day(), 0, 0, 0.0};
                error = date.isValid() ? worksheet_write_datetime(sheet, sheetRow, col, &value, format)
                                       : worksheet_write_blank(sheet, sheetRow, col, format);
                break;
            }
            case XlsxCellKind::Time: {
                const QTime time = raw.toTime();
                // A zero date makes this a time of day without a day, stored as a fraction:
                // 06:00:00 becomes 0.25. Milliseconds are dropped. The struct is used only if the
                // time is valid.
                lxw_datetime value{0, 0, 0, time.hour(), time.minute(), static_cast<double>(time.second())};
                error = time.isValid() ? worksheet_write_datetime(sheet, sheetRow, col, &value, format)
                                       : worksheet_write_blank(sheet, sheetRow, col, format);
                break;
            }
            case XlsxCellKind::Text: {
                // Text takes the display role, so the workbook shows what the grid shows, for
                // instance the label of a drop-down and not its stored value. The library refuses
                // strings above 32,767 characters, and such a cell ends the export.
                const QString text = index.data(Qt::DisplayRole).toString();
                error = text.isEmpty()
                            ? worksheet_write_blank(sheet, sheetRow, col, format)
                            : worksheet_write_string(sheet, sheetRow, col, text.toUtf8().constData(), format);
                break;
            }
            }
            if (error != LXW_NO_ERROR) {
                result.error = failure("cannot write a cell", error);
                return result;
            }
        }
        // A false return ends the export even on the last row, because the save comes later.
        if (progress && (row + 1) % kProgressEvery == 0 && !progress(row + 1)) {
            result.error = QStringLiteral("stopped");
            return result;
        }
    }
    // Closed by hand and not left to the destructor, since errors in writing the file, such as a
    // full disk, appear only here and the destructor could not report them.
    const lxw_error closed = book.close();
    if (closed != LXW_NO_ERROR) {
        result.error = failure("cannot save the workbook", closed);
        return result;
    }
    result.ok = true;
    return result;
}

std::string GridXlsxExport::temporaryWorkbookPath(const QString& baseName) {
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(baseName + QStringLiteral("-XXXXXX.xlsx")));
    // The file must outlive this object to keep the name taken, so removing it later is up to the
    // caller. An empty path means that it could not be created.
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return QFile::encodeName(file.fileName()).toStdString();
}

} // namespace ats::client
