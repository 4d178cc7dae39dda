/*
 * Reads, advances and sets Firebird generators by name. checkedName lets only plain identifiers
 * into the SQL text, while the step travels as a parameter. Reading is advancing by zero, so
 * generatorValue and nextGeneratorValue share one query.
 */
#include "shared/db/Generators.h"

#include "shared/db/DbError.h"
#include "shared/db/Statement.h"

#include <cctype>

namespace ats::db {

namespace {

constexpr std::size_t kMaxIdentifier = 31;

std::string checkedName(std::string_view name) {
    if (!isPlainIdentifier(name))
        throw DbError(ErrorClass::Other, 0, 0, "'" + std::string(name) + "' is not a valid generator name",
                      "Using a generator");
    return std::string(name);
}

} // namespace

bool isPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > kMaxIdentifier)
        return false;
    // Fixed ASCII ranges, so the locale cannot admit other letters.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name.front()))
        return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$')
            return false;
    return true;
}

std::int64_t generatorValue(Transaction& transaction, std::string_view name) {
    return nextGeneratorValue(transaction, name, 0);
}

std::int64_t nextGeneratorValue(Transaction& transaction, std::string_view name, std::int64_t step) {
    // RDB$DATABASE holds exactly one row, so GEN_ID runs once and a single next() is enough. The
    // advance outlives a rollback, since generators stand outside transactions.
    Statement statement(transaction,
                        "SELECT GEN_ID(" + checkedName(name) + ", CAST(? AS BIGINT)) FROM RDB$DATABASE");
    statement.setInt64(0, step);
    ResultSet rows = statement.open();
    rows.next();
    const std::int64_t value = rows.row().asInt64(0);
    // Closed here so that a failure to close is thrown and not swallowed by the destructor.
    rows.close();
    return value;
}

void setGeneratorValue(Transaction& transaction, std::string_view name, std::int64_t value) {
    // The value is a number formatted here, never caller text.
    Statement statement(transaction, "SET GENERATOR " + checkedName(name) + " TO " + std::to_string(value));
    statement.execute();
}

} // namespace ats::db
