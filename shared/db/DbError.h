#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ats::db {

// What kind of failure a database error is; the error translation decides
// what the user is told from this class together with the codes.
enum class ErrorClass {
    ForeignKey,     // a reference constraint was violated
    UniqueKey,      // a primary or unique key was violated
    LostConnection, // the connection to the server is gone
    Security,       // no access to the database file or object
    Check,          // a check constraint was violated
    Other,          // every other database error
};

// One failed database operation: the class, the SQL code (negative, e.g. -902),
// the database error code (e.g. 335544375) and the server's own message.
class DbError final : public std::runtime_error {
public:
    DbError(ErrorClass errorClass, int sqlCode, long errorCode, std::string message)
        : std::runtime_error(message), m_class(errorClass), m_sqlCode(sqlCode), m_errorCode(errorCode),
          m_message(std::move(message)) {}

    // The same with the operation that failed ("Preparing statement ..."), which
    // leads the text of what() while message() stays the server's own text.
    DbError(ErrorClass errorClass, int sqlCode, long errorCode, std::string message, std::string context)
        : std::runtime_error(context.empty() ? message : context + ":\n" + message), m_class(errorClass),
          m_sqlCode(sqlCode), m_errorCode(errorCode), m_message(std::move(message)),
          m_context(std::move(context)) {}

    // Every database error code of the status, in order (errorCode() is the first that is not a mere
    // frame), and the operating system's error number that came with it (errno; 0 when none did).
    // The server reports a Windows error code as the errno of the same meaning.
    DbError& withDetails(std::vector<long> codes, int systemError) {
        m_codes = std::move(codes);
        m_systemError = systemError;
        return *this;
    }
    const std::vector<long>& codes() const noexcept { return m_codes; }
    int systemError() const noexcept { return m_systemError; }

    ErrorClass errorClass() const noexcept { return m_class; }
    int sqlCode() const noexcept { return m_sqlCode; }
    long errorCode() const noexcept { return m_errorCode; }
    const std::string& message() const noexcept { return m_message; }
    const std::string& context() const noexcept { return m_context; }

private:
    ErrorClass m_class;
    int m_sqlCode;
    long m_errorCode;
    std::string m_message;
    std::string m_context;
    std::vector<long> m_codes;
    int m_systemError = 0;
};

// Whether the error is another transaction's uncommitted change in the way (a lock conflict, an
// update conflict or a deadlock): the same work may succeed once that transaction has ended.
bool isConcurrentUpdate(const DbError& error) noexcept;

} // namespace ats::db
