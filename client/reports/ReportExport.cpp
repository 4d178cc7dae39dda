/*
 * Writes a laid-out report to disk in the chosen format. exportReport picks the writer, and the
 * writers fall into two kinds. Page-shaped ones (PDF, JPEG, HTML, RTF, plain text) go through the
 * pages in order and keep the layout as well as the format can. Table-shaped ones (CSV, XLSX, XML,
 * OpenDocument) take the rows of tableRows, which drops page headers and footers and sorts the
 * texts into the template's columns. A file that cannot be written ends in an ExportError thrown
 * through fail.
 */
#include "client/reports/ReportExport.h"

#include "client/reports/ReportPainter.h"
#include "client/reports/ReportTexts.h"
#include "client/reports/ZipWriter.h"
#include "shared/cnst/Codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace ats::reports {

namespace {

// One export format as the program knows it. The name and the file extension can differ: XLS is
// written as an XLSX file.
struct FormatName {
    ExportFormat format;
    const char* name;
    const char* fileExtension;
    const char* filter;
};

constexpr FormatName kFormats[] = {
    {ExportFormat::HTML, "HTML", "HTML", "HTML (*.html)"},
    {ExportFormat::XLS, "XLS", "XLSX", "Excel (*.xlsx)"},
    {ExportFormat::XML, "XML", "XML", "Excel 2003 XML (*.xml)"},
    {ExportFormat::RTF, "RTF", "RTF", "RTF (*.rtf)"},
    {ExportFormat::JPG, "JPG", "JPG", "JPEG (*.jpg)"},
    {ExportFormat::PDF, "PDF", "PDF", "PDF (*.pdf)"},
    {ExportFormat::TXT, "TXT", "TXT", "Text (*.txt)"},
    {ExportFormat::CSV, "CSV", "CSV", "CSV (*.csv)"},
    {ExportFormat::ODS, "ODS", "ODS", "OpenDocument spreadsheet (*.ods)"},
    {ExportFormat::ODT, "ODT", "ODT", "OpenDocument text (*.odt)"},
};

const FormatName& entry(ExportFormat format) {
    for (const FormatName& f : kFormats)
        if (f.format == format)
            return f;
    return kFormats[0];
}

[[noreturn]] void fail(const QString& path, const QString& why) {
    throw ExportError(reportMessage(rt::CannotWrite).arg(QDir::toNativeSeparators(path), why));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(path, file.errorString());
}

bool progress(const ExportOptions& options, int done, int total) {
    return !options.progress || options.progress(done, total);
}

// The four characters Qt escapes (less-than, greater-than, ampersand, double quote) become
// entities that XML knows too, so HTML and XML output share this.
QString xmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A negative height stands for the rest of the band: in a band 10 high an item at 4 gets 6.
double itemHeight(const Band& band, const TextItem& item) {
    return item.h < 0 ? band.height - item.y : item.h;
}

// ---- page-shaped ----

void writePdf(const PreparedReport& report, const QString& path, const ExportOptions& options) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(path, file.errorString());
    keepPageBuffersInHeap();
    {
        // The inner block ends the writer before the file is checked below, so that what it writes
        // on destruction is covered by the error test.
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("ATS Ringtally"));
        pdf.setTitle(report.layout->title);
        pdf.setResolution(300);
        // The PDF page has the report's size and no margins of its own, because the template's
        // margins are already part of the layout.
        pdf.setPageSize(
            QPageSize(QSizeF(report.pageWidthMm(), report.pageHeightMm()), QPageSize::Millimeter));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&pdf))
            fail(path, reportMessage(rt::PdfNotStarted));
        const double pxPerMm = pdf.resolution() / 25.4;
        const int total = static_cast<int>(report.pages.size());
        PageDrawer drawer(painter, report, pxPerMm);
        for (int i = 0; i < total; ++i) {
            if (i > 0)
                pdf.newPage();
            drawer.draw(i);
            // Stopping here is no error: the file is finished with the pages drawn so far.
            if (!progress(options, i + 1, total))
                break;
        }
        painter.end();
    }
    // A failed write, such as on a full disk, is kept in the file's error state, which is read
    // once the writer is done.
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    file.close();
}

// Writes one JPEG per page and returns the names of the files written. The first page takes the
// path itself and later ones a number: log.jpg, log_2.jpg, log_3.jpg. When stopped it returns
// those finished so far; files written before a failure stay on disk.
QStringList writeImages(const PreparedReport& report, const QString& path, const ExportOptions& options) {
    QStringList files;
    const QFileInfo info(path);
    const int total = static_cast<int>(report.pages.size());
    for (int i = 0; i < total; ++i) {
        const QString name =
            i == 0
                ? path
                : info.dir().filePath(
                      QStringLiteral("%1_%2.%3").arg(info.completeBaseName()).arg(i + 1).arg(info.suffix()));
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            fail(name, file.errorString());
        if (!pageImage(report, i, options.imageDpi).save(&file, "JPG", 90) || !file.commit())
            fail(name, file.errorString());
        files << name;
        if (!progress(options, i + 1, total))
            break;
    }
    return files;
}

// One line of fixed-width text with the item's text put in at its column and width.
void putText(QString& line, int column, int width, Qt::Alignment align, QString text) {
    if (width <= 0)
        return;
    text.replace(u'\n', u' ');
    if (text.size() > width)
        text.truncate(width);
    // Right-aligned text is pushed to the end of its field: 123 in a field of 8 at column 10
    // starts at 10 + 5 = 15.
    int at = column;
    if (align & Qt::AlignRight)
        at += width - static_cast<int>(text.size());
    else if (align & Qt::AlignHCenter)
        at += (width - static_cast<int>(text.size())) / 2;
    // Pads with blanks so that replace() has characters to overwrite; where fields overlap, the
    // later item wins.
    if (line.size() < at + text.size())
        line.resize(at + text.size(), u' ');
    line.replace(at, text.size(), text);
}

// Cuts blanks from the end alone; QString::trimmed would also remove the leading ones that hold
// the columns in place.
QString rightTrimmed(QString s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    s.truncate(n);
    return s;
}

// Builds the plain text of the report, with a form feed between pages. Plain text templates keep
// their line and column positions; banded ones are squeezed to one line per band.
QString reportText(const PreparedReport& report) {
    const ReportTemplate& t = *report.layout;
    QString out;
    constexpr double kMmPerChar = 2.0; // banded templates: about a 9 point fixed-width character
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0)
            out += u'\f';
        if (t.kind == TemplateKind::PlainText) {
            // Keyed by line number on the page, so bands or items that round to the same line are
            // merged into one.
            std::map<int, QString> lines;
            for (const PlacedBand& placed : report.pages[p].bands)
                for (std::size_t i = 0; i < placed.band->items.size(); ++i) {
                    const TextItem& item = placed.band->items[i];
                    QString& line = lines[static_cast<int>(std::lround(placed.y + item.y))];
                    putText(line, static_cast<int>(std::lround(t.marginLeft + item.x)),
                            static_cast<int>(std::lround(item.w)), item.align, placed.texts[i]);
                }
            const int last = lines.empty() ? -1 : lines.rbegin()->first;
            // Lines without items are written as empty ones to keep the vertical positions;
            // nothing follows the last used line.
            for (int y = 0; y <= last; ++y) {
                const auto found = lines.find(y);
                out +=
                    (found == lines.end() ? QString() : rightTrimmed(found->second)) + QStringLiteral("\r\n");
            }
            continue;
        }
        // Banded: one line per band, no empty lines, no left margin.
        for (const PlacedBand& placed : report.pages[p].bands) {
            QString line;
            for (std::size_t i = 0; i < placed.band->items.size(); ++i) {
                const TextItem& item = placed.band->items[i];
                // The start is rounded and the width cut down, so a field cannot run into one that
                // begins where it ends. At 2 mm a character, x 30 and width 25 give column 15 and
                // 12 characters. Item tops play no part.
                putText(line, static_cast<int>(std::lround(item.x / kMmPerChar)),
                        static_cast<int>(std::floor(item.w / kMmPerChar)), item.align, placed.texts[i]);
            }
            line = rightTrimmed(line);
            if (!line.trimmed().isEmpty())
                out += line + QStringLiteral("\r\n");
        }
    }
    return out;
}

QByteArray encoded(const QString& text, const ExportOptions& options) {
    return options.textInCp1251 ? QByteArray::fromStdString(cnst::toCp1251(text)) : text.toUtf8();
}

QString colourName(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// Draws the pages as positioned boxes with sizes in millimetres, so a browser shows the layout and
// not flowing text. The font and its default size come from the shared class, and an item adds
// what differs.
QByteArray reportHtml(const PreparedReport& report) {
    const ReportTemplate& t = *report.layout;
    const double sx = report.mmPerUnitX(), sy = report.mmPerUnitY();
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n<style>\n")
               .arg(xmlEscaped(t.title));
    // A page is positioned so that the absolute boxes inside it count from its own corner, not
    // from that of the document.
    out += QStringLiteral(
               ".page{position:relative;width:%1mm;height:%2mm;overflow:hidden;page-break-after:always;"
               "border-bottom:1px dashed #999}\n")
               .arg(report.pageWidthMm(), 0, 'f', 1)
               .arg(report.pageHeightMm(), 0, 'f', 1);
    out += QStringLiteral(".t{position:absolute;overflow:hidden;white-space:pre;box-sizing:border-box;"
                          "padding:0 0.5mm;font-family:'%1';font-size:%2pt}\n</style></head><body>\n")
               .arg(t.kind == TemplateKind::PlainText ? QStringLiteral("monospace") : t.fontFamily)
               .arg(t.kind == TemplateKind::PlainText ? 12 : t.fontSize);
    for (const ReportPage& page : report.pages) {
        out += QStringLiteral("<div class=\"page\">\n");
        for (const PlacedBand& placed : page.bands)
            for (std::size_t i = 0; i < placed.band->items.size(); ++i) {
                const TextItem& item = placed.band->items[i];
                const double h = itemHeight(*placed.band, item);
                // %4 fills both the height and the line height, which centres a single line of
                // text in its box.
                QString style = QStringLiteral("left:%1mm;top:%2mm;width:%3mm;height:%4mm;line-height:%4mm")
                                    .arg((t.marginLeft + item.x) * sx, 0, 'f', 1)
                                    .arg((placed.y + item.y) * sy, 0, 'f', 1)
                                    .arg(item.w * sx, 0, 'f', 1)
                                    .arg(h * sy, 0, 'f', 1);
                if (item.align & Qt::AlignRight)
                    style += QStringLiteral(";text-align:right");
                else if (item.align & Qt::AlignHCenter)
                    style += QStringLiteral(";text-align:center");
                if (item.bold)
                    style += QStringLiteral(";font-weight:bold");
                if (item.italic)
                    style += QStringLiteral(";font-style:italic");
                if (item.size > 0 && t.kind == TemplateKind::Banded)
                    style += QStringLiteral(";font-size:%1pt").arg(item.size);
                if (item.fill.isValid())
                    style += QStringLiteral(";background:%1").arg(colourName(item.fill));
                if (item.color.isValid())
                    style += QStringLiteral(";color:%1").arg(colourName(item.color));
                // Must stay behind the line height set above, since the later value wins in CSS.
                if (item.wrap)
                    style += QStringLiteral(";white-space:normal;line-height:normal");
                static const std::pair<QChar, const char*> sides[] = {
                    {u't', "top"}, {u'b', "bottom"}, {u'l', "left"}, {u'r', "right"}};
                for (const auto& [c, side] : sides)
                    if (item.borders.contains(c))
                        style += QStringLiteral(";border-%1:1px solid #000").arg(QLatin1String(side));
                // One arg() call puts both values in at once, so a %1 inside the report text is
                // left as it is.
                out += QStringLiteral("<div class=\"t\" style=\"%1\">%2</div>\n")
                           .arg(style, xmlEscaped(placed.texts[i]));
            }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body></html>\n");
    return out.toUtf8();
}

// Escapes text for RTF: the backslash and braces get a backslash, and characters from 0x80 up are
// written as a signed 16-bit number, so U+0416 becomes 1046 and U+FFFD becomes -3. The question
// mark after it is for readers without Unicode; its length of one character must match the uc1
// that reportRtf writes in the document header.
QByteArray rtfText(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == u'\n')
            out += "\\line ";
        else if (u < 0x80)
            out += static_cast<char>(u);
        else
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + '?';
    }
    return out;
}

// RTF measures in twips, 1440 to the inch: 210 mm become 11906.
int twips(double mm) {
    return static_cast<int>(std::lround(mm * 1440 / 25.4));
}

// Turns a band with items into a table row and its items into cells. Rows follow in page order and
// carry the band's height; item tops are not used, so items one below the other within a band
// compete for the same cell.
QByteArray reportRtf(const PreparedReport& report) {
    const ReportTemplate& t = *report.layout;
    const double sx = report.mmPerUnitX(), sy = report.mmPerUnitY();
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fnil ";
    out +=
        rtfText(t.kind == TemplateKind::PlainText ? QStringLiteral("Courier New") : t.fontFamily) + ";}}\n";
    out += "{\\colortbl;\\red0\\green0\\blue0;}\n";
    out += "\\paperw" + QByteArray::number(twips(report.pageWidthMm())) + "\\paperh" +
           QByteArray::number(twips(report.pageHeightMm())) + "\\margl" +
           QByteArray::number(twips(t.marginLeft * sx)) + "\\margr" +
           QByteArray::number(twips(t.marginRight * sx)) + "\\margt" +
           QByteArray::number(twips(t.marginTop * sy)) + "\\margb" +
           QByteArray::number(twips(t.marginBottom * sy));
    if (report.pageWidthMm() > report.pageHeightMm())
        out += "\\landscape";
    out += "\n";
    const int halfPoints =
        static_cast<int>(std::lround((t.kind == TemplateKind::PlainText ? 10 : t.fontSize) * 2));
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0)
            out += "\\page\n";
        for (const PlacedBand& placed : report.pages[p].bands) {
            // Cell edges must grow from left to right, while a template may list its items in
            // another order.
            std::vector<std::size_t> order(placed.band->items.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return placed.band->items[a].x < placed.band->items[b].x;
            });
            if (order.empty()) {
                out += "\\pard\\par\n";
                continue;
            }
            // The cell edges go to row and the cell contents to cells; RTF wants the edges first,
            // so both are built side by side and must hold the same number of cells.
            QByteArray row = "\\trowd\\trgaph28\\trrh" + QByteArray::number(twips(placed.band->height * sy));
            QByteArray cells;
            double right = 0;
            for (std::size_t i : order) {
                const TextItem& item = placed.band->items[i];
                // With one item ending at 30 and the next going from 40 to 60, an empty cell up to
                // 40 comes in between. The 0.01 absorbs rounding.
                if (item.x > right + 0.01) { // a gap becomes an empty cell
                    right = item.x;
                    row += "\\cellx" + QByteArray::number(twips(right * sx));
                    cells += "\\pard\\intbl\\cell ";
                }
                if (item.x + item.w <= right + 0.01)
                    continue; // overlapping items cannot be table cells
                static const std::pair<QChar, const char*> sides[] = {
                    {u't', "\\clbrdrt"}, {u'b', "\\clbrdrb"}, {u'l', "\\clbrdrl"}, {u'r', "\\clbrdrr"}};
                // Border settings belong to the next cell edge, so they come before it.
                for (const auto& [c, side] : sides)
                    if (item.borders.contains(c))
                        row += QByteArray(side) + "\\brdrs\\brdrw10";
                right = item.x + item.w;
                row += "\\cellx" + QByteArray::number(twips(right * sx));
                cells += "\\pard\\intbl";
                cells += (item.align & Qt::AlignRight)     ? "\\qr"
                         : (item.align & Qt::AlignHCenter) ? "\\qc"
                                                           : "\\ql";
                cells +=
                    "\\fs" + QByteArray::number(item.size > 0 ? static_cast<int>(std::lround(item.size * 2))
                                                              : halfPoints);
                if (item.bold)
                    cells += "\\b";
                if (item.italic)
                    cells += "\\i";
                // The blank ends the last control word and is not part of the text.
                cells += ' ' + rtfText(placed.texts[i]);
                if (item.bold)
                    cells += "\\b0";
                if (item.italic)
                    cells += "\\i0";
                cells += "\\cell ";
            }
            out += row + "\n" + cells + "\\row\n";
        }
    }
    out += "}\n";
    return out;
}

// ---- table-shaped ----

std::vector<double> columnWidthsMm(const PreparedReport& report) {
    // Takes a column's width from the first item in template order that has one; a column without
    // items stays 0. An item's column must be below the template's column count.
    const ReportTemplate& t = *report.layout;
    std::vector<double> widths(static_cast<std::size_t>(t.columnCount), 0);
    for (const Band& b : t.bands)
        for (const TextItem& item : b.items)
            if (widths[static_cast<std::size_t>(item.column)] == 0)
                widths[static_cast<std::size_t>(item.column)] = item.w * report.mmPerUnitX();
    return widths;
}

void writeXlsx(const PreparedReport& report, const QString& path) {
    if (QFileInfo(path).exists() && !QFileInfo(path).isWritable())
        fail(path, reportMessage(rt::ReadOnlyFile));
    const std::vector<TableRow> rows = tableRows(report);
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook_options options = {};
    // In this mode the library writes rows out as they come instead of keeping the sheet in
    // memory, so cells must be added row by row from the top, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(name.constData(), &options);
    if (workbook == nullptr)
        fail(path, reportMessage(rt::WorkbookNotStarted));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const std::vector<double> widths = columnWidthsMm(report);
    // Sheet columns are measured in characters, here taken as 2.1 mm: 42 mm make a width of 20.
    // Empty columns get the minimum of 2.
    for (std::size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::max(2.0, widths[c] / 2.1), nullptr);
    // One format per template item, shared by its cells in all rows, so the number of formats
    // depends on the template and not on the rows. The workbook owns the formats.
    std::unordered_map<const TextItem*, lxw_format*> formats;
    const auto formatOf = [&](const TextItem* item) -> lxw_format* {
        if (item == nullptr)
            return nullptr;
        auto found = formats.find(item);
        if (found != formats.end())
            return found->second;
        lxw_format* f = workbook_add_format(workbook);
        if (item->bold)
            format_set_bold(f);
        if (item->italic)
            format_set_italic(f);
        if (item->size > 0)
            format_set_font_size(f, item->size);
        format_set_align(f, (item->align & Qt::AlignRight)     ? LXW_ALIGN_RIGHT
                            : (item->align & Qt::AlignHCenter) ? LXW_ALIGN_CENTER
                                                               : LXW_ALIGN_LEFT);
        if (item->fill.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, static_cast<lxw_color_t>(item->fill.rgb() & 0xFFFFFF));
        }
        if (item->color.isValid())
            format_set_font_color(f, static_cast<lxw_color_t>(item->color.rgb() & 0xFFFFFF));
        if (item->borders.contains(u't'))
            format_set_top(f, LXW_BORDER_THIN);
        if (item->borders.contains(u'b'))
            format_set_bottom(f, LXW_BORDER_THIN);
        if (item->borders.contains(u'l'))
            format_set_left(f, LXW_BORDER_THIN);
        if (item->borders.contains(u'r'))
            format_set_right(f, LXW_BORDER_THIN);
        if (item->wrap)
            format_set_text_wrap(f);
        formats.emplace(item, f);
        return f;
    };
    std::vector<lxw_row_t> breaks;
    int page = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TableRow& row = rows[r];
        // A break goes above the first row of a new page. Excel allows 1023 breaks per sheet, so
        // later ones are left out.
        if (row.page != page && r > 0 && breaks.size() < 1023)
            breaks.push_back(static_cast<lxw_row_t>(r));
        page = row.page;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            if (row.items[c] == nullptr)
                continue;
            const auto rr = static_cast<lxw_row_t>(r);
            const auto cc = static_cast<lxw_col_t>(c);
            bool number = false;
            // Written as a number if the item is marked numeric and its formatted text still
            // parses: 12.50 does, while 12,50 or 12:30 stays text.
            const double value = (c < 64 && (row.numeric >> c) & 1) ? row.cells[c].toDouble(&number) : 0;
            if (number)
                worksheet_write_number(sheet, rr, cc, value, formatOf(row.items[c]));
            else
                worksheet_write_string(sheet, rr, cc, row.cells[c].toUtf8().constData(),
                                       formatOf(row.items[c]));
        }
    }
    if (!breaks.empty()) {
        // The library reads the list up to a zero, which the r > 0 test above keeps from occurring
        // earlier.
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(sheet, breaks.data());
    }
    if (report.pageWidthMm() > report.pageHeightMm())
        worksheet_set_landscape(sheet);
    // Closing writes the file and frees the workbook, its sheet and formats, so nothing of them
    // may be used after it.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        fail(path, QString::fromUtf8(lxw_strerror(error)));
}

// Fields are separated by semicolons, and a row has a field for each template column, empty ones
// included. A field holding a semicolon, quote or line break is quoted and its quotes doubled:
// a;"b" becomes "a;""b""".
QByteArray csvText(const PreparedReport& report, const ExportOptions& options) {
    QString out;
    for (const TableRow& row : tableRows(report)) {
        QStringList fields;
        for (const QString& cell : row.cells) {
            if (cell.contains(u';') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r')) {
                QString quoted = cell;
                quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                fields << u'"' + quoted + u'"';
            } else
                fields << cell;
        }
        out += fields.join(u';') + QStringLiteral("\r\n");
    }
    return encoded(out, options);
}

QByteArray spreadsheetXml(const PreparedReport& report) {
    QString out = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"/><Style ss:ID=\"b\"><Font "
        "ss:Bold=\"1\"/></Style>"
        "</Styles>\n<Worksheet ss:Name=\"Report\"><Table>\n");
    // Column widths are in points here: 25.4 mm make 72.0.
    for (double w : columnWidthsMm(report))
        out += QStringLiteral("<Column ss:Width=\"%1\"/>\n").arg(w * 72 / 25.4, 0, 'f', 1);
    for (const TableRow& row : tableRows(report)) {
        out += QStringLiteral("<Row>");
        // Empty cells are left out, so the next written one must name its column, counted from 1.
        // After a gap, the cell of column index 3 gets index 4.
        bool skipped = false;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            if (row.items[c] == nullptr) {
                skipped = true;
                continue;
            }
            bool number = false;
            if (c < 64 && (row.numeric >> c) & 1)
                row.cells[c].toDouble(&number);
            out += QStringLiteral("<Cell");
            if (skipped)
                out += QStringLiteral(" ss:Index=\"%1\"").arg(c + 1);
            skipped = false;
            if (row.items[c]->bold)
                out += QStringLiteral(" ss:StyleID=\"b\"");
            out += QStringLiteral("><Data ss:Type=\"%1\">%2</Data></Cell>")
                       .arg(number ? QStringLiteral("Number") : QStringLiteral("String"),
                            xmlEscaped(row.cells[c]));
        }
        out += QStringLiteral("</Row>\n");
    }
    out += QStringLiteral("</Table></Worksheet></Workbook>\n");
    return out.toUtf8();
}

// ---- OpenDocument ----

const char* const kOfficeNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\"";

// Writes one cell for both OpenDocument kinds. A number goes into an attribute with up to 15
// digits, and the formatted text beside it. An empty cell is still written, because position
// follows from order.
QString cellXml(const TableRow& row, std::size_t c) {
    if (row.items[c] == nullptr)
        return QStringLiteral("<table:table-cell/>");
    bool number = false;
    const double value = (c < 64 && (row.numeric >> c) & 1) ? row.cells[c].toDouble(&number) : 0;
    QString cell = QStringLiteral("<table:table-cell");
    if (row.items[c]->bold)
        cell += QStringLiteral(" table:style-name=\"ceBold\"");
    if (number)
        cell += QStringLiteral(" office:value-type=\"float\" office:value=\"%1\"").arg(value, 0, 'g', 15);
    else
        cell += QStringLiteral(" office:value-type=\"string\"");
    return cell + QStringLiteral("><text:p>%1</text:p></table:table-cell>").arg(xmlEscaped(row.cells[c]));
}

// Returns the column styles and adds the matching column elements to columns; the shared names
// co0, co1 and so on tie the two together. Widths below 2 mm are raised to 2.
QString columnStyles(const PreparedReport& report, QString& columns) {
    QString styles;
    const std::vector<double> widths = columnWidthsMm(report);
    for (std::size_t c = 0; c < widths.size(); ++c) {
        styles += QStringLiteral("<style:style style:name=\"co%1\" style:family=\"table-column\">"
                                 "<style:table-column-properties style:column-width=\"%2mm\"/></style:style>")
                      .arg(c)
                      .arg(std::max(2.0, widths[c]), 0, 'f', 1);
        columns += QStringLiteral("<table:table-column table:style-name=\"co%1\"/>").arg(c);
    }
    return styles;
}

// Builds the whole package in memory and hands it to writeFile. A spreadsheet gets one table for
// the whole report, a text document one table per page with a page-break paragraph between them.
void writeOpenDocument(const PreparedReport& report, const QString& path, bool spreadsheet) {
    const std::vector<TableRow> rows = tableRows(report);
    QString columns;
    QString styles = columnStyles(report, columns);
    styles += QStringLiteral("<style:style style:name=\"ceBold\" style:family=\"%1\">"
                             "<style:text-properties fo:font-weight=\"bold\"/></style:style>")
                  .arg(spreadsheet ? QStringLiteral("table-cell") : QStringLiteral("table-cell"));
    QString body;
    if (spreadsheet) {
        body = QStringLiteral("<office:spreadsheet><table:table table:name=\"Report\">") + columns;
        for (const TableRow& row : rows) {
            body += QStringLiteral("<table:table-row>");
            for (std::size_t c = 0; c < row.cells.size(); ++c)
                body += cellXml(row, c);
            body += QStringLiteral("</table:table-row>\n");
        }
        body += QStringLiteral("</table:table></office:spreadsheet>");
    } else {
        styles += QStringLiteral("<style:style style:name=\"PageBreak\" style:family=\"paragraph\">"
                                 "<style:paragraph-properties fo:break-before=\"page\"/></style:style>");
        body = QStringLiteral("<office:text>");
        int page = -1;
        int table = 0;
        for (const TableRow& row : rows) {
            // The start value -1 opens the first table without closing one; later changes close
            // the current table before the next begins.
            if (row.page != page) {
                if (page >= 0)
                    body += QStringLiteral("</table:table><text:p text:style-name=\"PageBreak\"/>\n");
                page = row.page;
                body += QStringLiteral("<table:table table:name=\"Page%1\">").arg(++table) + columns;
            }
            body += QStringLiteral("<table:table-row>");
            for (std::size_t c = 0; c < row.cells.size(); ++c)
                body += cellXml(row, c);
            body += QStringLiteral("</table:table-row>\n");
        }
        if (page >= 0)
            body += QStringLiteral("</table:table>");
        body += QStringLiteral("</office:text>");
    }
    const QString content =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") +
        QString::fromLatin1(kOfficeNamespaces) + QStringLiteral("><office:automatic-styles>") + styles +
        QStringLiteral("</office:automatic-styles><office:body>") + body +
        QStringLiteral("</office:body></office:document-content>\n");
    const QByteArray mime = spreadsheet ? "application/vnd.oasis.opendocument.spreadsheet"
                                        : "application/vnd.oasis.opendocument.text";
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">\n <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
        "manifest:media-type=\"" +
        mime +
        "\"/>\n <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        "</manifest:manifest>\n";

    ZipWriter zip;
    try {
        // The OpenDocument package rules want mimetype as the first entry and uncompressed, so
        // that the file kind can be read at a fixed place; keep this order.
        zip.add(QStringLiteral("mimetype"), mime, true);
        zip.add(QStringLiteral("META-INF/manifest.xml"), manifest);
        zip.add(QStringLiteral("content.xml"), content.toUtf8());
    } catch (const std::runtime_error& error) {
        fail(path, QString::fromUtf8(error.what()));
    }
    writeFile(path, zip.archive());
}

} // namespace

// Matches the format's name in either letter case, not the extension: xls is found, xlsx gives
// nothing.
std::optional<ExportFormat> exportFormatByName(const QString& name) {
    for (const FormatName& f : kFormats)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.format;
    return std::nullopt;
}

QString exportFormatName(ExportFormat format) {
    return QString::fromLatin1(entry(format).name);
}

QString exportFileName(ExportFormat format) {
    return QStringLiteral("export.") + QString::fromLatin1(entry(format).fileExtension);
}

QString exportFileFilter(ExportFormat format) {
    return QString::fromLatin1(entry(format).filter);
}

std::vector<ExportFormat> allExportFormats() {
    std::vector<ExportFormat> all;
    for (const FormatName& f : kFormats)
        all.push_back(f.format);
    return all;
}

// Turns the pages into rows for the table-shaped formats. Page headers and footers are dropped,
// and the column header, which the layout repeats on new pages, is kept once. The rows point at
// the template's bands and items, so the report's layout must outlive them.
std::vector<TableRow> tableRows(const PreparedReport& report) {
    const int columns = report.layout->columnCount;
    std::vector<TableRow> rows;
    bool columnHeaderDone = false;
    for (std::size_t p = 0; p < report.pages.size(); ++p)
        for (const PlacedBand& placed : report.pages[p].bands) {
            const BandType type = placed.band->type;
            if (type == BandType::PageHeader || type == BandType::PageFooter)
                continue;
            if (type == BandType::ColumnHeader) {
                if (columnHeaderDone)
                    continue;
                columnHeaderDone = true;
            }
            TableRow row;
            row.band = placed.band;
            row.page = static_cast<int>(p);
            row.cells.resize(static_cast<std::size_t>(columns));
            row.items.resize(static_cast<std::size_t>(columns), nullptr);
            for (std::size_t i = 0; i < placed.band->items.size(); ++i) {
                const TextItem& item = placed.band->items[i];
                const auto c = static_cast<std::size_t>(item.column);
                if (row.items[c] != nullptr) { // two items in one column: one cell
                    // The first item keeps the cell's style. Its numeric mark also stays, but
                    // joined text such as 10 min does not parse as a number, so it is written as
                    // text.
                    row.cells[c] += u' ' + placed.texts[i];
                    continue;
                }
                row.cells[c] = placed.texts[i];
                row.items[c] = &item;
                // Moves the mark from item position to column: item 2 in column 5 sets bit 5.
                // Columns past 63 have no bit.
                if (i < 64 && ((placed.numeric >> i) & 1) && c < 64)
                    row.numeric |= std::uint64_t(1) << c;
            }
            rows.push_back(std::move(row));
        }
    return rows;
}

// Picks the writer and returns the files written: one path, except for JPG, which gives one file
// per page. Progress and stopping work for PDF and JPG; the text encoding option concerns TXT and
// CSV.
QStringList exportReport(const PreparedReport& report, ExportFormat format, const QString& path,
                         const ExportOptions& options) {
    switch (format) {
    case ExportFormat::PDF:
        writePdf(report, path, options);
        break;
    case ExportFormat::JPG:
        return writeImages(report, path, options);
    case ExportFormat::TXT:
        writeFile(path, encoded(reportText(report), options));
        break;
    case ExportFormat::CSV:
        writeFile(path, csvText(report, options));
        break;
    case ExportFormat::HTML:
        writeFile(path, reportHtml(report));
        break;
    case ExportFormat::RTF:
        writeFile(path, reportRtf(report));
        break;
    case ExportFormat::XLS:
        writeXlsx(report, path);
        break;
    case ExportFormat::XML:
        writeFile(path, spreadsheetXml(report));
        break;
    case ExportFormat::ODS:
        writeOpenDocument(report, path, true);
        break;
    case ExportFormat::ODT:
        writeOpenDocument(report, path, false);
        break;
    }
    return {path};
}

} // namespace ats::reports
