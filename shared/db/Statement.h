#pragma once

#include "shared/db/DbError.h"

#include "shared/db/DateTime.h"
#include "shared/db/Row.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace ats::db {

class Connection;
class Transaction;

// An open cursor. Rows are read with next() and row(); a ResultSet must not
// outlive the Statement that opened it. Closing (or destroying) it frees the cursor.
class ResultSet final {
public:
    ResultSet() = default;
    ~ResultSet();
    ResultSet(ResultSet&& other) noexcept;
    ResultSet& operator=(ResultSet&& other) noexcept;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Moves to the next row; false when there are no more (the cursor is then closed).
    bool next();
    // The current row (valid after next() returned true).
    const Row& row() const noexcept { return m_row; }
    // Reads every remaining row.
    std::vector<Row> fetchAll();
    void close();
    bool isOpen() const noexcept { return m_cursor != nullptr; }

private:
    friend class Statement;
    ResultSet(Firebird::IResultSet* cursor, std::shared_ptr<const RowLayout> layout, Transaction* transaction,
              std::string sql);
    void closeQuietly() noexcept;

    Firebird::IResultSet* m_cursor = nullptr;
    std::shared_ptr<const RowLayout> m_layout;
    Transaction* m_transaction = nullptr;
    std::string m_sql;
    Row m_row;
};

// A prepared statement with positional parameters (0-based). Values are kept
// between executions until set again. Each value is handed to the server in the
// type it has here, and the server converts it to the parameter's type (so an
// integer may go to a VARCHAR or DOUBLE parameter; text that is no number fails
// with the server's conversion error). Text is cp1251 bytes; text given for a
// BLOB parameter is written as a blob.
class Statement final {
public:
    // Prepares sql on the transaction's connection; it runs in that transaction
    // (started on demand).
    Statement(Transaction& transaction, std::string sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int paramCount();
    // The statement type as isc_info_sql_stmt_* (select, insert, exec_procedure, ...).
    unsigned type();

    Statement& setNull(int index);
    Statement& setInt(int index, std::int32_t value) { return setInt64(index, value); }
    Statement& setInt64(int index, std::int64_t value);
    Statement& setDouble(int index, double value);
    Statement& setBool(int index, bool value);
    Statement& setString(int index, std::string_view value);
    Statement& setDate(int index, const Date& value);
    Statement& setTime(int index, const Time& value);
    Statement& setTimestamp(int index, const Timestamp& value);

    // Overloads for generic code; an empty optional sets NULL.
    Statement& set(int index, std::nullopt_t) { return setNull(index); }
    Statement& set(int index, int value) { return setInt64(index, value); }
    Statement& set(int index, long value) { return setInt64(index, value); }
    Statement& set(int index, long long value) { return setInt64(index, value); }
    Statement& set(int index, double value) { return setDouble(index, value); }
    Statement& set(int index, bool value) { return setBool(index, value); }
    Statement& set(int index, std::string_view value) { return setString(index, value); }
    Statement& set(int index, const std::string& value) { return setString(index, value); }
    Statement& set(int index, const char* value) { return setString(index, value); }
    Statement& set(int index, const Date& value) { return setDate(index, value); }
    Statement& set(int index, const Time& value) { return setTime(index, value); }
    Statement& set(int index, const Timestamp& value) { return setTimestamp(index, value); }
    template <typename Value> Statement& set(int index, const std::optional<Value>& value) {
        return value ? set(index, *value) : setNull(index);
    }
    // Sets parameters 0, 1, ... from the arguments in order.
    template <typename... Values> Statement& bind(const Values&... values) {
        int index = 0;
        (set(index++, values), ...);
        return *this;
    }
    void clearParams();

    // Runs a statement that returns no rows (DML, DDL, EXECUTE PROCEDURE whose
    // outputs are not wanted).
    void execute();
    // Runs a statement that returns one row of values (EXECUTE PROCEDURE with
    // outputs, INSERT ... RETURNING).
    Row executeReturning();
    // Opens a cursor over the rows of a SELECT.
    ResultSet open();

    const std::string& sql() const noexcept { return m_sql; }
    Transaction& transaction() const noexcept { return m_transaction; }

private:
    friend class Connection;
    struct Null {};
    using Value =
        std::variant<std::monostate, Null, std::int64_t, double, bool, std::string, Date, Time, Timestamp>;

    void prepare();
    // Frees the prepared statement (the connection is closing); it prepares again on next use.
    void unprepare() noexcept;
    Statement& store(int index, Value value);
    struct InputMessage;
    // The input message with the current values; null for a statement without parameters.
    InputMessage* buildInput();
    bool inputFits() const;
    void declareInput();
    Firebird::IMessageMetadata* outputMetadata();
    std::string context(const char* action) const;

    Transaction& m_transaction;
    Connection& m_connection;
    std::string m_sql;
    Firebird::IStatement* m_statement = nullptr;
    Firebird::IMessageMetadata* m_inputMetadata = nullptr;
    Firebird::IMessageMetadata* m_outputMetadata = nullptr;
    std::shared_ptr<const RowLayout> m_outputLayout;
    std::vector<Value> m_params;
    std::unique_ptr<InputMessage> m_input;
};

// Reads every text blob of a fetched buffer into strings (used for rows).
std::vector<std::optional<std::string>> readBlobs(Transaction& transaction, const RowLayout& layout,
                                                  const std::vector<unsigned char>& buffer);

} // namespace ats::db
