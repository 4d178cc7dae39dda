#pragma once

#include "shared/db/DbError.h"

#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
class IProvider;
class IReferenceCounted;
} // namespace Firebird

namespace ats::db {

class Transaction;
class Statement;

// How to reach one database. database is a local file path (opened by the
// embedded engine) or "host:path" / "host/port:path" for a server.
struct ConnectionParams {
    std::string database;
    std::string user;
    std::string password; // kept in memory only; never logged
    std::string role;
    std::string charset = "WIN1251";
    int dialect = 3;
};

// A database path split into its server part ("host" or "host/port", empty for
// a local file) and the path on that server.
struct ServerPath {
    std::string server;
    std::string path;
};
ServerPath splitServerPath(std::string_view database);

// One attachment to a database. The object outlives attach/detach cycles, so that
// its transactions and statements can be reused after a reconnect: detaching rolls
// back the transactions and frees the prepared statements made through it; they
// start again, and prepare again, on first use. The connection must outlive the
// transactions, statements and event listeners made through it; it is used from
// one thread.
class Connection final {
public:
    explicit Connection(ConnectionParams params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Attaches to the existing database.
    void attach();
    // Creates the database (default character set as in params, SQL dialect 3)
    // and stays attached to it. pageSize 0 keeps the server's default.
    void create(int pageSize = 0);
    // Rolls back the open transactions and detaches. The connection counts as
    // closed afterwards even when the server reports a failure (which is thrown).
    void detach();
    // The same where nobody is left to hear of a failure (closing down, or a server
    // that may be gone). Never throws.
    void detachQuietly() noexcept;
    // Forgets the attachment without asking the server anything; for a connection
    // that is known to be lost. Never throws.
    void abandon() noexcept;
    // Drops the database file this connection is attached to and detaches.
    void dropDatabase();

    bool isConnected() const noexcept { return m_attachment != nullptr; }
    // Asks the server whether the attachment is still there. Throws DbError, of the lost-connection
    // class when it is gone (ended by an administrator, the database shut down, the network lost).
    void ping();
    const ConnectionParams& params() const noexcept { return m_params; }
    // Changes where and as whom the next attach() connects; only while detached.
    void setParams(ConnectionParams params);

    // The attachment; throws DbError when not connected.
    Firebird::IAttachment* handle() const;
    Firebird::IProvider* provider() const noexcept { return m_provider; }

    // Holds a reference to an object handed to the engine with the current attachment (an event
    // callback) until that attachment is detached, dropped or abandoned: the engine may still call
    // it after its request was cancelled, up to the end of the attachment.
    void keepUntilDetached(Firebird::IReferenceCounted* object);

private:
    friend class Transaction;
    friend class Statement;
    void enroll(Transaction* transaction);
    void withdraw(Transaction* transaction) noexcept;
    void enroll(Statement* statement);
    void withdraw(Statement* statement) noexcept;
    void releaseDependents() noexcept;
    void releaseKept() noexcept;

    ConnectionParams m_params;
    Firebird::IProvider* m_provider = nullptr;
    Firebird::IAttachment* m_attachment = nullptr;
    std::vector<Transaction*> m_transactions;
    std::vector<Statement*> m_statements;
    std::vector<Firebird::IReferenceCounted*> m_kept;
};

} // namespace ats::db
