/*
 * Owns one database attachment and keeps what depends on it in step with its life. Transactions
 * and statements enroll themselves here, and before the attachment ends they are told to drop
 * their handles; objects handed to keepUntilDetached are let go after it. attach or create has to
 * come before ping, handle, keepUntilDetached and dropDatabase, which throw when there is no
 * attachment. After a detach the same object can attach again, with new parameters if wanted.
 */
#include "shared/db/Connection.h"

#include "shared/db/FirebirdApi.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <ibase.h>

#include <algorithm>
#include <cctype>

namespace ats::db {

namespace {

DbError notConnected(const std::string& database) {
    return DbError(ErrorClass::Other, 0, 0, "The connection to " + database + " is closed",
                   "Using a connection");
}

// Shared by attach and create. Empty user, password and role are left out rather than sent as
// empty strings; the character set and dialect are always sent.
void fillIdentity(fb::ParameterBlock& dpb, const ConnectionParams& params) {
    if (!params.user.empty())
        dpb.string(isc_dpb_user_name, params.user);
    if (!params.password.empty())
        dpb.string(isc_dpb_password, params.password);
    if (!params.role.empty())
        dpb.string(isc_dpb_sql_role_name, params.role);
    dpb.string(isc_dpb_lc_ctype, params.charset);
    dpb.integer(isc_dpb_sql_dialect, params.dialect);
}

} // namespace

ServerPath splitServerPath(std::string_view database) {
    const std::size_t colon = database.find(':');
    // No colon, a drive letter ("C:\...") or a path that starts like a local one.
    if (colon == std::string_view::npos || colon == 0 ||
        (colon == 1 && std::isalpha(static_cast<unsigned char>(database[0]))))
        return {{}, std::string(database)};
    const std::string_view server = database.substr(0, colon);
    // A colon can also occur inside a local path: "./a:b" and "dir\a:b" have no server part.
    if (server.front() == '/' || server.front() == '.' || server.find('\\') != std::string_view::npos)
        return {{}, std::string(database)};
    return {std::string(server), std::string(database.substr(colon + 1))};
}

Connection::Connection(ConnectionParams params) : m_params(std::move(params)) {
    m_provider = fb::master()->getDispatcher();
}

Connection::~Connection() {
    // The attachment has to end before the provider it came from is released. detachQuietly
    // returns early when nothing is attached, so the kept objects are released once more here; on
    // an empty list that does nothing.
    detachQuietly();
    releaseKept();
    fb::releaseQuietly(m_provider);
}

void Connection::setParams(ConnectionParams params) {
    // The error texts and the later calls take the database name from m_params, so it must go on
    // naming the database that is attached.
    if (m_attachment != nullptr)
        throw DbError(ErrorClass::Other, 0, 0,
                      "Cannot change the connection parameters while attached to " + m_params.database);
    m_params = std::move(params);
}

void Connection::attach() {
    // Attaching twice is harmless and keeps the current attachment, whereas create refuses, as it
    // could not make a new database then.
    if (m_attachment != nullptr)
        return;
    fb::ParameterBlock dpb(Firebird::IXpbBuilder::DPB);
    fillIdentity(dpb, m_params);
    m_attachment = fb::call("Connecting to " + m_params.database, [&](auto* status) {
        return m_provider->attachDatabase(status, m_params.database.c_str(), dpb.length(), dpb.data());
    });
}

void Connection::create(int pageSize) {
    if (m_attachment != nullptr)
        throw DbError(ErrorClass::Other, 0, 0, "Already connected to " + m_params.database,
                      "Creating database " + m_params.database);
    fb::ParameterBlock dpb(Firebird::IXpbBuilder::DPB);
    fillIdentity(dpb, m_params);
    // fillIdentity sets the character set of this connection; this item makes the same one the
    // default of the new database.
    dpb.string(isc_dpb_set_db_charset, m_params.charset);
    if (pageSize > 0)
        dpb.integer(isc_dpb_page_size, pageSize);
    m_attachment = fb::call("Creating database " + m_params.database, [&](auto* status) {
        return m_provider->createDatabase(status, m_params.database.c_str(), dpb.length(), dpb.data());
    });
}

void Connection::detach() {
    if (m_attachment == nullptr)
        return;
    // Statements and transactions hold handles that belong to the attachment, so they must let go
    // while it still exists.
    releaseDependents();
    fb::Status status;
    try {
        m_attachment->detach(status.get());
        m_attachment = nullptr;
    } catch (const Firebird::FbException& failure) {
        // The attachment is given up even when the server reports a failure, so the caller gets
        // the error but has nothing left to detach.
        fb::releaseQuietly(m_attachment);
        releaseKept();
        throw fb::toDbError(failure.getStatus(), "Disconnecting from " + m_params.database);
    }
    releaseKept();
}

void Connection::detachQuietly() noexcept {
    if (m_attachment == nullptr)
        return;
    releaseDependents();
    fb::endQuietly(m_attachment, [](auto* attachment, auto* status) { attachment->detach(status); });
    releaseKept();
}

// Makes no detach call and reports nothing: the interfaces are simply released, dependents first.
void Connection::abandon() noexcept {
    releaseDependents();
    fb::releaseQuietly(m_attachment);
    releaseKept();
}

void Connection::dropDatabase() {
    if (m_attachment == nullptr)
        throw notConnected(m_params.database);
    releaseDependents();
    fb::Status status;
    try {
        m_attachment->dropDatabase(status.get());
        m_attachment = nullptr;
    } catch (const Firebird::FbException& failure) {
        // Unlike in detach, a failure here keeps the attachment and the kept objects, so the
        // connection can still be used or detached. The statements and transactions have already
        // been released by then.
        throw fb::toDbError(failure.getStatus(), "Dropping database " + m_params.database);
    }
    releaseKept();
}

void Connection::ping() {
    Firebird::IAttachment* attachment = handle();
    fb::call("Checking the connection to " + m_params.database,
             [&](auto* status) { attachment->ping(status); });
}

Firebird::IAttachment* Connection::handle() const {
    if (m_attachment == nullptr)
        throw notConnected(m_params.database);
    return m_attachment;
}

void Connection::keepUntilDetached(Firebird::IReferenceCounted* object) {
    if (m_attachment == nullptr)
        throw notConnected(m_params.database);
    // Storing comes before addRef, so if push_back throws, no extra reference is left behind. The
    // caller's own reference remains the caller's to release.
    m_kept.push_back(object);
    object->addRef();
}

void Connection::releaseKept() noexcept {
    for (Firebird::IReferenceCounted* object : m_kept)
        object->release();
    m_kept.clear();
}

// The lists hold plain pointers and own nothing; an enrolled object must withdraw before it is
// destroyed, or releaseDependents would call into freed memory.
void Connection::enroll(Transaction* transaction) {
    m_transactions.push_back(transaction);
}

void Connection::withdraw(Transaction* transaction) noexcept {
    std::erase(m_transactions, transaction);
}

void Connection::enroll(Statement* statement) {
    m_statements.push_back(statement);
}

void Connection::withdraw(Statement* statement) noexcept {
    std::erase(m_statements, statement);
}

// Statements go before transactions. The lists are not cleared, so the objects stay enrolled for a
// later attach. Neither unprepare nor forget may enroll or withdraw, since that would change the
// list while it is being walked.
void Connection::releaseDependents() noexcept {
    for (Statement* statement : m_statements)
        statement->unprepare();
    for (Transaction* transaction : m_transactions)
        transaction->forget();
}

} // namespace ats::db
