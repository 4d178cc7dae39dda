#pragma once

#include "client/core/CallLogData.h"
#include "client/core/CallLogFields.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <functional>
#include <memory>

namespace ats::client {

// The call log grid's model: one column per grid column (callLogColumns(), initial order) over the
// fetched rows. data() never touches the database. DisplayRole gives the grid's text, RawValueRole
// the typed value, ForegroundRole the row's font colour; EditRole edits the six editable fields
// when editing is switched on (the writer puts the changed row into the database first).
class CallLogModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallLogModel)

public:
    static constexpr int RawValueRole = Qt::UserRole + 1;
    static constexpr int IdRole = Qt::UserRole + 2; // ID_LOG of the row

    // Writes a changed row (old ID_LOG in the row) to the database; false when it did not.
    using RowWriter = std::function<bool(const CallLogData& data, const CallRow& changed)>;

    explicit CallLogModel(QObject* parent = nullptr);
    ~CallLogModel() override;

    // Takes over a freshly fetched log (the previous one goes).
    void setData(std::unique_ptr<CallLogData> data);
    const CallLogData& callLog() const noexcept { return *m_data; }
    CallField fieldOf(int column) const;

    void setDirectionTexts(DirectionTexts texts);
    const DirectionTexts& directionTexts() const noexcept { return m_directions; }
    // The watched-numbers function: its colour wins over the direction's.
    void setWatchedNumbersColoured(bool on);
    void setEditable(bool on);
    bool isEditable() const noexcept { return m_editable; }
    void setRowWriter(RowWriter writer) { m_writer = std::move(writer); }
    // Drops the row from the model (after it was deleted from the database).
    void removeCall(int row);

    // The font colour of a row, invalid for the window's own text colour.
    QColor rowColour(int row) const;
    // COLOR_FONT and COLOR_FONT_LOG_CALLED_NUMBER hold Windows colours (0x00BBGGRR).
    static QColor fromWindowsColour(int value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Column titles "group|caption": Qt::EditRole gives and takes the whole title (the language
    // file's translation), Qt::DisplayRole the caption, Qt::UserRole the group.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    // The column's whole title, as translated.
    QString title(int column) const;

signals:
    // A value typed into a cell could not be used (the text tells why).
    void editRejected(const QString& reason);

private:
    std::unique_ptr<CallLogData> m_data;
    DirectionTexts m_directions;
    bool m_watchedColoured = false;
    bool m_editable = false;
    RowWriter m_writer;
    QStringList m_titles;
};

} // namespace ats::client
