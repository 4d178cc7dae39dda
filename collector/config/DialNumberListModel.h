#pragma once

// The two number lists of the settings dialog as editable tables: every row is read when the list
// opens; one row at a time is in edit; posting it writes that row at once (a new row takes its key
// from the generator first) and commits it on its own. A row the database refuses stays in edit with
// what the operator typed, and the db::DbError goes to the caller for the error translation.
// Window-free: the grid shows it and hands the operator's edits over.

#include "collector/config/DialNumberLists.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ats::config {

class DialNumberListModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialNumberListModel)

public:
    enum class List { Skip, Convert };
    // Columns of SKIP_DIAL_NUMBER: DIAL_NUMBER. Of CONVERT_DIAL_NUMBER: the five below.
    enum ConvertColumn { MaskOriginal, MaskConvert, Co, FlagConvert, FlagDirection, ConvertColumnCount };

    // One entry of a pick list: the stored value (a null QVariant: none) and its text.
    using Choice = std::pair<QVariant, QString>;

    DialNumberListModel(List list, db::Transaction& read, db::Transaction& write, QObject* parent = nullptr);

    List list() const noexcept { return m_list; }
    // The database column shown in a grid column ("DIAL_NUMBER", "FLAG_CONVERT", ...).
    const char* fieldName(int column) const;
    // The pick list of a column; empty for a column typed freely.
    std::vector<Choice> choices(int column) const;
    // The longest text a column takes (its width in the database); 0 for a pick list.
    int maxLength(int column) const;
    // Replaces a column's title and the texts of its pick list, in the list's order (another language).
    void setTitle(int column, const QString& title);
    void setChoiceLabels(int column, const QStringList& labels);

    // Reads every row again; a pending edit is dropped. Throws db::DbError.
    void open();

    bool isEditing() const noexcept { return m_editRow >= 0; }
    int editRow() const noexcept { return m_editRow; }
    bool isNewRow() const noexcept { return m_editRow >= 0 && m_editIsNew; }

    // Puts the row in edit; a pending edit of another row is posted first (db::DbError: it stays).
    void edit(int row);
    // A new row at position row (at the end when out of range) in edit, the pending edit posted first;
    // a conversion rule starts as "в начале". Returns the new row's position.
    int insert(int row);
    // Writes the pending edit, if any. Throws db::DbError; the row then stays in edit as typed.
    void post();
    // Drops the pending edit: a new row goes, an edited row gets its values back.
    void cancel();
    // Deletes the row from the database and the list (a new row not yet posted only from the list).
    // Throws db::DbError (the row stays).
    void remove(int row);
    // Posts the pending edit, then reads every row again.
    void refresh();

    std::vector<SkipDialNumber> skipRows() const { return m_skip; }
    std::vector<ConvertDialNumber> convertRows() const { return m_convert; }

    // --- Qt model: DisplayRole gives the shown text (a pick list's label), EditRole the value ---
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Puts the row in edit first; false while another row is in edit (the grid posts that one
    // when its cursor leaves it) and for a value that is none of a pick list's.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A row went into or out of edit.
    void editingChanged(bool editing);

private:
    void setEditing(int row, bool isNew);
    QVariant value(int row, int column) const;
    void setValue(int row, int column, const QVariant& value);

    List m_list;
    db::Transaction& m_read;
    db::Transaction& m_write;
    std::vector<QString> m_titles;
    QStringList m_flagConvertLabels;
    QStringList m_flagDirectionLabels;
    std::vector<SkipDialNumber> m_skip;
    std::vector<ConvertDialNumber> m_convert;
    int m_editRow = -1;
    bool m_editIsNew = false;
    std::optional<SkipDialNumber> m_skipBackup;
    std::optional<ConvertDialNumber> m_convertBackup;
};

} // namespace ats::config
