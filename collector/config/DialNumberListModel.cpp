/*
 * Keeps one of two number lists in memory and shows it as a flat Qt table whose edits reach the
 * database row by row. The list kind given at construction decides whether m_skip or m_convert
 * holds the rows; the other vector stays empty. A cell change enters through setData, which puts
 * its row in edit and stores the value; post then writes what differs from the backup copy, while
 * cancel puts that copy back. m_editRow, m_editIsNew and the backups describe one pending edit and
 * have to change together. The constructor loads no rows, so open must run before the stored ones
 * show.
 */
#include "collector/config/DialNumberListModel.h"

#include "shared/cnst/Codepage.h"

#include <algorithm>

namespace ats::config {

namespace {

// A string_view need not end in a zero byte, so its length is passed on instead of letting Qt
// search for the end.
QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Widths of the columns in the database.
constexpr int kDialNumberWidth = 40;
constexpr int kMaskWidth = 30;
constexpr int kCoWidth = 8;

} // namespace

// Each list kind fills m_titles with one title per column, because setTitle and headerData index
// it by any column below columnCount(). The labels keep the order of the constant arrays, since
// choices() pairs value and label by position.
DialNumberListModel::DialNumberListModel(List list, db::Transaction& read, db::Transaction& write,
                                         QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_read(read), m_write(write) {
    if (list == List::Skip)
        m_titles = {utf8("Пропускать данные номера")};
    for (const auto& [value, name] : kFlagConvertNames)
        m_flagConvertLabels << utf8(name);
    for (const auto& [value, name] : kFlagDirectionNames)
        m_flagDirectionLabels << utf8(name);
    if (list == List::Convert)
        m_titles = {utf8("Изменять номера"), utf8("на данные номера"), utf8("по CO линии"),
                    utf8("если изменяемый номер"), utf8("если звонок")};
}

// The skip list has one column, so the column argument is ignored there. For the conversion list a
// column out of range, such as -1 or 5, gives an empty string, not a null pointer.
const char* DialNumberListModel::fieldName(int column) const {
    if (m_list == List::Skip)
        return "DIAL_NUMBER";
    static const char* const names[ConvertColumnCount] = {
        "DIAL_NUMBER_MASK_ORIGINAL", "DIAL_NUMBER_MASK_CONVERT", "CO", "FLAG_CONVERT", "FLAG_DIRECTION"};
    return column >= 0 && column < ConvertColumnCount ? names[column] : "";
}

// The stored value comes from the constant array and the text from the label list at the same
// index, so changed labels leave the stored numbers alone. An empty result is how data() and
// setData() recognize a column of free text.
std::vector<DialNumberListModel::Choice> DialNumberListModel::choices(int column) const {
    std::vector<Choice> result;
    if (m_list == List::Convert && column == FlagConvert) {
        for (std::size_t i = 0; i < kFlagConvertNames.size(); ++i)
            result.emplace_back(QVariant(kFlagConvertNames[i].first),
                                m_flagConvertLabels.value(static_cast<int>(i)));
    } else if (m_list == List::Convert && column == FlagDirection) {
        for (std::size_t i = 0; i < kFlagDirectionNames.size(); ++i)
            result.emplace_back(QVariant(kFlagDirectionNames[i].first),
                                m_flagDirectionLabels.value(static_cast<int>(i)));
    }
    return result;
}

int DialNumberListModel::maxLength(int column) const {
    if (m_list == List::Skip)
        return kDialNumberWidth;
    switch (column) {
    case MaskOriginal:
    case MaskConvert:
        return kMaskWidth;
    case Co:
        return kCoWidth;
    default:
        return 0;
    }
}

void DialNumberListModel::setTitle(int column, const QString& title) {
    if (column < 0 || column >= columnCount())
        return;
    m_titles[static_cast<std::size_t>(column)] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Labels are replaced by position up to the shorter of the two lists: two labels given for the
// three directions leave the third as it was, and surplus ones are ignored.
void DialNumberListModel::setChoiceLabels(int column, const QStringList& labels) {
    QStringList* target = m_list != List::Convert   ? nullptr
                          : column == FlagConvert   ? &m_flagConvertLabels
                          : column == FlagDirection ? &m_flagDirectionLabels
                                                    : nullptr;
    if (target == nullptr)
        return;
    for (int i = 0; i < target->size() && i < labels.size(); ++i)
        (*target)[i] = labels[i];
    // An empty table has no last row to build the range from, so the signal is sent only when rows
    // exist.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

void DialNumberListModel::open() {
    // Read first: a failed read leaves the rows shown as they were.
    std::vector<SkipDialNumber> skip;
    std::vector<ConvertDialNumber> convert;
    if (m_list == List::Skip)
        skip = listSkipDialNumbers(m_read);
    else
        convert = listConvertDialNumbers(m_read);
    // The rows and the edit state are replaced inside one reset. A kept m_editRow would point at
    // whatever row now has that position, and the backup would belong to a different key.
    beginResetModel();
    m_skip = std::move(skip);
    m_convert = std::move(convert);
    m_editRow = -1;
    m_editIsNew = false;
    m_skipBackup.reset();
    m_convertBackup.reset();
    endResetModel();
    emit editingChanged(false);
}

// Switches the edit state and takes the backup from the row as it is now, so it must run before
// the first change to that row. The old backups are dropped here, so post() and cancel() call it
// last. A new row gets no backup, having no stored values to return to. The signal is sent only
// when the model as a whole goes into or out of edit.
void DialNumberListModel::setEditing(int row, bool isNew) {
    const bool was = isEditing();
    m_editRow = row;
    m_editIsNew = row >= 0 && isNew;
    m_skipBackup.reset();
    m_convertBackup.reset();
    if (row >= 0 && !isNew) {
        if (m_list == List::Skip)
            m_skipBackup = m_skip.at(static_cast<std::size_t>(row));
        else
            m_convertBackup = m_convert.at(static_cast<std::size_t>(row));
    }
    if (was != isEditing())
        emit editingChanged(isEditing());
}

// Asking for the row already in edit does nothing; posting it here would write a half-finished
// edit. If post() throws, setEditing is not reached and the earlier row remains in edit.
void DialNumberListModel::edit(int row) {
    if (row < 0 || row >= rowCount() || row == m_editRow)
        return;
    post();
    setEditing(row, false);
}

int DialNumberListModel::insert(int row) {
    post();
    // Any position outside the list means the end: with 3 rows, both -1 and 9 give 3, while 1 puts
    // the new row before the second one.
    const int position = row < 0 || row > rowCount() ? rowCount() : row;
    beginInsertRows({}, position, position);
    if (m_list == List::Skip) {
        m_skip.insert(m_skip.begin() + position, SkipDialNumber{});
    } else {
        ConvertDialNumber rule;
        rule.FLAG_CONVERT = kConvertAtStart;
        rule.FLAG_DIRECTION = -1; // the column's own default: any call
        m_convert.insert(m_convert.begin() + position, rule);
    }
    endInsertRows();
    setEditing(position, true);
    return position;
}

// An exception from the write skips the closing setEditing, so the row, its new-row mark and its
// backup survive for another try. After an insert the returned key is stored in the row, because
// later updates and deletes find the row by it.
void DialNumberListModel::post() {
    if (!isEditing())
        return;
    const auto row = static_cast<std::size_t>(m_editRow);
    if (m_list == List::Skip) {
        SkipDialNumber& current = m_skip.at(row);
        if (m_editIsNew)
            current.ID_SKIP_DIAL_NUMBER = insertSkipDialNumber(m_write, current);
        else
            updateSkipDialNumber(m_write, *m_skipBackup, current);
    } else {
        ConvertDialNumber& current = m_convert.at(row);
        if (m_editIsNew)
            current.ID_CONVERT_DIAL_NUMBER = insertConvertDialNumber(m_write, current);
        else
            updateConvertDialNumber(m_write, *m_convertBackup, current);
    }
    setEditing(-1, false);
}

void DialNumberListModel::cancel() {
    if (!isEditing())
        return;
    const int row = m_editRow;
    if (m_editIsNew) {
        beginRemoveRows({}, row, row);
        if (m_list == List::Skip)
            m_skip.erase(m_skip.begin() + row);
        else
            m_convert.erase(m_convert.begin() + row);
        endRemoveRows();
    } else {
        // The values are copied back before setEditing(-1), which clears the backup they come
        // from.
        if (m_list == List::Skip)
            m_skip.at(static_cast<std::size_t>(row)) = *m_skipBackup;
        else
            m_convert.at(static_cast<std::size_t>(row)) = *m_convertBackup;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    setEditing(-1, false);
}

void DialNumberListModel::remove(int row) {
    if (row < 0 || row >= rowCount())
        return;
    // A new row has no key from the database yet, so there is nothing to delete there and cancel()
    // takes it off the list.
    if (row == m_editRow && m_editIsNew) {
        cancel();
        return;
    }
    // The database goes first: if the delete throws, neither the list nor the edit state has been
    // touched.
    if (m_list == List::Skip)
        deleteSkipDialNumber(m_write, m_skip.at(static_cast<std::size_t>(row)).ID_SKIP_DIAL_NUMBER);
    else
        deleteConvertDialNumber(m_write, m_convert.at(static_cast<std::size_t>(row)).ID_CONVERT_DIAL_NUMBER);
    // A pending edit of another row is kept, not posted, and its index follows the shift: with row
    // 4 in edit, removing row 1 makes m_editRow 3. Its backup stays valid because the row itself
    // is unchanged.
    if (row == m_editRow)
        setEditing(-1, false);
    else if (m_editRow > row)
        --m_editRow;
    beginRemoveRows({}, row, row);
    if (m_list == List::Skip)
        m_skip.erase(m_skip.begin() + row);
    else
        m_convert.erase(m_convert.begin() + row);
    endRemoveRows();
}

// A failed post() throws before open() runs, so the pending edit is not lost to the reload.
void DialNumberListModel::refresh() {
    post();
    open();
}

// Table cells have no children, so a valid parent has no rows; columnCount follows the same rule.
int DialNumberListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_list == List::Skip ? m_skip.size() : m_convert.size());
}

int DialNumberListModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_list == List::Skip ? 1 : ConvertColumnCount;
}

// Gives the raw value behind a cell, with cp1251 texts turned into QString. The row must exist,
// otherwise at() throws std::out_of_range.
QVariant DialNumberListModel::value(int row, int column) const {
    const auto r = static_cast<std::size_t>(row);
    if (m_list == List::Skip)
        return cnst::fromCp1251(m_skip.at(r).DIAL_NUMBER);
    const ConvertDialNumber& rule = m_convert.at(r);
    switch (column) {
    case MaskOriginal:
        return cnst::fromCp1251(rule.DIAL_NUMBER_MASK_ORIGINAL);
    case MaskConvert:
        return cnst::fromCp1251(rule.DIAL_NUMBER_MASK_CONVERT);
    case Co:
        return cnst::fromCp1251(rule.CO);
    case FlagConvert:
        return rule.FLAG_CONVERT;
    case FlagDirection:
        // A missing direction becomes a null QVariant, which keeps it distinct from the stored -1.
        return rule.FLAG_DIRECTION ? QVariant(*rule.FLAG_DIRECTION) : QVariant();
    default:
        return {};
    }
}

// Stores without checks, signals or a backup; setData does all three around this call.
void DialNumberListModel::setValue(int row, int column, const QVariant& value) {
    const auto r = static_cast<std::size_t>(row);
    if (m_list == List::Skip) {
        m_skip.at(r).DIAL_NUMBER = cnst::toCp1251(value.toString());
        return;
    }
    ConvertDialNumber& rule = m_convert.at(r);
    switch (column) {
    case MaskOriginal:
        rule.DIAL_NUMBER_MASK_ORIGINAL = cnst::toCp1251(value.toString());
        break;
    case MaskConvert:
        rule.DIAL_NUMBER_MASK_CONVERT = cnst::toCp1251(value.toString());
        break;
    case Co:
        rule.CO = cnst::toCp1251(value.toString());
        break;
    case FlagConvert:
        rule.FLAG_CONVERT = value.toInt();
        break;
    case FlagDirection:
        rule.FLAG_DIRECTION = value.isNull() ? std::nullopt : std::optional<int>(value.toInt());
        break;
    default:
        break;
    }
}

// A pick-list cell shows its label and edits its number: FLAG_DIRECTION 0 gives the label of the
// second entry for display and 0 for EditRole. A null shows as empty text, and a number outside
// the list, say 7, shows as "7".
QVariant DialNumberListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QVariant raw = value(index.row(), index.column());
    if (role == Qt::EditRole)
        return raw;
    if (role != Qt::DisplayRole)
        return {};
    const std::vector<Choice> list = choices(index.column());
    if (list.empty())
        return raw;
    if (raw.isNull())
        return QString();
    for (const Choice& choice : list) {
        if (choice.first.toInt() == raw.toInt())
            return choice.second;
    }
    return QString::number(raw.toInt()); // a value written by hand into the table
}

// The value is checked and shortened first, then compared with the stored one, and only a real
// difference puts the row in edit.
bool DialNumberListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return false;
    if (isEditing() && m_editRow != index.row())
        return false;
    QVariant stored = value;
    const std::vector<Choice> list = choices(index.column());
    if (!list.empty()) {
        const bool known = std::any_of(list.begin(), list.end(), [&](const Choice& choice) {
            return !value.isNull() && choice.first.toInt() == value.toInt();
        });
        // Null counts as unknown for both pick lists, yet the direction column accepts it because
        // that column may hold no value.
        if (!known && !(value.isNull() && index.column() == FlagDirection))
            return false;
    } else {
        // Cutting comes before the comparison: 45 characters whose first 40 match the stored skip
        // number count as no change.
        stored = value.toString().left(maxLength(index.column()));
    }
    if (this->value(index.row(), index.column()) == stored)
        return true;
    // The backup has to be taken before setValue overwrites the row, or cancel() would restore the
    // new value and post() would find nothing to write.
    if (!isEditing())
        setEditing(index.row(), false);
    setValue(index.row(), index.column(), stored);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags DialNumberListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Column headers come from m_titles; in the vertical header an asterisk marks the row in edit and
// other rows have no text.
QVariant DialNumberListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? m_titles[static_cast<std::size_t>(section)]
                                                       : QVariant();
    return section == m_editRow ? QStringLiteral("*") : QVariant();
}

} // namespace ats::config
