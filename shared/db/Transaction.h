#pragma once

#include "shared/db/DbError.h"

namespace Firebird {
class ITransaction;
}

namespace ats::db {

class Connection;

enum class TransactionMode {
    // read, read_committed, rec_version: the long-lived transaction that reads.
    Read,
    // write, nowait, read_committed, rec_version: committed after each statement or batch.
    Write,
};

// One transaction of a connection. The object is reused: after a commit or a roll
// back it starts again on first use (handle() or a statement run through it).
// Destroying an active transaction rolls it back.
class Transaction final {
public:
    Transaction(Connection& connection, TransactionMode mode);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Starts the transaction unless it is already active.
    void start();
    void commit();
    // Commits and keeps the transaction open with the same context.
    void commitRetaining();
    void rollback();
    bool isActive() const noexcept { return m_handle != nullptr; }

    TransactionMode mode() const noexcept { return m_mode; }
    Connection& connection() const noexcept { return m_connection; }
    // The active transaction, started when needed.
    Firebird::ITransaction* handle();

private:
    friend class Connection;
    // Ends the transaction without reporting failures (the connection is closing).
    void forget() noexcept;

    Connection& m_connection;
    TransactionMode m_mode;
    Firebird::ITransaction* m_handle = nullptr;
};

// Rolls the transaction back on scope exit unless commit() was called. Starts the
// transaction when it is not yet active.
class TransactionGuard final {
public:
    explicit TransactionGuard(Transaction& transaction);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void commit();

private:
    Transaction& m_transaction;
    bool m_done = false;
};

} // namespace ats::db
