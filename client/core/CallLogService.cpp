/*
 * Reads the call log into memory, writes edits and deletions back to the log table and adds up the
 * footer totals. Fetching fills a CallLogData from a read transaction; updates and totals then
 * take their values from that object. Changes run on the update transaction inside guarded, and
 * each commits only after its statement has executed. The totals are built from the fetched rows
 * alone.
 */
#include "client/core/CallLogService.h"

#include "client/core/DataModule.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

namespace ats::client {

namespace {

constexpr const char* kUpdateSql =
    "update log set date_log = ?, time_log = ?, dial_number = ?, duration = ?, cd = ?, ring_time = ? "
    "where id_log = ?";
constexpr const char* kDeleteSql = "delete from log where id_log = ?";

constexpr int kProgressEvery = 5000;

// Splits whole seconds into a time: 3725 gives 1:02:05, from 3725 / 3600 = 1, 3725 / 60 % 60 = 2
// and 3725 % 60 = 5. Hours are not wrapped at 24, so a time of day has to be below 86400. Null
// stays null.
std::optional<db::Time> timeOf(const CallLogData& data, const CallRow& call, CallField field) {
    const std::optional<int> seconds = data.intValue(call, field);
    if (!seconds)
        return std::nullopt;
    return db::Time{*seconds / 3600, *seconds / 60 % 60, *seconds % 60, 0};
}

// Null is tested before the conversion, so that a null field is bound as null and not as a text.
std::optional<std::string> textOf(const CallLogData& data, const CallRow& call, CallField field) {
    if (data.isNull(call, field))
        return std::nullopt;
    return cnst::toCp1251(data.text(call, field));
}

} // namespace

std::unique_ptr<CallLogData> CallLogService::fetch(db::Transaction& read, const SelectLogParams& p,
                                                   const std::function<void(int)>& progress) {
    db::Statement statement(read, kSelectLogSql);
    statement.bind(p.dateBegin, p.dateEnd, p.timeBegin, p.timeEnd, p.idExtLine, p.extDepartment, p.idCoLine,
                   p.coOperator, p.maskTelNumber, p.flagDirection, p.flagTransfer, p.flagAnswer, p.accCodes,
                   p.idTarPlan);
    auto data = std::make_unique<CallLogData>();
    db::ResultSet rows = statement.open();
    while (rows.next()) {
        data->append(rows.row());
        // The count is taken after the append: 12000 rows report 5000 and 10000, with no closing
        // call for the rest, and fewer than 5000 rows report nothing.
        if (progress && data->rowCount() % kProgressEvery == 0)
            progress(data->rowCount());
    }
    data->finishLoading();
    return data;
}

std::unique_ptr<CallLogData> CallLogService::fetch(const SelectLogParams& params) const {
    return fetch(m_dataModule.trRead(), params);
}

bool CallLogService::updateCall(const CallLogData& data, const CallRow& call) {
    return m_dataModule.guarded([&] {
        const std::optional<int> days = data.intValue(call, CallField::DATE_LOG);
        std::optional<db::Date> date;
        if (days)
            date = db::decodeDate(*days);
        db::TransactionGuard guard(m_dataModule.trUpdate());
        db::Statement update(m_dataModule.trUpdate(), kUpdateSql);
        // The values must keep the order of the placeholders in kUpdateSql, with the key last.
        // ID_LOG is dereferenced without a test, so the call has to be a stored one.
        update.bind(date, timeOf(data, call, CallField::TIME_LOG), textOf(data, call, CallField::DIAL_NUMBER),
                    timeOf(data, call, CallField::DURATION), textOf(data, call, CallField::CD),
                    timeOf(data, call, CallField::RING_TIME),
                    static_cast<std::int64_t>(*data.intValue(call, CallField::ID_LOG)));
        update.execute();
        guard.commit();
    });
}

std::vector<std::int64_t> CallLogService::deleteCalls(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> deleted;
    m_dataModule.guarded([&] {
        for (const std::int64_t id : ids) {
            db::TransactionGuard guard(m_dataModule.trUpdate());
            db::Statement remove(m_dataModule.trUpdate(), kDeleteSql);
            remove.bind(id);
            remove.execute();
            guard.commit();
            // Noted only after the commit, so the list holds committed deletions: with ids 7, 8
            // and 9 and an error at 8, the result is 7 alone and 9 is not tried.
            deleted.push_back(id);
        }
    });
    return deleted;
}

QString CallLogTotals::durationText() const {
    return durationFooter(seconds, roundedMinutes);
}

QString CallLogTotals::sumText() const {
    return moneyFooter(sum);
}

CallLogTotals callLogTotals(const CallLogData& data) {
    CallLogTotals totals;
    // Added up as whole ten-thousandths, so no rounding errors pile up over many rows: 12500 and
    // 3300 make 15800, which the single division turns into 1.58.
    std::int64_t sumTenThousandths = 0;
    for (int i = 0; i < data.rowCount(); ++i) {
        const CallRow& call = data.row(i);
        totals.seconds += data.intValue(call, CallField::Duration_Sec).value_or(0);
        totals.roundedMinutes += data.intValue(call, CallField::DURATION_ROUNDMINUTES).value_or(0);
        if (!data.isNull(call, CallField::ID_LOG))
            ++totals.count;
        // The null marker is itself a number and would distort the sum if it were added.
        if (call.summa != CallRow::kNullMoney)
            sumTenThousandths += call.summa;
    }
    totals.sum = static_cast<double>(sumTenThousandths) / 10000.0;
    return totals;
}

} // namespace ats::client
