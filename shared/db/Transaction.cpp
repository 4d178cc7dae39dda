/*
 * Drives one Firebird transaction at a time through a reusable object whose native handle tells
 * its state: null is idle, non-null is active. Work gets the handle through handle(), which starts
 * a transaction on demand, and a successful commit or rollback clears it so the next use starts
 * afresh. The guard ties this to a scope.
 */
#include "shared/db/Transaction.h"

#include "shared/db/Connection.h"
#include "shared/db/FirebirdApi.h"

#include <ibase.h>

namespace ats::db {

namespace {

const char* modeName(TransactionMode mode) {
    return mode == TransactionMode::Read ? "read" : "write";
}

} // namespace

Transaction::Transaction(Connection& connection, TransactionMode mode)
    : m_connection(connection), m_mode(mode) {
    m_connection.enroll(this);
}

Transaction::~Transaction() {
    // The rollback comes before the withdrawal, and both rely on the connection, so it must
    // outlive this object.
    forget();
    m_connection.withdraw(this);
}

void Transaction::start() {
    if (m_handle != nullptr)
        return;
    Firebird::IAttachment* attachment = m_connection.handle();
    fb::ParameterBlock tpb(Firebird::IXpbBuilder::TPB);
    if (m_mode == TransactionMode::Read) {
        tpb.tag(isc_tpb_read);
    } else {
        tpb.tag(isc_tpb_write);
        // With nowait, a lock conflict fails at once instead of waiting for the other transaction
        // to end.
        tpb.tag(isc_tpb_nowait);
    }
    tpb.tag(isc_tpb_read_committed);
    tpb.tag(isc_tpb_rec_version);
    m_handle = fb::call(std::string("Starting a ") + modeName(m_mode) + " transaction", [&](auto* status) {
        return attachment->startTransaction(status, tpb.length(), tpb.data());
    });
}

void Transaction::commit() {
    if (m_handle == nullptr)
        return;
    fb::Status status;
    try {
        m_handle->commit(status.get());
        // A successful commit releases the interface itself, so the pointer is only cleared; a
        // failure skips this line and isActive() stays true.
        m_handle = nullptr;
    } catch (const Firebird::FbException& failure) {
        // The transaction stays active: the caller may roll it back.
        throw fb::toDbError(failure.getStatus(),
                            std::string("Committing the ") + modeName(m_mode) + " transaction");
    }
}

void Transaction::commitRetaining() {
    if (m_handle == nullptr)
        return;
    fb::call(std::string("Committing the ") + modeName(m_mode) + " transaction",
             [&](auto* status) { m_handle->commitRetaining(status); });
}

void Transaction::rollback() {
    if (m_handle == nullptr)
        return;
    fb::Status status;
    try {
        m_handle->rollback(status.get());
        m_handle = nullptr;
    } catch (const Firebird::FbException& failure) {
        // A failed roll back leaves nothing to retry with; the server undoes the
        // work when the attachment ends.
        fb::releaseQuietly(m_handle);
        throw fb::toDbError(failure.getStatus(),
                            std::string("Rolling back the ") + modeName(m_mode) + " transaction");
    }
}

Firebird::ITransaction* Transaction::handle() {
    start();
    return m_handle;
}

void Transaction::forget() noexcept {
    fb::endQuietly(m_handle, [](auto* transaction, auto* status) { transaction->rollback(status); });
}

TransactionGuard::TransactionGuard(Transaction& transaction) : m_transaction(transaction) {
    // An already active transaction is joined, so the guard's rollback also undoes work done
    // before the guard existed.
    m_transaction.start();
}

TransactionGuard::~TransactionGuard() {
    if (m_done)
        return;
    try {
        m_transaction.rollback();
    } catch (const DbError&) {
        // Rolling back during unwinding: the first error is the one that matters.
    }
}

void TransactionGuard::commit() {
    m_transaction.commit();
    // Reached only when the commit did not throw; after a failed commit the destructor still rolls
    // back.
    m_done = true;
}

} // namespace ats::db
