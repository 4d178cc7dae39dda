/*
 * Loads the skip and conversion rules into plain structs and writes single rows back. Each write
 * opens its own TransactionGuard and commits as its last database step, so an exception on the way
 * leaves without a commit. Updates compare the old and new struct, collect the differing columns
 * as Change entries and let updateColumns build one statement from them. Empty text and NULL are
 * treated as the same thing in both directions, through textOrNull and textOf.
 */
#include "collector/config/DialNumberLists.h"

#include "shared/db/Generators.h"
#include "shared/db/Statement.h"

#include <stdexcept>

namespace ats::config {

namespace {

// Without this an empty text would be stored as an empty string, and the table would hold two
// forms of "no value".
std::optional<std::string> textOrNull(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::string textOf(const db::Row& row, std::string_view column) {
    return row.optString(column).value_or(std::string());
}

// One changed column of an update: its name (from the fixed lists below, never typed text) and
// its new value, text or number (either may be NULL).
struct Change {
    // The name is pasted into the SQL text, so it must be a constant from this code; the values
    // travel as parameters. The isText member tells which of the two optionals counts, since both
    // are empty when the new value is NULL.
    const char* column;
    bool isText;
    std::optional<std::string> text;
    std::optional<int> number;
};

Change textChange(const char* column, const std::string& text) {
    return {column, true, textOrNull(text), std::nullopt};
}

Change numberChange(const char* column, std::optional<int> number) {
    return {column, false, std::nullopt, number};
}

// "update <table> set a = ?, b = ? where <key> = ?", committed at once; nothing without changes.
void updateColumns(db::Transaction& write, const char* table, const char* key, std::int64_t id,
                   const std::vector<Change>& changes) {
    // Returning before the guard is created means an update without differences does not touch the
    // transaction at all.
    if (changes.empty())
        return;
    std::string sql = std::string("update ") + table + " set ";
    // Changes to co and flag_convert give "update convert_dial_number set co = ?, flag_convert = ?
    // where id_convert_dial_number = ?". The comma goes before each column but the first.
    for (std::size_t i = 0; i < changes.size(); ++i)
        sql += std::string(i == 0 ? "" : ", ") + changes[i].column + " = ?";
    sql += std::string(" where ") + key + " = ?";

    db::TransactionGuard guard(write);
    db::Statement update(write, sql);
    int index = 0;
    // Parameters are numbered from 0 in the order of the placeholders, so the loop must walk the
    // same vector in the same order. Afterwards index equals the number of changes, which is the
    // place of the key: 2 in the case of two changes.
    for (const Change& change : changes)
        change.isText ? update.set(index++, change.text) : update.set(index++, change.number);
    update.set(index, id);
    update.execute();
    guard.commit();
}

// The statement must have exactly one placeholder, for the key.
void deleteRow(db::Transaction& write, const char* sql, std::int64_t id) {
    db::TransactionGuard guard(write);
    db::Statement remove(write, sql);
    remove.bind(id);
    remove.execute();
    guard.commit();
}

// The update finds its row by the old key and never writes the key column, so a differing key
// would mean that two unrelated rows are being compared. Keys 5 and 7 give "(5 changed into 7)" in
// the message.
void requireSameKey(std::int64_t before, std::int64_t after) {
    if (before != after)
        throw std::invalid_argument("an update must keep the row's key (" + std::to_string(before) +
                                    " changed into " + std::to_string(after) + ")");
}

} // namespace

// The key as second sort column gives rows with equal numbers a fixed order, so they don't swap
// places between two reads.
std::vector<SkipDialNumber> listSkipDialNumbers(db::Transaction& read) {
    db::Statement select(read, "select id_skip_dial_number, dial_number from skip_dial_number "
                               "order by dial_number, id_skip_dial_number");
    std::vector<SkipDialNumber> rows;
    for (const db::Row& row : select.open().fetchAll())
        rows.push_back({row.asInt64("ID_SKIP_DIAL_NUMBER"), textOf(row, "DIAL_NUMBER")});
    return rows;
}

std::vector<ConvertDialNumber> listConvertDialNumbers(db::Transaction& read) {
    db::Statement select(
        read, "select id_convert_dial_number, dial_number_mask_original, "
              "dial_number_mask_convert, co, flag_convert, flag_direction "
              "from convert_dial_number order by dial_number_mask_original, id_convert_dial_number");
    std::vector<ConvertDialNumber> rows;
    for (const db::Row& row : select.open().fetchAll()) {
        ConvertDialNumber rule;
        rule.ID_CONVERT_DIAL_NUMBER = row.asInt64("ID_CONVERT_DIAL_NUMBER");
        rule.DIAL_NUMBER_MASK_ORIGINAL = textOf(row, "DIAL_NUMBER_MASK_ORIGINAL");
        rule.DIAL_NUMBER_MASK_CONVERT = textOf(row, "DIAL_NUMBER_MASK_CONVERT");
        rule.CO = textOf(row, "CO");
        // A NULL here reads as kConvertAtStart, and an update compares against that value, so the
        // column stays NULL in the table until the operator picks another mode.
        rule.FLAG_CONVERT = row.isNull("FLAG_CONVERT") ? kConvertAtStart : row.asInt("FLAG_CONVERT");
        // Unlike FLAG_CONVERT, a NULL direction is kept as an empty optional and not turned into
        // -1, so the two remain different values for comparison and display.
        if (!row.isNull("FLAG_DIRECTION"))
            rule.FLAG_DIRECTION = row.asInt("FLAG_DIRECTION");
        rows.push_back(std::move(rule));
    }
    return rows;
}

// The key is fetched first because the insert needs it as a parameter, and it is returned only
// after the commit, so a caller never receives the key of a row that was not stored.
std::int64_t insertSkipDialNumber(db::Transaction& write, const SkipDialNumber& row) {
    db::TransactionGuard guard(write);
    const std::int64_t id = db::nextGeneratorValue(write, "GEN_ID_SKIP_DIAL_NUMBER");
    db::Statement insert(write,
                         "insert into skip_dial_number (id_skip_dial_number, dial_number) values (?, ?)");
    insert.bind(id, textOrNull(row.DIAL_NUMBER));
    insert.execute();
    guard.commit();
    return id;
}

std::int64_t insertConvertDialNumber(db::Transaction& write, const ConvertDialNumber& row) {
    db::TransactionGuard guard(write);
    const std::int64_t id = db::nextGeneratorValue(write, "GEN_ID_CONVERT_DIAL_NUMBER");
    db::Statement insert(write, "insert into convert_dial_number (id_convert_dial_number, "
                                "dial_number_mask_original, dial_number_mask_convert, co, flag_convert, "
                                "flag_direction) values (?, ?, ?, ?, ?, ?)");
    // The order of the arguments has to match the column list above. An empty FLAG_DIRECTION is
    // passed as an optional and ends up as NULL, while FLAG_CONVERT always carries a number.
    insert.bind(id, textOrNull(row.DIAL_NUMBER_MASK_ORIGINAL), textOrNull(row.DIAL_NUMBER_MASK_CONVERT),
                textOrNull(row.CO), row.FLAG_CONVERT, row.FLAG_DIRECTION);
    insert.execute();
    guard.commit();
    return id;
}

// With equal numbers the change list stays empty and updateColumns returns without writing.
void updateSkipDialNumber(db::Transaction& write, const SkipDialNumber& before, const SkipDialNumber& after) {
    requireSameKey(before.ID_SKIP_DIAL_NUMBER, after.ID_SKIP_DIAL_NUMBER);
    std::vector<Change> changes;
    if (after.DIAL_NUMBER != before.DIAL_NUMBER)
        changes.push_back(textChange("dial_number", after.DIAL_NUMBER));
    updateColumns(write, "skip_dial_number", "id_skip_dial_number", before.ID_SKIP_DIAL_NUMBER, changes);
}

// Columns that did not change are left out of the statement, so values stored there by someone
// else since the row was read are not overwritten. If only CO went from "12" to empty, the
// statement sets co to NULL and nothing else.
void updateConvertDialNumber(db::Transaction& write, const ConvertDialNumber& before,
                             const ConvertDialNumber& after) {
    requireSameKey(before.ID_CONVERT_DIAL_NUMBER, after.ID_CONVERT_DIAL_NUMBER);
    std::vector<Change> changes;
    if (after.DIAL_NUMBER_MASK_ORIGINAL != before.DIAL_NUMBER_MASK_ORIGINAL)
        changes.push_back(textChange("dial_number_mask_original", after.DIAL_NUMBER_MASK_ORIGINAL));
    if (after.DIAL_NUMBER_MASK_CONVERT != before.DIAL_NUMBER_MASK_CONVERT)
        changes.push_back(textChange("dial_number_mask_convert", after.DIAL_NUMBER_MASK_CONVERT));
    if (after.CO != before.CO)
        changes.push_back(textChange("co", after.CO));
    if (after.FLAG_CONVERT != before.FLAG_CONVERT)
        changes.push_back(numberChange("flag_convert", after.FLAG_CONVERT));
    // The comparison is between optionals, so going from -1 to no value counts as a change and
    // writes NULL.
    if (after.FLAG_DIRECTION != before.FLAG_DIRECTION)
        changes.push_back(numberChange("flag_direction", after.FLAG_DIRECTION));
    updateColumns(write, "convert_dial_number", "id_convert_dial_number", before.ID_CONVERT_DIAL_NUMBER,
                  changes);
}

void deleteSkipDialNumber(db::Transaction& write, std::int64_t id) {
    deleteRow(write, "delete from skip_dial_number where id_skip_dial_number = ?", id);
}

void deleteConvertDialNumber(db::Transaction& write, std::int64_t id) {
    deleteRow(write, "delete from convert_dial_number where id_convert_dial_number = ?", id);
}

} // namespace ats::config
