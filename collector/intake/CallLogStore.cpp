#include "collector/intake/CallLogStore.h"

#include "collector/logs/TextLogs.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <string>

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

} // namespace

CallLogStore::CallLogStore(db::Connection& connection, db::Transaction& liveTransaction)
    : m_connection(connection), m_live(liveTransaction),
      m_file(std::make_unique<db::Transaction>(connection, db::TransactionMode::Write)) {}

CallLogStore::~CallLogStore() {
    // Statements go before the transaction they were made on.
    m_fileTransfer.reset();
    m_fileInsert.reset();
    m_liveTransfer.reset();
    m_liveInsert.reset();
    m_file.reset();
}

void CallLogStore::beginFile() {
    m_file->start();
}

void CallLogStore::commitFile() {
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

    if (m_target == Target::File) {
        statement.execute();
        return;
    }
    // A live call is committed at once; a failed one leaves nothing behind in the live transaction.
    try {
        statement.execute();
    } catch (const db::DbError&) {
        if (m_live.isActive()) {
            try {
                m_live.rollback();
            } catch (const db::DbError& rollbackError) {
                (void)rollbackError; // the store's own error is the one worth reporting
            }
        }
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
