/*
 * Holds the fetched call log and serves it to the grid cell by cell, with colours, alignment and
 * column titles. A freshly fetched log replaces the old one inside a model reset, so m_data is
 * never null, and later calls read from it. An edit passes through flags(), is converted into a
 * copy of the row, goes to the writer, and replaces the row only when the writer returns true.
 * Display settings such as the direction texts and the watched-numbers colouring are kept here and
 * announced with dataChanged for the roles they affect.
 */
#include "client/core/CallLogModel.h"

#include "shared/widgets/Translator.h"

#include <QDate>
#include <QTime>

namespace ats::client {

namespace {

// Stored dates count days from this one: 1858-11-18 is 1, and 2000-01-01 with Julian day 2451545
// is 51544.
constexpr std::int64_t kJulianDayOfDayZero = 2400001; // 1858-11-17, day 0 of the database

// The length limits of the editable text fields.
int maxLength(CallField field) {
    return field == CallField::CD ? 2 : 40;
}

} // namespace

CallLogModel::CallLogModel(QObject* parent)
    : QAbstractTableModel(parent), m_data(std::make_unique<CallLogData>()) {
    // Titles are filled in the order of callLogColumns(), so a column number indexes both lists.
    for (const GridColumn& column : callLogColumns())
        m_titles << QString::fromUtf8(column.title);
}

CallLogModel::~CallLogModel() = default;

void CallLogModel::setData(std::unique_ptr<CallLogData> data) {
    beginResetModel();
    // A null log is replaced by an empty one, because the other methods use m_data without
    // checking it.
    m_data = data ? std::move(data) : std::make_unique<CallLogData>();
    endResetModel();
}

CallField CallLogModel::fieldOf(int column) const {
    return callLogColumns().at(static_cast<std::size_t>(column)).field;
}

void CallLogModel::setDirectionTexts(DirectionTexts texts) {
    m_directions = std::move(texts);
    const int column = gridColumnOf(CallField::FLAG_DIRECTION);
    // With no rows there is no valid last index to announce, hence the check.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

void CallLogModel::setWatchedNumbersColoured(bool on) {
    m_watchedColoured = on;
    // The colour belongs to the whole row, so every column is announced.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

void CallLogModel::setEditable(bool on) {
    m_editable = on;
}

// The row must exist. The removal has to stay between the begin and end calls, as the proxy
// updates its own row lists from these two signals.
void CallLogModel::removeCall(int row) {
    beginRemoveRows({}, row, row);
    m_data->remove(row);
    endRemoveRows();
}

// Red is in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor CallLogModel::fromWindowsColour(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// A missing value, zero or a negative number counts as no colour. The watched colour therefore
// replaces the row's font colour only when it is above zero.
QColor CallLogModel::rowColour(int row) const {
    const CallRow& call = m_data->row(row);
    QColor colour;
    const std::optional<int> font = m_data->intValue(call, CallField::COLOR_FONT);
    if (font && *font > 0)
        colour = fromWindowsColour(*font);
    if (m_watchedColoured) {
        const std::optional<int> watched = m_data->intValue(call, CallField::COLOR_FONT_LOG_CALLED_NUMBER);
        if (watched && *watched > 0)
            colour = fromWindowsColour(*watched);
    }
    return colour;
}

int CallLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_data->rowCount();
}

int CallLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(callLogColumns().size());
}

QVariant CallLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const CallField field = fieldOf(index.column());
    const CallRow& call = m_data->row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m_data->displayText(call, field, m_directions);
    case Qt::EditRole:
        if (field == CallField::TIME_LOG || field == CallField::DURATION || field == CallField::RING_TIME) {
            const QVariant value = m_data->value(call, field);
            // An empty time is given to the editor as 00:00 so that it has a time to start from.
            // RawValueRole still reports the same cell as empty.
            return value.isValid() ? value : QVariant(QTime(0, 0));
        }
        return m_data->value(call, field);
    case RawValueRole:
        return m_data->value(call, field);
    case IdRole:
        return m_data->intValue(call, CallField::ID_LOG).value_or(0);
    case Qt::ForegroundRole: {
        const QColor colour = rowColour(index.row());
        // An invalid variant lets the view fall back on its own text colour.
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        const CallFieldKind kind = fieldKind(field);
        const bool right = !callLogColumns()[static_cast<std::size_t>(index.column())].leftAligned &&
                           (kind == CallFieldKind::Money || kind == CallFieldKind::Integer);
        return QVariant::fromValue(
            Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

Qt::ItemFlags CallLogModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && m_editable && isEditableField(fieldOf(index.column())))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool CallLogModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Asking flags() again applies the editing switch and the list of editable fields to callers
    // that bypass the view.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const CallField field = fieldOf(index.column());
    // A copy is changed, so a rejected value or a failed write leaves the row in the model as it
    // was.
    CallRow changed = m_data->row(index.row());
    switch (fieldKind(field)) {
    case CallFieldKind::Date: {
        const QDate date = value.toDate();
        if (!date.isValid()) {
            emit editRejected(QStringLiteral("Неверная дата: \"%1\"").arg(value.toString()));
            return false;
        }
        m_data->setInt(changed, field, date.toJulianDay() - kJulianDayOfDayZero);
        break;
    }
    case CallFieldKind::Time: {
        // Blank text clears the ring time. In another time field blank text is no valid time and
        // is rejected below.
        if (field == CallField::RING_TIME && value.toString().trimmed().isEmpty() &&
            value.typeId() == QMetaType::QString) {
            m_data->setInt(changed, field, std::nullopt);
            break;
        }
        const QTime time = value.toTime();
        if (!time.isValid()) {
            emit editRejected(QStringLiteral("Неверное время: \"%1\"").arg(value.toString()));
            return false;
        }
        // Times are stored as seconds since midnight: 01:02:03 becomes 3723.
        m_data->setInt(changed, field, time.hour() * 3600 + time.minute() * 60 + time.second());
        break;
    }
    case CallFieldKind::Text: {
        const QString text = value.toString().trimmed();
        // The length is checked after trimming, so surrounding spaces don't count towards the
        // limit.
        if (text.size() > maxLength(field)) {
            // The number is filled in before the typed text, so a "%1" inside that text is not
            // taken for a placeholder.
            emit editRejected(QStringLiteral("Слишком длинное значение (не более %1 знаков): \"%2\"")
                                  .arg(maxLength(field))
                                  .arg(text));
            return false;
        }
        m_data->setText(changed, field, text);
        break;
    }
    // Fields of other kinds are refused without editRejected.
    default:
        return false;
    }
    // Without a writer no edit is accepted, so the model can't drift from the database.
    if (!m_writer || !m_writer(*m_data, changed))
        return false;
    m_data->replace(index.row(), changed);
    // The explicit this is needed because the parameter index hides the method of that name.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant CallLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const QString& title = m_titles[section];
    if (role == Qt::EditRole)
        return title;
    if (role == lang::HeaderKeyRole)
        return QString::fromLatin1(fieldName(fieldOf(section)));
    if (role == Qt::DisplayRole)
        return titleCaption(title);
    if (role == Qt::UserRole)
        return titleGroup(title);
    if (role == Qt::ToolTipRole)
        return title;
    return {};
}

bool CallLogModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= columnCount())
        return false;
    // Only the title held in memory changes. The signal makes the view, and the proxy that passes
    // it on, ask for the caption again.
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

QString CallLogModel::title(int column) const {
    return column >= 0 && column < m_titles.size() ? m_titles[column] : QString();
}

} // namespace ats::client
