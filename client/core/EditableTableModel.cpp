/*
 * Holds database rows in memory as an editable Qt table, with at most one row under edit at a
 * time. open() runs the select and fills the rows; setData() converts typed input, makes the row
 * current through edit() and changes only memory. post() then runs the hooks, draws a key if one
 * is needed and has write() send an insert or update, while cancel() puts the old values back.
 * Moving to another row, inserting, sorting and refreshing all post first and stop if that fails.
 * Each record keeps its values as last read or posted, and their keys address the row in updates
 * and deletes.
 */
#include "client/core/EditableTableModel.h"

#include "client/core/DataModule.h"
#include "client/core/LookupModel.h"
#include "shared/auth/PasswordHash.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/Generators.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "shared/widgets/Translator.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <strings.h>

namespace ats::client {

namespace {

// Compares names without regard to ASCII case. The sizes are compared first because strncasecmp
// looks at a.size() characters only, and a string_view need not end in a zero byte.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Three-way comparison for sorting and lookup: negative, zero or positive. An invalid or null
// value equals another such value and comes before everything else, so empty cells lead an
// ascending sort.
int compareValues(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || a.isNull())
        return (!b.isValid() || b.isNull()) ? 0 : -1;
    if (!b.isValid() || b.isNull())
        return 1;
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    // Reached only when QVariant finds the two values unordered, for instance types it cannot
    // compare; their texts then decide, so the sort still gets an answer.
    return QString::localeAwareCompare(a.toString(), b.toString());
}

} // namespace

// Turns masked input into a time and falls back to midnight instead of reporting an error. An
// unfilled mask fails the pattern, and "25:00:00" matches it but gives an invalid QTime, so both
// become 00:00:00.
QTime timeFromMaskText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch()) {
        const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (time.isValid())
            return time;
    }
    return QTime(0, 0, 0);
}

// Plain gives up to 15 significant digits with no grouping. The other formats show at least two
// decimals and at most three (Price) or four, with thousands split by spaces: 1234.5 as Price goes
// "1234.500", "1234.50", "1 234.50", the point then being replaced by the locale's own.
QString formatNumber(double value, NumberFormat format) {
    if (format == NumberFormat::Plain)
        return QString::number(value, 'g', 15);
    const int minDecimals = 2;
    const int maxDecimals = format == NumberFormat::Price ? 3 : 4;
    // The sign is left off here and put back at the end, so the grouping loop below counts digits
    // only.
    QString digits = QString::number(std::fabs(value), 'f', maxDecimals);
    // Drop the optional decimals that are zero.
    while (digits.size() > 0 && digits.endsWith(QLatin1Char('0')) &&
           digits.size() - digits.indexOf(QLatin1Char('.')) - 1 > minDecimals)
        digits.chop(1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = digits.left(point);
    const QString fraction = digits.mid(point + 1);
    // Works from the right so that earlier insertions do not shift the later positions: "1234567"
    // gets a space at 4, then at 1, giving "1 234 567".
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(' '));
    // A negative value that rounds to nothing loses its minus: -0.00001 as Price becomes "0.00",
    // not "-0.00".
    const bool negative =
        value < 0 && (whole != QLatin1String("0") || fraction.count(QLatin1Char('0')) != fraction.size());
    return (negative ? QStringLiteral("-") : QString()) + whole + QLocale().decimalPoint() + fraction;
}

// The number holds red in the lowest byte, then green, then blue, so 255 is pure red and 16711680
// (0xFF0000) is pure blue. Null, zero and negative numbers give an invalid QColor, meaning no
// colour.
QColor colourFromWindows(const QVariant& value) {
    if (!value.isValid() || value.isNull() || value.toLongLong() <= 0)
        return {};
    const qlonglong bgr = value.toLongLong();
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// Packs the colour in the byte order colourFromWindows() unpacks. An invalid colour is stored as
// 0, which that function reads back as no colour.
QVariant windowsFromColour(const QColor& colour) {
    if (!colour.isValid())
        return QVariant::fromValue(static_cast<qlonglong>(0));
    return QVariant::fromValue(
        static_cast<qlonglong>(colour.red() | (colour.green() << 8) | (colour.blue() << 16)));
}

EditableTableModel::EditableTableModel(DataModule& dataModule, TableDef table, std::vector<FieldDef> fields,
                                       QObject* parent)
    : QAbstractTableModel(parent), m_dataModule(dataModule), m_table(std::move(table)),
      m_fields(std::move(fields)) {}

// Linear search that ignores case and returns the first match, or -1 for an unknown name. Callers
// that look up key fields use the result unchecked, so every key field of the table must also be
// listed in m_fields.
int EditableTableModel::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (sameName(m_fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// Replaces the value-to-label list of a field and repaints its column, since displayText() takes
// the labels from it. An unknown field name is ignored.
void EditableTableModel::setChoices(std::string_view fieldName, std::vector<Choice> choices) {
    const int column = fieldIndex(fieldName);
    if (column < 0)
        return;
    m_fields[static_cast<std::size_t>(column)].choices = std::move(choices);
    if (!m_rows.empty())
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

// Runs the select with the current parameters and replaces all rows. A pending edit is dropped,
// not written; refresh() is the way to post it first. On failure the model ends up empty and
// closed, and reopened is emitted in either case.
bool EditableTableModel::open() {
    std::vector<Record> rows;
    const bool read = m_dataModule.guarded([&] {
        // Reading goes through its own transaction, trRead(), while writes and key generation use
        // trUpdate().
        db::Statement statement(m_dataModule.trRead(), m_table.select);
        for (std::size_t i = 0; i < m_params.size(); ++i) {
            const QVariant& param = m_params[i];
            const int at = static_cast<int>(i);
            // The type held by the variant picks the binding: strings go out as code page 1251,
            // doubles as doubles, and whatever remains as a 64-bit integer.
            if (!param.isValid() || param.isNull())
                statement.setNull(at);
            else if (param.typeId() == QMetaType::QString)
                statement.setString(at, cnst::toCp1251(param.toString()));
            else if (param.typeId() == QMetaType::Double)
                statement.setDouble(at, param.toDouble());
            else
                statement.setInt64(at, param.toLongLong());
        }
        db::ResultSet cursor = statement.open();
        while (cursor.next()) {
            const db::Row& row = cursor.row();
            Record record;
            record.values.resize(m_fields.size());
            // Columns are matched by name, so their order in the select does not matter. A field
            // the select does not return keeps an invalid value.
            for (std::size_t f = 0; f < m_fields.size(); ++f)
                if (const std::optional<int> at = row.findColumn(m_fields[f].name))
                    record.values[f] = rowValue(row, *at);
            // This snapshot supplies the key values for later updates and deletes, even after the
            // user has changed the key in the row.
            record.original = record.values;
            rows.push_back(std::move(record));
        }
    });
    // The rows were collected in a local vector, so the model changes only inside this reset and
    // views never see a half-read table.
    beginResetModel();
    m_rows = read ? std::move(rows) : std::vector<Record>{};
    m_open = read;
    // Remembered before m_editRow is cleared, so that listeners hear that editing ended, and only
    // once the reset is complete.
    const bool wasEditing = m_editRow >= 0;
    m_editRow = -1;
    m_editIsNew = false;
    endResetModel();
    if (wasEditing)
        emit editingChanged(false);
    emit reopened();
    return read;
}

// Discards the rows and any unposted changes without writing them. With m_open false, edit(),
// insert() and remove() refuse until open() succeeds again.
void EditableTableModel::close() {
    beginResetModel();
    m_rows.clear();
    m_open = false;
    m_editRow = -1;
    endResetModel();
}

// Posts the pending row before reading again, because open() would throw it away. If the post is
// refused, the rows and the edit stay as they are.
bool EditableTableModel::refresh() {
    if (!post())
        return false;
    return open();
}

// The one place where an edit starts or ends outside open() and close(); row -1 means no edit. The
// values are copied on entry so that cancel() can restore them, and the signal is sent only when
// the state flips between editing and not editing.
void EditableTableModel::setEditing(int row, bool isNew) {
    const bool was = m_editRow >= 0;
    m_editRow = row;
    m_editIsNew = isNew;
    if (row >= 0)
        m_editBackup = valuesOf(row);
    if (was != (row >= 0))
        emit editingChanged(row >= 0);
}

// Makes the row current for editing, posting any other pending row first. Returns false if the
// model does not allow it or that post fails, in which case the earlier row stays under edit.
bool EditableTableModel::edit(int row) {
    if (m_readOnly || !m_open || row < 0 || row >= rowCount())
        return false;
    // Must come before the insert-only test: a freshly inserted row is already the current one,
    // and this lets it go on being filled in although existing rows are locked.
    if (m_editRow == row)
        return true;
    if (m_insertOnly)
        return false;
    if (!post())
        return false;
    setEditing(row, false);
    return true;
}

// Takes the next generator value in a transaction of its own, finished before the row itself is
// written. If the database call fails, the result is an invalid variant, which callers must test
// for.
QVariant EditableTableModel::nextKey() {
    QVariant key;
    m_dataModule.guarded([&] {
        db::TransactionGuard guard(m_dataModule.trUpdate());
        key = QVariant::fromValue(
            static_cast<qlonglong>(db::nextGeneratorValue(m_dataModule.trUpdate(), m_table.generator, 1)));
        guard.commit();
    });
    return key;
}

// Adds an empty row at the given place, or at the end if the place is out of range, and puts it
// under edit. Nothing reaches the database until post().
bool EditableTableModel::insert(int row) {
    if (m_readOnly || !m_open)
        return false;
    if (!post())
        return false;
    if (row < 0 || row > rowCount())
        row = rowCount();
    Record record;
    record.values.resize(m_fields.size());
    record.original.resize(m_fields.size());
    // With NewRow the key is drawn now, so it is visible while the row is being filled in; with
    // BeforePost it is left to post(). If no key can be had, no row is added.
    if (m_table.keyFrom == TableDef::KeyFrom::NewRow && !m_table.keyFields.empty()) {
        const QVariant key = nextKey();
        if (!key.isValid())
            return false;
        record.values[static_cast<std::size_t>(fieldIndex(m_table.keyFields.front()))] = key;
    }
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, std::move(record));
    endInsertRows();
    // Editing starts before the hook runs, so onNewRow can fill in defaults with setValue():
    // edit() then finds the row already current and returns at once.
    setEditing(row, true);
    if (onNewRow)
        onNewRow(*this, row);
    return true;
}

// Binds one value by the kind of its field, not by the type held in the variant. The index is the
// parameter's place in the statement, whereas column is the place in m_fields.
void EditableTableModel::bindValue(db::Statement& statement, int index, int column,
                                   const QVariant& value) const {
    if (!value.isValid() || value.isNull()) {
        statement.setNull(index);
        return;
    }
    switch (field(column).kind) {
    case FieldKind::Text:
    case FieldKind::Password: {
        const QString text = value.toString();
        // Empty text is stored as NULL, so a cleared text cell and one never filled look the same
        // in the database.
        if (text.isEmpty())
            statement.setNull(index);
        else
            statement.setString(index, cnst::toCp1251(text));
        return;
    }
    case FieldKind::Integer:
    case FieldKind::Flag:
    case FieldKind::Colour:
        statement.setInt64(index, value.toLongLong());
        return;
    case FieldKind::Double:
        statement.setDouble(index, value.toDouble());
        return;
    case FieldKind::Date: {
        const QDate d = value.toDate();
        statement.setDate(index, db::Date{d.year(), d.month(), d.day()});
        return;
    }
    case FieldKind::Time: {
        const QTime t = value.toTime();
        // The fraction is passed in tenths of a millisecond: 250 ms becomes 2500.
        statement.setTime(index, db::Time{t.hour(), t.minute(), t.second(), t.msec() * 10});
        return;
    }
    case FieldKind::Timestamp: {
        const QDateTime ts = value.toDateTime();
        const QDate d = ts.date();
        const QTime t = ts.time();
        statement.setTimestamp(index,
                               db::Timestamp{db::Date{d.year(), d.month(), d.day()},
                                             db::Time{t.hour(), t.minute(), t.second(), t.msec() * 10}});
        return;
    }
    }
}

// Sends the row as an insert or an update, depending on m_editIsNew, with just the fields marked
// as written. Database errors are left to travel up to post(), which restores the key and reports
// them.
void EditableTableModel::write(int row) {
    Record& record = m_rows.at(static_cast<std::size_t>(row));
    std::vector<int> columns;
    for (std::size_t f = 0; f < m_fields.size(); ++f)
        if (m_fields[f].written)
            columns.push_back(static_cast<int>(f));
    std::string sql;
    if (m_editIsNew) {
        std::string names;
        std::string marks;
        for (int column : columns) {
            names += (names.empty() ? "" : ", ") + field(column).name;
            marks += marks.empty() ? "?" : ", ?";
        }
        sql = "insert into " + m_table.table + " (" + names + ") values (" + marks + ")";
    } else {
        std::string sets;
        for (int column : columns)
            sets += (sets.empty() ? "" : ", ") + field(column).name + " = ?";
        // An update needs at least one key field. With fields ID and NAME and key ID the text
        // becomes "set ID = ?, NAME = ? where ID = ?".
        std::string where;
        for (const std::string& key : m_table.keyFields)
            where += (where.empty() ? "" : " and ") + key + " = ?";
        sql = "update " + m_table.table + " set " + sets + " where " + where;
    }
    db::Transaction& update = m_dataModule.trUpdate();
    db::TransactionGuard guard(update);
    db::Statement statement(update, sql);
    // Parameters are numbered from 0 in the order of the question marks: first the written
    // columns, then the keys.
    int at = 0;
    for (int column : columns)
        bindValue(statement, at++, column, record.values[static_cast<std::size_t>(column)]);
    // The where part takes the original key values. If a key was changed from 5 to 7, the
    // statement sets 7 where the key is still 5; the new value would find no such row.
    if (!m_editIsNew)
        for (const std::string& key : m_table.keyFields) {
            const int column = fieldIndex(key);
            bindValue(statement, at++, column, record.original[static_cast<std::size_t>(column)]);
        }
    statement.execute();
    guard.commit();
}

// Writes the pending row and ends the edit; true also when there was nothing to post. On any
// refusal the row stays under edit with its values, so the user can correct it or cancel.
bool EditableTableModel::post() {
    if (m_editRow < 0)
        return true;
    if (m_dataModule.isEnding())
        return false;
    const int row = m_editRow;
    // beforePost runs ahead of canPost, so the check sees whatever values the first hook filled
    // in.
    if (beforePost)
        beforePost(*this, row);
    if (canPost && !canPost(*this, row))
        return false;
    Record& record = m_rows.at(static_cast<std::size_t>(row));
    QVariant generated;
    if (m_editIsNew && m_table.keyFrom == TableDef::KeyFrom::BeforePost && !m_table.keyFields.empty()) {
        const std::size_t keyAt = static_cast<std::size_t>(fieldIndex(m_table.keyFields.front()));
        // A key that the user or a hook has already supplied is kept; one is drawn only when the
        // field is still invalid.
        if (!record.values[keyAt].isValid()) {
            generated = nextKey();
            if (!generated.isValid())
                return false;
            record.values[keyAt] = generated;
        }
    }
    try {
        write(row);
    } catch (const db::DbError& error) {
        if (generated.isValid()) // the next attempt takes a fresh key
            record.values[static_cast<std::size_t>(fieldIndex(m_table.keyFields.front()))] = QVariant();
        // The hook gets the first say: true means it has dealt with the error. Otherwise
        // handleDbError() decides, and an error it does not take is thrown on to the caller.
        if (onPostRefused && onPostRefused(error))
            return false;
        if (!m_dataModule.handleDbError(error))
            throw;
        return false;
    }
    // From here on the new values are what the database holds, so the next update or delete of
    // this row must look for the new key.
    record.original = record.values;
    // The edit ends before afterPost and rowPosted run, so a handler that calls post() again finds
    // nothing pending instead of writing the row twice.
    setEditing(-1, false);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    if (afterPost)
        afterPost(*this, row);
    emit rowPosted(row);
    return true;
}

// Undoes the pending edit in memory: a new row disappears, an existing one gets back the values
// saved by setEditing().
void EditableTableModel::cancel() {
    if (m_editRow < 0)
        return;
    const int row = m_editRow;
    if (m_editIsNew) {
        // Cleared before the row goes, because m_editRow is a plain position and would otherwise
        // point at the row that moves up into its place.
        setEditing(-1, false);
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        return;
    }
    m_rows.at(static_cast<std::size_t>(row)).values = m_editBackup;
    setEditing(-1, false);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Deletes the given rows in the database first and in memory only after that succeeded. Duplicates
// and positions out of range are dropped; an empty remainder returns false. The table needs at
// least one key field.
bool EditableTableModel::remove(std::vector<int> rows) {
    if (m_readOnly || m_insertOnly || !m_open)
        return false;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= rowCount(); }),
               rows.end());
    if (rows.empty())
        return false;
    if (m_editRow >= 0) {
        const int editing = m_editRow;
        // A row under edit that is not being deleted is posted first, and a refused post stops the
        // deletion.
        if (std::find(rows.begin(), rows.end(), editing) == rows.end()) {
            if (!post())
                return false;
        } else if (m_editIsNew) {
            // A new row that was never written just goes.
            cancel();
            rows.erase(std::find(rows.begin(), rows.end(), editing));
            // Rows below the vanished one have moved up. With rows 2, 4 and 6 and a new row at 4,
            // the list becomes 2 and 5.
            for (int& row : rows)
                if (row > editing)
                    --row;
            if (rows.empty())
                return true;
        } else {
            // The changes are pointless on a row about to be deleted, so they are dropped rather
            // than written.
            cancel();
        }
    }
    std::string where;
    for (const std::string& key : m_table.keyFields)
        where += (where.empty() ? "" : " and ") + key + " = ?";
    const bool deleted = m_dataModule.guarded([&] {
        db::Transaction& update = m_dataModule.trUpdate();
        // A single commit covers the whole selection along with its dependent statements.
        db::TransactionGuard guard(update);
        db::Statement statement(update, "delete from " + m_table.table + " where " + where);
        std::vector<std::unique_ptr<db::Statement>> also;
        for (const std::string& sql : m_table.deleteAlso)
            also.push_back(std::make_unique<db::Statement>(update, sql));
        const int firstKey = fieldIndex(m_table.keyFields.front());
        for (int row : rows) {
            const Values& original = m_rows[static_cast<std::size_t>(row)].original;
            // The deleteAlso statements run before the row's own delete, so dependent records are
            // gone by then. Each takes one parameter, the first key field.
            for (auto& other : also) {
                bindValue(*other, 0, firstKey, original[static_cast<std::size_t>(firstKey)]);
                other->execute();
            }
            int at = 0;
            for (const std::string& key : m_table.keyFields) {
                const int column = fieldIndex(key);
                bindValue(statement, at++, column, original[static_cast<std::size_t>(column)]);
            }
            statement.execute();
        }
        guard.commit();
    });
    if (!deleted)
        return false;
    // Goes from the bottom up so that the remaining positions stay right: removing row 5 first
    // leaves row 2 where it was.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        beginRemoveRows({}, *it, *it);
        m_rows.erase(m_rows.begin() + *it);
        endRemoveRows();
    }
    return true;
}

// Gives the value as held in memory, unposted changes included. A bad row or field name yields an
// invalid variant, which looks the same as an empty cell.
QVariant EditableTableModel::value(int row, std::string_view fieldName) const {
    const int column = fieldIndex(fieldName);
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    return valuesOf(row)[static_cast<std::size_t>(column)];
}

// Takes the same path as typing in the grid: the value is converted, and the row is put under
// edit, which may post another row first.
bool EditableTableModel::setValue(int row, std::string_view fieldName, const QVariant& value) {
    const int column = fieldIndex(fieldName);
    if (column < 0)
        return false;
    return setData(index(row, column), value, Qt::EditRole);
}

// Returns the first row whose value matches, or -1. Empty cells that hold an invalid variant never
// match, even when searching for an empty value.
int EditableTableModel::locate(std::string_view fieldName, const QVariant& value) const {
    const int column = fieldIndex(fieldName);
    if (column < 0)
        return -1;
    for (int row = 0; row < rowCount(); ++row) {
        const QVariant& held = valuesOf(row)[static_cast<std::size_t>(column)];
        if (held.isValid() && compareValues(held, value) == 0)
            return row;
        // Second chance by text, ignoring blanks at either end, so "AB  " padded by the database
        // is found when looking for "AB".
        if (held.isValid() && held.toString().trimmed() == value.toString().trimmed())
            return row;
    }
    return -1;
}

int EditableTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EditableTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

// Colour and password fields are handled before the null test because they show a fixed text
// whatever they hold, even when empty.
QString EditableTableModel::displayText(int column, const QVariant& value) const {
    const FieldDef& def = field(column);
    if (def.kind == FieldKind::Colour)
        return m_dataModule.message(msg::RSFontColor);
    if (def.kind == FieldKind::Password)
        return QString::fromUtf8(kPasswordMask);
    if (!value.isValid() || value.isNull())
        return {};
    if (!def.choices.empty()) {
        // A field with choices shows the label of the matching value; a value not in the list is
        // shown as it is.
        for (const Choice& choice : def.choices)
            if (compareValues(choice.value, value) == 0)
                return choice.label;
        return value.toString();
    }
    switch (def.kind) {
    // No text for a flag: data() presents it as a check box through CheckStateRole.
    case FieldKind::Flag:
    case FieldKind::Colour:
        return {};
    case FieldKind::Double:
        return formatNumber(value.toDouble(), def.format);
    case FieldKind::Date:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case FieldKind::Time:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldKind::Timestamp:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    default:
        return value.toString();
    }
}

QVariant EditableTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QVariant& value = valuesOf(index.row())[static_cast<std::size_t>(index.column())];
    const FieldDef& def = field(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.column(), value);
    case Qt::EditRole:
    case RawValueRole:
        // The stored hash never leaves the model.
        return def.kind == FieldKind::Password ? QVariant(QString()) : value;
    case Qt::CheckStateRole:
        // A null flag converts to 0 and therefore shows as unchecked.
        if (def.kind == FieldKind::Flag)
            return value.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        return def.hint.isEmpty() ? QVariant() : QVariant(def.hint);
    case Qt::ForegroundRole:
        if (foreground)
            if (const std::optional<QColor> colour = foreground(*this, index.row(), index.column()))
                return *colour;
        return {};
    case Qt::TextAlignmentRole:
        // Numbers are aligned right, except in fields with choices, where the cell shows a label.
        if (def.choices.empty() && (def.kind == FieldKind::Double || def.kind == FieldKind::Integer))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

// Turns input into the form kept in the row. Two empty results must not be confused: an invalid
// QVariant is a legitimate null to store, while nullopt means the input was refused and nothing
// may change.
std::optional<QVariant> EditableTableModel::convert(int column, const QVariant& value) const {
    const FieldDef& def = field(column);
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (def.kind == FieldKind::Password) // as typed, blanks included
        return QVariant(QString::fromStdString(auth::hashPassword(cnst::toCp1251(value.toString()))));
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString().trimmed() : QString();
    // Blank text clears the cell: an empty string for text fields, null for the others. Time is
    // left out because timeFromMaskText() turns a blank mask into midnight.
    if (isText && text.isEmpty() && def.kind != FieldKind::Time)
        return def.kind == FieldKind::Text ? QVariant(QString()) : QVariant();
    switch (def.kind) {
    case FieldKind::Text:
        return QVariant(value.toString());
    case FieldKind::Password:
        break; // handled above
    case FieldKind::Integer:
    case FieldKind::Flag:
    case FieldKind::Colour: {
        bool ok = false;
        const qlonglong number = isText ? text.toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok) {
            m_dataModule.showMessage(errors::MessageKind::Error,
                                     m_dataModule.message(msg::RSValueNotANumber).arg(value.toString()));
            return std::nullopt;
        }
        return QVariant::fromValue(number);
    }
    case FieldKind::Double: {
        bool ok = false;
        double number = 0;
        if (isText) {
            QString normal = text;
            // Accepts grouped numbers and either decimal sign: "1 234,5" becomes "1234.5".
            normal.remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
            number = normal.toDouble(&ok);
        } else {
            number = value.toDouble(&ok);
        }
        if (!ok || !std::isfinite(number)) {
            m_dataModule.showMessage(errors::MessageKind::Error,
                                     m_dataModule.message(msg::RSValueNotANumber).arg(value.toString()));
            return std::nullopt;
        }
        return QVariant(number);
    }
    case FieldKind::Date: {
        QDate date = isText ? QDate::fromString(text, QStringLiteral("dd.MM.yyyy")) : value.toDate();
        // The strict pattern wants two digits for day and month; this second try also takes single
        // ones.
        if (isText && !date.isValid())
            date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
        if (!date.isValid()) {
            m_dataModule.showMessage(errors::MessageKind::Error,
                                     m_dataModule.message(msg::RSValueNotADate).arg(value.toString()));
            return std::nullopt;
        }
        return QVariant(date);
    }
    case FieldKind::Time:
        if (isText)
            return QVariant(timeFromMaskText(value.toString()));
        return QVariant(value.toTime().isValid() ? value.toTime() : QTime(0, 0, 0));
    case FieldKind::Timestamp: {
        const QDateTime stamp =
            isText ? QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy hh:mm:ss")) : value.toDateTime();
        if (!stamp.isValid()) {
            m_dataModule.showMessage(errors::MessageKind::Error,
                                     m_dataModule.message(msg::RSValueNotADate).arg(value.toString()));
            return std::nullopt;
        }
        return QVariant(stamp);
    }
    }
    return std::nullopt;
}

// Entry point for grid edits, check boxes and setValue(). It changes memory only; the row is
// written when post() runs.
bool EditableTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || m_readOnly)
        return false;
    QVariant given = value;
    if (role == Qt::CheckStateRole) {
        if (field(index.column()).kind != FieldKind::Flag)
            return false;
        given = QVariant::fromValue(static_cast<qlonglong>(value.toInt() == Qt::Checked ? 1 : 0));
    } else if (role != Qt::EditRole) {
        return false;
    }
    // An empty password leaves the stored one alone: the grid never shows what is stored.
    if (field(index.column()).kind == FieldKind::Password && (!given.isValid() || given.toString().isEmpty()))
        return true;
    // Converting comes before edit(), so bad input neither starts an edit nor causes another
    // pending row to be posted.
    const std::optional<QVariant> converted = convert(index.column(), given);
    if (!converted)
        return false;
    if (!edit(index.row()))
        return false;
    m_rows[static_cast<std::size_t>(index.row())].values[static_cast<std::size_t>(index.column())] =
        *converted;
    emit dataChanged(index, index);
    return true;
}

// In insert-only mode just the new row under edit can be changed. A field's readOnly mark is
// applied here and not tested in setData(), so hooks can still fill such a field through
// setValue().
Qt::ItemFlags EditableTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const FieldDef& def = field(index.column());
    if (m_readOnly || def.readOnly || (m_insertOnly && !(isNewRow() && index.row() == m_editRow)))
        return result;
    if (def.kind == FieldKind::Flag)
        return result | Qt::ItemIsUserCheckable;
    return result | Qt::ItemIsEditable;
}

QVariant EditableTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return field(section).title;
    // Hands out the field's own name, which stays the same when setHeaderData() replaces the
    // visible title.
    if (role == lang::HeaderKeyRole)
        return QString::fromStdString(field(section).name);
    if (role == Qt::ToolTipRole && !field(section).hint.isEmpty())
        return field(section).hint;
    return {};
}

bool EditableTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                       int role) {
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= columnCount())
        return false;
    m_fields[static_cast<std::size_t>(section)].title = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// Posts first, because m_editRow is a position and the rows are about to move; if the post is
// refused, the order stays unchanged.
void EditableTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount() || !post())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Collected after the signal above, since views may create persistent indexes in answer to it,
    // and those have to be moved as well.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> order_(m_rows.size());
    std::iota(order_.begin(), order_.end(), 0);
    // Fields with choices sort by the label on screen, not by the stored value behind it.
    const bool byText = !field(column).choices.empty();
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const QVariant& va = valuesOf(a)[static_cast<std::size_t>(column)];
        const QVariant& vb = valuesOf(b)[static_cast<std::size_t>(column)];
        const int c = byText ? QString::localeAwareCompare(displayText(column, va), displayText(column, vb))
                             : compareValues(va, vb);
        // Descending order flips the comparison instead of reversing the result, so rows with
        // equal values keep their relative order both ways.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    std::vector<Record> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newPlace(m_rows.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        sorted.push_back(std::move(m_rows[static_cast<std::size_t>(order_[i])]));
        // The inverse of order_: old row to new row. If order_ is 2, 0, 1, then old row 0 lands in
        // place 1, old row 1 in place 2 and old row 2 in place 0.
        newPlace[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    for (const QModelIndex& old : before)
        after.push_back(index(newPlace[static_cast<std::size_t>(old.row())], old.column()));
    // Keeps selections and the current cell on the same records; without it they would stay at the
    // old positions and point at different data.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace ats::client
