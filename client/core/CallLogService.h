#pragma once

#include "client/core/CallLogData.h"
#include "client/core/CallLogFilter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ats::db {
class Transaction;
}

namespace ats::client {

class DataModule;

// The database side of the call log: the query, the update of an edited call and the deletion of
// calls. Every value is a bound parameter.
class CallLogService final {
public:
    explicit CallLogService(DataModule& dataModule) : m_dataModule(dataModule) {}

    // Runs sp_select_log on the read transaction and fetches the rows. Safe to call off the window's
    // thread while the window leaves the database alone; progress gets the number of rows fetched
    // now and then. Throws DbError.
    static std::unique_ptr<CallLogData> fetch(db::Transaction& read, const SelectLogParams& params,
                                              const std::function<void(int)>& progress = {});
    std::unique_ptr<CallLogData> fetch(const SelectLogParams& params) const;

    // Writes the six editable fields of the call (by its ID_LOG) and commits. A database error is
    // translated and gives false.
    bool updateCall(const CallLogData& data, const CallRow& call);
    // Deletes the calls one by one, each committed; returns the ID_LOG values deleted (a refusal
    // is translated and ends the run).
    std::vector<std::int64_t> deleteCalls(const std::vector<std::int64_t>& ids);

private:
    DataModule& m_dataModule;
};

// The footer's aggregates over all fetched rows.
struct CallLogTotals {
    std::int64_t seconds = 0;        // sum of Duration_Sec
    std::int64_t roundedMinutes = 0; // sum of DURATION_ROUNDMINUTES
    std::int64_t count = 0;          // count of ID_LOG
    double sum = 0.0;                // sum of SUMMA

    QString countText() const { return QString::number(count); }
    QString durationText() const;
    QString sumText() const;
};
CallLogTotals callLogTotals(const CallLogData& data);

} // namespace ats::client
