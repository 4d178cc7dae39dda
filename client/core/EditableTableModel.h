#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ats::db {
class DbError;
class Statement;
} // namespace ats::db

namespace ats::client {

class DataModule;

// What a password cell shows, whatever is stored.
inline constexpr const char* kPasswordMask = "**************";

// How a field's value is kept, shown and written.
enum class FieldKind {
    Text,      // VARCHAR/BLOB text; an empty text is written as NULL
    Integer,   // whole number
    Double,    // number with a fraction
    Flag,      // integer 0/1 shown as a check box
    Date,      // shown dd.MM.yyyy
    Time,      // shown hh:mm:ss; typed text that is no valid time becomes 00:00:00
    Timestamp, // shown dd.MM.yyyy hh:mm:ss
    Colour,    // Windows colour value (0x00BBGGRR) in an INTEGER column
    // A password: always shown as asterisks, never handed to an editor; a typed text is kept (and
    // written) only as its salted hash, an empty one leaves the stored value alone.
    Password,
};

// How a number is shown.
enum class NumberFormat {
    Plain,
    Price, // "# ##0.00#": blanks between thousands, two to three decimals
    Rate,  // "#,###0.00##": blanks between thousands, two to four decimals
};

// One entry of a drop-down: the stored value and the text shown for it.
struct Choice {
    QVariant value;
    QString label;
};

// One field of an editable table.
struct FieldDef {
    std::string name; // the column as the statement gives it (upper case)
    QString title;
    FieldKind kind = FieldKind::Text;
    bool required = false; // shown in the title; the database itself refuses the missing value
    bool readOnly = false; // never edited in the grid
    bool written = true;   // part of the INSERT and UPDATE statements
    bool visible = true;   // a column of the grid
    QString hint;
    NumberFormat format = NumberFormat::Plain;
    std::vector<Choice> choices; // a drop-down: the value is one of these
    bool clearable = false;      // a drop-down whose value may be emptied (stored NULL)
};

// What the model reads and writes. Names of tables and fields are the program's own constants,
// never text from outside; every value goes to the statements as a bound parameter.
struct TableDef {
    std::string table;                  // the table written to
    std::string select;                 // the statement that reads the rows; ? for the parameters
    std::vector<std::string> keyFields; // identify a row for UPDATE and DELETE (by their read values)
    std::string generator;              // fills keyFields[0] of a new row
    enum class KeyFrom { Database, NewRow, BeforePost } keyFrom = KeyFrom::Database;
    // Statements run before a row's DELETE in the same transaction, with the row's first key as
    // their one parameter (e.g. the history rows of a current row).
    std::vector<std::string> deleteAlso;
};

// An editable table over the database: the rows are all read when it opens; one row at a time is
// in edit; posting it writes that row at once (INSERT or UPDATE with bound values) and commits it
// on its own. A refused row stays in edit. Window-free: messages go through the data module.
class EditableTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int RawValueRole = Qt::UserRole + 1;

    EditableTableModel(DataModule& dataModule, TableDef table, std::vector<FieldDef> fields,
                       QObject* parent = nullptr);

    const TableDef& table() const noexcept { return m_table; }
    const std::vector<FieldDef>& fields() const noexcept { return m_fields; }
    int fieldIndex(std::string_view name) const; // -1 when unknown
    const FieldDef& field(int column) const { return m_fields.at(static_cast<std::size_t>(column)); }
    void setChoices(std::string_view fieldName, std::vector<Choice> choices);

    // Replaces the statement that reads the rows (the program's own text; values go as parameters).
    void setSelect(std::string sql) { m_table.select = std::move(sql); }
    // Parameters of the select statement (values for its ? marks, in order).
    void setParams(std::vector<QVariant> params) { m_params = std::move(params); }
    const std::vector<QVariant>& params() const noexcept { return m_params; }
    // Whole-model read only: no editing, no inserting or deleting.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const noexcept { return m_readOnly; }
    // Rows can be added, never changed or deleted.
    void setInsertOnly(bool insertOnly) { m_insertOnly = insertOnly; }

    // Reads every row (a pending edit is dropped). A database error goes through the error
    // translation; false then and the model is empty.
    bool open();
    void close();
    bool isOpen() const noexcept { return m_open; }
    // Posts a pending edit, then reads again; false when the post or the read failed.
    bool refresh();

    // --- editing ---
    bool isEditing() const noexcept { return m_editRow >= 0; }
    int editRow() const noexcept { return m_editRow; }
    bool isNewRow() const noexcept { return m_editRow >= 0 && m_editIsNew; }
    // Puts the row in edit (no change yet). False when the model is read-only, or another row's
    // pending edit cannot be posted.
    bool edit(int row);
    // A new row at position row (the end when out of range) with the defaults, in edit.
    bool insert(int row);
    // Writes the pending edit; true when there was none or it was written and committed.
    bool post();
    // Drops the pending edit (a new row goes away).
    void cancel();
    // Deletes the rows (database first, in one transaction); false when refused (nothing deleted).
    bool remove(std::vector<int> rows);

    QVariant value(int row, std::string_view fieldName) const;
    // Sets a field of a row as the grid would (the row goes into edit). False when refused.
    bool setValue(int row, std::string_view fieldName, const QVariant& value);
    // The row whose field equals value, or -1.
    int locate(std::string_view fieldName, const QVariant& value) const;

    // --- hooks ---
    // Fills the fields of a new row.
    std::function<void(EditableTableModel&, int row)> onNewRow;
    // Runs just before a row is written (may set fields).
    std::function<void(EditableTableModel&, int row)> beforePost;
    // May refuse a row before it is written (it has told the user why); the row stays in edit.
    std::function<bool(EditableTableModel&, int row)> canPost;
    // Runs after a row was written and committed.
    std::function<void(EditableTableModel&, int row)> afterPost;
    // Sees a refused post first; true when it has told the user (no error translation then).
    std::function<bool(const db::DbError&)> onPostRefused;
    // The font colour of a row, if it has one of its own.
    std::function<std::optional<QColor>(const EditableTableModel&, int row, int column)> foreground;

    // --- Qt model ---
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Column titles; Qt::EditRole also sets one (the language file's translation).
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    // Sorts the rows in memory (a pending edit is posted first).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text a value is shown as.
    QString displayText(int column, const QVariant& value) const;

signals:
    // The edit state changed (a row went into or out of edit).
    void editingChanged(bool editing);
    // A row was written and committed.
    void rowPosted(int row);
    // The rows were read again.
    void reopened();

private:
    using Values = std::vector<QVariant>;
    struct Record {
        Values values;   // as read (or as last written)
        Values original; // the key values the row was read with
    };

    DataModule& m_dataModule;
    TableDef m_table;
    std::vector<FieldDef> m_fields;
    std::vector<QVariant> m_params;
    std::vector<Record> m_rows;
    bool m_open = false;
    bool m_readOnly = false;
    bool m_insertOnly = false;
    int m_editRow = -1;
    bool m_editIsNew = false;
    Values m_editBackup;

    const Values& valuesOf(int row) const { return m_rows.at(static_cast<std::size_t>(row)).values; }
    // Converts what a grid hands over; nullopt (with a message shown) when it is no value of the field.
    std::optional<QVariant> convert(int column, const QVariant& value) const;
    void bindValue(db::Statement& statement, int index, int column, const QVariant& value) const;
    void write(int row);
    void setEditing(int row, bool isNew);
    QVariant nextKey();
};

// Converts a typed time: "h:mm:ss" or "hh:mm:ss"; anything else (blanks of an unfinished mask,
// 25:00:00) gives 00:00:00.
QTime timeFromMaskText(const QString& text);
// A number in the formats of the grids.
QString formatNumber(double value, NumberFormat format);
// A Windows colour value (0x00BBGGRR) and back. The default colour (an invalid QColor) is stored as
// 0, and 0 or NULL read as the default: the call log paints only colours above 0.
QColor colourFromWindows(const QVariant& value);
QVariant windowsFromColour(const QColor& colour);

} // namespace ats::client
