#include "collector/intake/CallLogStore.h"

#include "collector/logs/TextLogs.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <chrono>
#include <string>
#include <thread>

namespace ats::intake {

namespace {

std::string_view cut(std::string_view text, std::size_t width) {
    return text.substr(0, width);
}

db::Date toDb(const formats::Date& date) {
    return db::Date{date.year, date.month, date.day};
}

db::Time toDb(const formats::TimeOfDay& time) {
    return db::Time{time.hour, time.minute, time.second, 0};
}

// Ends a transaction whose statement failed; the statement's own error is the one worth reporting.
void rollbackAfterFailure(db::Transaction& transaction) noexcept {
    if (!transaction.isActive())
        return;
    try {
        transaction.rollback();
    } catch (const db::DbError& rollbackError) {
        (void)rollbackError; // a failed roll back ends the transaction all the same
    }
}

} // namespace

CallLogStore::CallLogStore(db::Connection& connection, db::Transaction& liveTransaction)
    : m_connection(connection), m_live(liveTransaction),
      m_file(std::make_unique<db::Transaction>(connection, db::TransactionMode::Write)),
      m_register(std::make_unique<db::Transaction>(connection, db::TransactionMode::Write)) {}

CallLogStore::~CallLogStore() {
    // Statements go before the transaction they were made on.
    m_fileTransfer.reset();
    m_fileInsert.reset();
    m_liveTransfer.reset();
    m_liveInsert.reset();
    m_registerStatement.reset();
    m_register.reset();
    m_file.reset();
}

void CallLogStore::beginFile() {
    m_file->start();
    db::Statement(*m_file, kNewRecordByCallerSql).execute();
}

void CallLogStore::commitFile() {
    db::Statement(*m_file, kPostNewRecordSql).execute();
    m_file->commit();
}

std::string CallLogStore::rollbackFile() noexcept {
    if (!m_file->isActive())
        return {};
    try {
        m_file->rollback();
        return {};
    } catch (const db::DbError& error) {
        return error.what();
    }
}

bool CallLogStore::fileTransactionActive() const {
    return m_file->isActive();
}

db::Transaction& CallLogStore::current() {
    return m_target == Target::File ? *m_file : m_live;
}

db::Statement& CallLogStore::insertStatement() {
    std::unique_ptr<db::Statement>& statement = m_target == Target::File ? m_fileInsert : m_liveInsert;
    if (!statement)
        statement = std::make_unique<db::Statement>(current(), kInsertSql);
    return *statement;
}

db::Statement& CallLogStore::transferStatement() {
    std::unique_ptr<db::Statement>& statement = m_target == Target::File ? m_fileTransfer : m_liveTransfer;
    if (!statement)
        statement = std::make_unique<db::Statement>(current(), kLastTransferSql);
    return *statement;
}

void CallLogStore::store(const formats::CallRecord& record) {
    db::Statement& statement = insertStatement();
    statement.setDate(0, toDb(record.DATE_LOG));
    statement.setTime(1, toDb(record.TIME_LOG));
    statement.setString(2, cut(record.EXT, kExtWidth));
    statement.setString(3, cut(record.CO, kCoWidth));
    statement.setString(4, cut(record.DIAL_NUMBER, kDialNumberWidth));
    statement.setTime(5, toDb(record.DURATION));
    statement.setString(6, cut(record.ACC_CODE, kAccCodeWidth));
    statement.setString(7, cut(record.CD, kCdWidth));
    if (record.RING_TIME)
        statement.setTime(8, toDb(*record.RING_TIME));
    else
        statement.setNull(8);
    statement.setInt(9, record.FLAG_DIRECTION);
    statement.setInt(10, record.FLAG_TRANSFER);
    statement.setInt(11, record.FLAG_ANSWER);

    for (int attempt = 1;; ++attempt) {
        registerLines(record);
        try {
            execute(statement);
            return;
        } catch (const db::DbError& error) {
            // The procedure registers a line or extension itself when its row went away after it
            // was registered here (deleted in the settings, say): another registration of the same
            // number may have come first. Register again and store the call once more; the failed
            // statement left nothing behind.
            if (attempt == kStoreAttempts || !isRegistrationConflict(error))
                throw;
            m_registeredExt.clear();
            m_registeredCo.clear();
        }
    }
}

bool CallLogStore::isRegistrationConflict(const db::DbError& error) {
    return error.errorClass() == db::ErrorClass::UniqueKey || db::isConcurrentUpdate(error);
}

void CallLogStore::registerLines(const formats::CallRecord& record) {
    const std::string ext(cut(record.EXT, kExtWidth));
    const std::string co(cut(record.CO, kCoWidth));
    if (m_registeredExt.contains(ext) && m_registeredCo.contains(co))
        return;
    if (!m_registerStatement)
        m_registerStatement = std::make_unique<db::Statement>(*m_register, kRegisterSql);
    db::Statement& statement = *m_registerStatement;
    statement.setDate(0, toDb(record.DATE_LOG));
    statement.setString(1, ext);
    statement.setString(2, co);
    statement.setString(3, cut(record.DIAL_NUMBER, kDialNumberWidth));
    const auto deadline = std::chrono::steady_clock::now() + m_registrationPatience;
    for (;;) {
        try {
            const bool registered = statement.executeReturning().asInt(0) == 1;
            m_register->commit();
            if (registered) {
                m_registeredExt.insert(ext);
                m_registeredCo.insert(co);
            }
            return;
        } catch (const db::DbError& error) {
            // The registration's transaction holds nothing else: rolling it back loses nothing.
            rollbackAfterFailure(*m_register);
            // Another caller is registering the same number right now: its registration commits
            // in a moment, and the next look finds its row.
            if (!isRegistrationConflict(error) || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(kRegistrationRetryPause);
    }
}

void CallLogStore::execute(db::Statement& statement) {
    if (m_target == Target::File) {
        statement.execute(); // a failed statement is undone on its own; the file's transaction goes on
        return;
    }
    // A live call is committed at once; a failed one leaves nothing behind in the live transaction.
    try {
        statement.execute();
    } catch (const db::DbError&) {
        rollbackAfterFailure(m_live);
        throw;
    }
    m_live.commit();
}

bool CallLogStore::databaseConnected() const {
    return m_connection.isConnected();
}

formats::TransferredCall CallLogStore::lastTransferredCall(std::string_view co) {
    db::Statement& statement = transferStatement();
    statement.setString(0, cut(co, kCoWidth));
    formats::TransferredCall call;
    {
        db::ResultSet rows = statement.open();
        if (rows.next()) {
            call.direction = rows.row().asInt(0);
            call.dialNumber = rows.row().asTrimmed(1);
        }
    }
    // The live look-up reads committed calls only and holds nothing open afterwards.
    if (m_target == Target::Live && m_live.isActive())
        m_live.commit();
    return call;
}

void CallLogStore::diagnostic(std::string_view logName, std::string_view line) {
    if (m_logs)
        m_logs->WriteTestLog(std::string(logName), line);
}

void CallLogStore::warning(std::string_view text) {
    if (m_onWarning)
        m_onWarning(text);
}

void CallLogStore::beep() {
    if (m_beep)
        m_beep();
}

} // namespace ats::intake
