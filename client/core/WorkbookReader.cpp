/*
 * Reads one sheet of an .xls, .xlsx or .ods workbook into a grid of texts. The first bytes of the
 * file and then the entries of the zip archive decide which of three readers runs. Each reader
 * walks its format and hands cell texts to a SheetBuilder, which tracks the used range, enforces
 * the size limits and finally squares the grid. Numbers go through common rules, so the same value
 * gives the same text from each format. Trouble with the zip archive is turned into a
 * WorkbookError, the error the readers themselves throw.
 */
#include "client/core/WorkbookReader.h"

#include "client/core/ZipReader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <freexl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace ats::client {

namespace {

// Keeps the cells that hold a value and tracks the used range.
class SheetBuilder {
public:
    // Empty texts are dropped first, so formatted but empty cells do not widen the used range. The
    // limits are checked before any resize, so a stray far-away reference cannot ask for huge
    // memory. Example: a first value at row 2, column 3 makes three lines, the third four cells
    // wide, with rows 3 and columns 4. Row and column must not be negative; a second value for the
    // same cell replaces the first.
    void set(int row, int column, QString text) {
        if (text.isEmpty())
            return;
        if (row >= kWorkbookMaxRows || column >= kWorkbookMaxColumns)
            throw WorkbookError("the sheet has a value beyond row " + std::to_string(kWorkbookMaxRows) +
                                " or column " + std::to_string(kWorkbookMaxColumns));
        if (row >= static_cast<int>(m_sheet.cells.size()))
            m_sheet.cells.resize(static_cast<std::size_t>(row) + 1);
        std::vector<QString>& line = m_sheet.cells[static_cast<std::size_t>(row)];
        if (column >= static_cast<int>(line.size()))
            line.resize(static_cast<std::size_t>(column) + 1);
        line[static_cast<std::size_t>(column)] = std::move(text);
        m_sheet.rows = std::max(m_sheet.rows, row + 1);
        m_sheet.columns = std::max(m_sheet.columns, column + 1);
    }
    // Lines are only as long as their last value until now. Padding them all to the full width is
    // what lets WorkbookSheet::cell index without looking at the line's length. The sheet is moved
    // out, so the builder is finished after this call.
    WorkbookSheet take() {
        m_sheet.cells.resize(static_cast<std::size_t>(m_sheet.rows));
        for (std::vector<QString>& line : m_sheet.cells)
            line.resize(static_cast<std::size_t>(m_sheet.columns));
        return std::move(m_sheet);
    }

private:
    WorkbookSheet m_sheet;
};

// Whole values below 1e15 are written without fraction or exponent, so a phone number stays a
// string of digits; the limit also keeps the cast in range, and infinities and NaN never reach it.
// Other values get 15 significant digits, which hides binary rounding: 0.1 + 0.2 gives "0.3", and
// 1e15 itself gives "1e+15".
QString numberText(double value) {
    if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::floor(value))
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

// --- .xls ---

WorkbookSheet readXls(const QString& path) {
    const void* handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int opened = freexl_open(name.constData(), &handle);
    // Takes the handle before the result is checked, so each throw below also closes the workbook;
    // a null handle is not passed to freexl_close.
    std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    if (opened != FREEXL_OK)
        throw WorkbookError("the Excel 97-2003 workbook cannot be read (FreeXL error " +
                            std::to_string(opened) + "): damaged or no workbook");
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw WorkbookError("the workbook is password-protected");
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        throw WorkbookError("the workbook has no worksheet");
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw WorkbookError("the worksheet's size cannot be read");
    SheetBuilder builder;
    for (unsigned int row = 0; row < rows; ++row)
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue value;
            // A cell that cannot be read is left empty and does not end the import.
            if (freexl_get_cell_value(handle, row, column, &value) != FREEXL_OK)
                continue;
            QString text;
            switch (value.type) {
            case FREEXL_CELL_INT:
                text = QString::number(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // FreeXL hands over dates and times as ready text, so they are copied like strings.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(value.value.text_value);
                break;
            // Other types, such as an empty cell, leave the text empty and the builder drops it.
            default:
                break;
            }
            builder.set(static_cast<int>(row), column, std::move(text));
        }
    return builder.take();
}

// --- .xlsx ---

// The large parts (shared strings, the sheet, the OpenDocument content) are read without namespace
// processing, which halves the reader's time: elements are told by their local names, attributes by
// the names the formats give them, so nothing depends on it.

// The next start element anywhere below (false at the document's end or on an error).
bool nextStart(QXmlStreamReader& xml) {
    // Goes through the document without regard to nesting. False stands for the end as well as for
    // an error; checkXml after the loop tells the two apart.
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::EndDocument || token == QXmlStreamReader::Invalid)
            return false;
    }
}

// Meant for after a reading loop: a damaged entry ends the loop just as the real end does, and
// without this check a cut-off list would pass as complete.
void checkXml(const QXmlStreamReader& xml, const QString& entry) {
    if (xml.hasError())
        throw WorkbookError("the workbook's " + entry.toStdString() +
                            " is damaged: " + xml.errorString().toStdString());
}

// "BC12" -> column 54 (0-based); -1 when the reference has no letters.
int columnOf(QStringView reference) {
    // Letters are digits of base 26 running from 1 to 26. For "BC12": B gives 2, C gives 2 * 26 +
    // 3 = 55, and less 1 that is 54. A fourth letter gives -1, which also keeps the sum small.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            column = column * 26 + (c.unicode() - 'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : column - 1;
}

// Skips the letters and reads the rest as a 1-based number: "BC12" gives 11. A missing number, a
// zero or trailing characters give -1.
int rowOf(QStringView reference) {
    qsizetype at = 0;
    while (at < reference.size() && reference[at].isLetter())
        ++at;
    bool ok = false;
    const int row = reference.mid(at).toInt(&ok);
    return ok && row > 0 ? row - 1 : -1;
}

// The text of an element holding <t> parts (a shared string or an inline string), read from its
// start to its end.
QString textOf(QXmlStreamReader& xml) {
    QString text;
    // Counts the open elements, starting with the one the reader stands on. Reading a <t> or
    // skipping an <rPh> also consumes its end, so neither is counted; a formatted run around a <t>
    // is. The parts of a string in several formats are thus joined into one text.
    int depth = 1;
    while (depth > 0) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("t"))
                text += xml.readElementText();
            else if (xml.name() == QLatin1String("rPh"))
                xml.skipCurrentElement(); // phonetic hints are no part of the text
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

// A target is either absolute within the archive or relative to xl/. Both
// "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become "xl/worksheets/sheet1.xml", the
// form of an entry name.
QString xlsxTarget(const QString& target) {
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

// The order follows the references: the workbook gives the active sheet's relationship id, the
// relations turn the id into a path, and the shared strings have to be loaded before the cells
// that point into them.
WorkbookSheet readXlsx(const ZipReader& zip) {
    // The workbook: its sheets, the active one, and where each lives.
    QXmlStreamReader workbook(zip.read(QStringLiteral("xl/workbook.xml")));
    int activeTab = 0;
    std::vector<QString> sheetIds;
    // Namespace processing stays on for this small part, so the relationship attribute is found by
    // its local name "id" whatever its prefix; "sheetId" is a different name and does not match. A
    // missing activeTab reads as 0, the first sheet.
    while (nextStart(workbook)) {
        if (workbook.name() == QLatin1String("workbookView"))
            activeTab = workbook.attributes().value(QLatin1String("activeTab")).toInt();
        else if (workbook.name() == QLatin1String("sheet"))
            for (const QXmlStreamAttribute& attribute : workbook.attributes())
                if (attribute.name() == QLatin1String("id"))
                    sheetIds.push_back(attribute.value().toString());
    }
    checkXml(workbook, QStringLiteral("xl/workbook.xml"));
    if (sheetIds.empty())
        throw WorkbookError("the workbook has no worksheet");
    // An active tab beyond the list falls back to the last sheet: 5 with three sheets becomes 2.
    const QString wanted =
        sheetIds[static_cast<std::size_t>(std::clamp<int>(activeTab, 0, int(sheetIds.size()) - 1))];
    QString sheetPath;
    QXmlStreamReader relations(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (nextStart(relations))
        if (relations.name() == QLatin1String("Relationship") &&
            relations.attributes().value(QLatin1String("Id")) == wanted)
            sheetPath = xlsxTarget(relations.attributes().value(QLatin1String("Target")).toString());
    checkXml(relations, QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (sheetPath.isEmpty() || !zip.contains(sheetPath))
        throw WorkbookError("the workbook's active worksheet is missing");

    // Cells refer to these strings by position, so each <si> adds exactly one entry, even an empty
    // one. A workbook without the entry leaves the list empty, and a cell that refers to it is
    // then refused below.
    std::vector<QString> shared;
    if (zip.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader strings(zip.read(QStringLiteral("xl/sharedStrings.xml")));
        strings.setNamespaceProcessing(false);
        while (nextStart(strings))
            if (strings.name() == QLatin1String("si"))
                shared.push_back(textOf(strings));
        checkXml(strings, QStringLiteral("xl/sharedStrings.xml"));
    }

    SheetBuilder builder;
    QXmlStreamReader sheet(zip.read(sheetPath));
    sheet.setNamespaceProcessing(false);
    int row = -1;
    while (nextStart(sheet)) {
        const QStringView element = sheet.name();
        if (element == QLatin1String("row")) {
            const int given = sheet.attributes().value(QLatin1String("r")).toInt();
            row = given > 0 ? given - 1 : row + 1;
            continue;
        }
        if (element != QLatin1String("c"))
            continue;
        // The views into the reader hold only until it reads on: take what the cell's attributes say now.
        const QXmlStreamAttributes attributes = sheet.attributes();
        const QStringView reference = attributes.value(QLatin1String("r"));
        const QStringView typeName = attributes.value(QLatin1String("t"));
        const int column = columnOf(reference);
        const int cellRow = reference.isEmpty() ? row : rowOf(reference);
        // A cell without a type is a number. Types not named here are treated as numbers too, and
        // their value is kept as it stands if it does not parse as one.
        enum class Type { Number, Shared, Inline, Plain } type = Type::Number;
        if (typeName == QLatin1String("s"))
            type = Type::Shared;
        else if (typeName == QLatin1String("inlineStr"))
            type = Type::Inline;
        else if (typeName == QLatin1String("str") || typeName == QLatin1String("e") ||
                 typeName == QLatin1String("b"))
            type = Type::Plain;
        QString value;
        QString inlineText;
        // Reads the cell to its end. Of a formula cell only the stored result in <v> is taken; the
        // formula itself is skipped.
        while (sheet.readNextStartElement()) {
            if (sheet.name() == QLatin1String("v"))
                value = sheet.readElementText();
            else if (sheet.name() == QLatin1String("is"))
                inlineText = textOf(sheet);
            else
                sheet.skipCurrentElement();
        }
        // Checked for empty cells as well. It also keeps negative indexes away from the builder,
        // which does not test for them.
        if (column < 0 || cellRow < 0)
            throw WorkbookError("the worksheet has a cell without a proper reference");
        QString text;
        switch (type) {
        case Type::Shared: {
            bool ok = false;
            const int index = value.toInt(&ok);
            if (!ok || index < 0 || index >= static_cast<int>(shared.size()))
                throw WorkbookError("the worksheet refers to a shared string that does not exist");
            text = shared[static_cast<std::size_t>(index)];
            break;
        }
        case Type::Inline:
            text = std::move(inlineText);
            break;
        case Type::Plain:
            text = std::move(value);
            break;
        case Type::Number:
            if (!value.isEmpty()) {
                // Whole numbers (most cells of a price list) are read as such: reading them as
                // fractions costs more than the rest of the cell.
                bool whole = false;
                // The bound is the one numberText uses, so both ways give the same text. "42" is
                // settled here; "1e3" is no integer text, goes on as a fraction and comes out as
                // "1000".
                const qlonglong integer = value.toLongLong(&whole);
                if (whole && std::llabs(integer) < 1'000'000'000'000'000LL) {
                    text = QString::number(integer);
                } else {
                    bool ok = false;
                    const double number = value.toDouble(&ok);
                    // A value that is no number at all, such as an ISO date, is passed on
                    // unchanged.
                    text = ok ? numberText(number) : std::move(value);
                }
            }
            break;
        }
        builder.set(cellRow, column, std::move(text));
    }
    checkXml(sheet, sheetPath);
    return builder.take();
}

// --- .ods ---

QString odsParagraphs(QXmlStreamReader& xml) {
    // The cell's <text:p> paragraphs, joined by line breaks; <text:s/> are blanks, <text:tab/> tabs.
    QString text;
    int paragraphs = 0;
    // The reader stands on the cell's start, so the depth begins at 1 and the loop ends with the
    // cell's own end tag. Paragraphs "a" and "b" give "a", a line break and "b"; a <text:s> with a
    // count of 3 gives three blanks, and one without a count reads as 0 and is raised to 1.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("p") && paragraphs++ > 0)
                text += QLatin1Char('\n');
            else if (xml.name() == QLatin1String("s"))
                text += QString(std::max(1, xml.attributes().value(QLatin1String("text:c")).toInt()),
                                QLatin1Char(' '));
            else if (xml.name() == QLatin1String("tab"))
                text += QLatin1Char('\t');
            else if (xml.name() == QLatin1String("annotation")) {
                // A comment attached to the cell is not part of its value. Skipping it consumes
                // its end tag, so the depth added for its start has to be taken back here.
                xml.skipCurrentElement();
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isCharacters()) {
            text += xml.text();
        }
    }
    return text;
}

WorkbookSheet readOds(const ZipReader& zip) {
    // Stays empty when the settings do not name an active table; the first table is then the
    // wanted one.
    QString activeName;
    if (zip.contains(QStringLiteral("settings.xml"))) {
        QXmlStreamReader settings(zip.read(QStringLiteral("settings.xml")));
        while (nextStart(settings))
            if (settings.name() == QLatin1String("config-item") &&
                settings.attributes().value(QLatin1String("config:name")) == QLatin1String("ActiveTable")) {
                activeName = settings.readElementText();
                break;
            }
    }
    QXmlStreamReader xml(zip.read(QStringLiteral("content.xml")));
    xml.setNamespaceProcessing(false);
    // Keeps the first table as a fallback in case no table bears the active name. Further tables
    // that do not match are skipped unread, so at most the first and the wanted one are built.
    std::optional<WorkbookSheet> first;
    while (nextStart(xml)) {
        if (xml.name() != QLatin1String("table"))
            continue;
        const QString tableName = xml.attributes().value(QLatin1String("table:name")).toString();
        const bool wanted = activeName.isEmpty() || tableName == activeName;
        if (!wanted && first) {
            xml.skipCurrentElement();
            continue;
        }
        SheetBuilder builder;
        int row = 0;
        // Counts the table and the containers entered below. A row does not count: the cell loop
        // reads up to and including the row's end tag, so that tag never reaches the depth.
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement()) {
                --depth;
                continue;
            }
            if (!xml.isStartElement())
                continue;
            if (xml.name() != QLatin1String("table-row")) {
                // Column definitions, row groups and headers: go into them, rows may stand inside.
                if (xml.name() == QLatin1String("table-columns") ||
                    xml.name() == QLatin1String("table-row-group") ||
                    xml.name() == QLatin1String("table-header-rows") ||
                    xml.name() == QLatin1String("table-rows"))
                    ++depth;
                else
                    xml.skipCurrentElement();
                continue;
            }
            // Equal neighbouring rows are stored once with a count; a missing count reads as 0 and
            // is raised to 1.
            const int rowRepeat =
                std::max(1, xml.attributes().value(QLatin1String("table:number-rows-repeated")).toInt());
            int column = 0;
            bool rowHasValue = false;
            // The row's values are collected first, because a repeated row writes them several
            // times.
            std::vector<std::pair<int, QString>> values;
            while (xml.readNextStartElement()) {
                // Covered cells lie under a merged one. They still take up their columns, and
                // leaving them out would shift the cells after them to the left.
                const bool cell = xml.name() == QLatin1String("table-cell") ||
                                  xml.name() == QLatin1String("covered-table-cell");
                if (!cell) {
                    xml.skipCurrentElement();
                    continue;
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                const int repeat =
                    std::max(1, attributes.value(QLatin1String("table:number-columns-repeated")).toInt());
                const QString type = attributes.value(QLatin1String("office:value-type")).toString();
                QString text;
                // The stored value is used, not the displayed text: a cell shown as 12% gives
                // "0.12", and currency signs or digit grouping do not get in.
                if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
                    type == QLatin1String("currency")) {
                    bool ok = false;
                    const double number = attributes.value(QLatin1String("office:value")).toDouble(&ok);
                    if (ok)
                        text = numberText(number);
                    xml.skipCurrentElement();
                } else if (type == QLatin1String("date")) {
                    // Dates are taken from the attribute for the same reason, so the cell's date
                    // format has no influence. Types not handled here, such as strings, use the
                    // displayed paragraphs.
                    text = attributes.value(QLatin1String("office:date-value")).toString();
                    xml.skipCurrentElement();
                } else {
                    text = odsParagraphs(xml);
                }
                if (!text.isEmpty()) {
                    // Only cells with a value are held to the limit, since an empty cell may be
                    // repeated up to the sheet's edge just to carry a format. The sum is made in
                    // 64 bits, so a large repeat count cannot overflow it.
                    if (static_cast<long long>(column) + repeat > kWorkbookMaxColumns)
                        throw WorkbookError("the sheet has a value beyond column " +
                                            std::to_string(kWorkbookMaxColumns));
                    for (int i = 0; i < repeat; ++i)
                        values.emplace_back(column + i, text);
                    rowHasValue = true;
                }
                // Stops one past the limit: the position stays a small number however many repeats
                // follow, and a value after it still fails the check above.
                column = static_cast<int>(
                    std::min<long long>(static_cast<long long>(column) + repeat, kWorkbookMaxColumns + 1));
            }
            if (rowHasValue) {
                // Rows follow the same rule: a repeated empty row beyond the limit is harmless, a
                // filled one is an error. The check comes before the copies are made.
                if (static_cast<long long>(row) + rowRepeat > kWorkbookMaxRows)
                    throw WorkbookError("the sheet has a value beyond row " +
                                        std::to_string(kWorkbookMaxRows));
                for (int r = 0; r < rowRepeat; ++r)
                    for (const auto& [at, text] : values)
                        builder.set(row + r, at, text);
            }
            // Capped like the column, so later empty rows cannot overflow the position.
            row = static_cast<int>(
                std::min<long long>(static_cast<long long>(row) + rowRepeat, kWorkbookMaxRows + 1));
        }
        WorkbookSheet sheet = builder.take();
        // The wanted table ends the reading at once; tables after it are not looked at.
        if (wanted)
            return sheet;
        first = std::move(sheet);
    }
    checkXml(xml, QStringLiteral("content.xml"));
    if (first)
        return std::move(*first);
    throw WorkbookError("the workbook has no table");
}

} // namespace

QString WorkbookSheet::cell(int row, int column) const {
    // A position outside the used range is an empty text, so callers need not compare with the
    // sheet's size, and a column of -1 is allowed. Inside the range, each line has the full width
    // that take() gave it.
    if (row < 0 || row >= rows || column < 0 || column >= columns)
        return {};
    return cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

WorkbookSheet readActiveSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError("cannot open the workbook: " + file.errorString().toStdString());
    // Peeking leaves the position at the start, so readAll below still gets the whole file. The
    // type is told from these bytes and not from the file's extension.
    const QByteArray head = file.peek(8);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        // Closed here because FreeXL opens the file again by its path.
        file.close();
        // Excel keeps a password-protected .xlsx in such a container too.
        if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            throw WorkbookError("the workbook is password-protected (encrypted)");
        return readXls(path);
    }
    if (!head.startsWith("PK\x03\x04"))
        throw WorkbookError("this is no workbook (.xls, .xlsx or .ods)");
    // Checked before readAll, which loads the whole file into memory.
    if (file.size() > static_cast<qint64>(ZipReader::kMaxEntrySize))
        throw WorkbookError("the workbook is too large");
    try {
        const ZipReader zip(file.readAll());
        if (zip.contains(QStringLiteral("xl/workbook.xml")))
            return readXlsx(zip);
        if (zip.contains(QStringLiteral("content.xml"))) {
            // An encrypted .ods still has a content.xml, but its bytes are no XML. The manifest is
            // asked first, so the user hears of the password and not of a damaged workbook.
            if (zip.contains(QStringLiteral("META-INF/manifest.xml")) &&
                zip.read(QStringLiteral("META-INF/manifest.xml")).contains("encryption-data"))
                throw WorkbookError("the workbook is password-protected (encrypted)");
            return readOds(zip);
        }
        if (zip.contains(QStringLiteral("EncryptedPackage")))
            throw WorkbookError("the workbook is password-protected");
    } catch (const ZipError& error) {
        // Covers the opening of the archive as well as reads inside the readers, as they run
        // within this try block.
        throw WorkbookError(std::string("the workbook is damaged: ") + error.what());
    }
    throw WorkbookError("this zip archive is no workbook (.xlsx or .ods)");
}

} // namespace ats::client
