#pragma once

#include "collector/intake/IntakeStore.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace ats::db {
class Connection;
class DbError;
class Statement;
class Transaction;
} // namespace ats::db

namespace ats::logs {
class TextLogs;
}

namespace ats::intake {

// The parser's host on the collector's connection: stores each call through the prepared
// SP_INSERT_LOG, answers the transfer look-up from LOG, and writes the diagnostic logs.
//
// Two write transactions take the calls. Live lines go to the collector's write transaction
// (TranUpdate1) and are committed after every call. A file import runs in a transaction of its own
// (beginFile ... commitFile / rollbackFile), so that live lines arriving meanwhile are committed on
// their own and a rolled-back file takes none of them along. setTarget() picks where the next calls
// go; the intake sets it around every line it parses.
class CallLogStore final : public IntakeStore {
public:
    // Widths of the text parameters of SP_INSERT_LOG (and the LOG columns behind them). Longer texts
    // are cut to these widths before they are bound, so an overlong column does not fail the call.
    static constexpr std::size_t kExtWidth = 8;
    static constexpr std::size_t kCoWidth = 8;
    static constexpr std::size_t kDialNumberWidth = 40;
    static constexpr std::size_t kAccCodeWidth = 10;
    static constexpr std::size_t kCdWidth = 2;

    static constexpr const char* kInsertSql =
        "EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // A file's transaction tells the clients once that new calls arrived, instead of once per call:
    // at its start it asks SP_INSERT_LOG to leave NEW_RECORD_IN_LOG to the store, and right before
    // its commit the store posts the event when the procedure noted a stored call. Posted as the
    // last statement, the event cannot be undone with an earlier call's savepoint.
    static constexpr const char* kNewRecordByCallerSql =
        "EXECUTE BLOCK AS DECLARE V VARCHAR(255); BEGIN "
        "V = RDB$SET_CONTEXT('USER_TRANSACTION', 'NEW_RECORD_IN_LOG', 'BY CALLER'); END";
    static constexpr const char* kPostNewRecordSql =
        "EXECUTE BLOCK AS BEGIN "
        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'NEW_RECORD_IN_LOG') = 'STORED') THEN "
        "POST_EVENT 'NEW_RECORD_IN_LOG'; END";
    static constexpr const char* kLastTransferSql =
        "SELECT FIRST 1 Z(L.FLAG_DIRECTION), C(L.DIAL_NUMBER) FROM LOG L "
        "WHERE L.ID_CO_LINE = (SELECT FIRST 1 C.ID_CO_LINE FROM CO_LINE C WHERE C.CO = ? AND C.FLAG_HISTORY "
        "= 0) "
        "AND L.FLAG_TRANSFER = 1 ORDER BY L.ID_LOG DESC";

    // connection and liveTransaction (a write transaction of that connection) must outlive the store.
    CallLogStore(db::Connection& connection, db::Transaction& liveTransaction);
    ~CallLogStore() override;
    CallLogStore(const CallLogStore&) = delete;
    CallLogStore& operator=(const CallLogStore&) = delete;

    // IntakeStore: Live is the collector's write transaction, File the import's own.
    void setTarget(Target target) override { m_target = target; }
    Target target() const { return m_target; }
    void beginFile() override;
    void commitFile() override;
    std::string rollbackFile() noexcept override;
    bool fileTransactionActive() const override;

    // Where the diagnostic logs go (none when unset), and what becomes of warnings and beeps.
    void setTextLogs(logs::TextLogs* logs) { m_logs = logs; }
    void setWarningHandler(std::function<void(std::string_view)> handler) {
        m_onWarning = std::move(handler);
    }
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // ParserHost
    void store(const formats::CallRecord& record) override;
    bool databaseConnected() const override;
    formats::TransferredCall lastTransferredCall(std::string_view co) override;
    void diagnostic(std::string_view logName, std::string_view line) override;
    void warning(std::string_view text) override;
    void beep() override;
    // The intake lets pending events run between lines, where no line is being parsed; inside the
    // parser nothing runs, so no second line can enter it.
    void processEvents() override {}

    // Registers the call's extension and line in a short transaction of the store's own, committed
    // before the call is stored, so that two callers at once (two imports, an import and the live
    // link, two collectors) find one row. SP_INSERT_LOG still registers on its own what is missing.
    static constexpr const char* kRegisterSql = "EXECUTE PROCEDURE SP_REGISTER_LINES (?, ?, ?, ?)";
    // How long a registration waits for another caller's registration of the same number (it
    // commits within moments), and the pause between two looks.
    static constexpr std::chrono::milliseconds kDefaultRegistrationPatience{10000};
    static constexpr std::chrono::milliseconds kRegistrationRetryPause{20};
    // How often a call is stored when its own registration meets another caller's.
    static constexpr int kStoreAttempts = 3;
    void setRegistrationPatience(std::chrono::milliseconds patience) { m_registrationPatience = patience; }

private:
    static bool isRegistrationConflict(const db::DbError& error);
    void registerLines(const formats::CallRecord& record);
    void execute(db::Statement& statement);
    db::Transaction& current();
    db::Statement& insertStatement();
    db::Statement& transferStatement();

    db::Connection& m_connection;
    db::Transaction& m_live;
    std::unique_ptr<db::Transaction> m_file;
    std::unique_ptr<db::Transaction> m_register;
    std::unique_ptr<db::Statement> m_registerStatement;
    // Extensions and lines registered (or found) through this store: their calls skip the
    // registration. Cleared when a call meets another registration after all.
    std::set<std::string> m_registeredExt;
    std::set<std::string> m_registeredCo;
    std::chrono::milliseconds m_registrationPatience = kDefaultRegistrationPatience;
    // Prepared on first use, one per transaction (a statement runs in the transaction it was made on).
    std::unique_ptr<db::Statement> m_liveInsert;
    std::unique_ptr<db::Statement> m_fileInsert;
    std::unique_ptr<db::Statement> m_liveTransfer;
    std::unique_ptr<db::Statement> m_fileTransfer;
    Target m_target = Target::Live;
    logs::TextLogs* m_logs = nullptr;
    std::function<void(std::string_view)> m_onWarning;
    std::function<void()> m_beep;
};

} // namespace ats::intake
