#pragma once

// What the client hands its reports: the call log filter as report variables and as the fourteen
// parameters of sp_select_log, datasets read from the database, and a query runner over the
// client's read transaction.

#include "client/reports/ReportEngine.h"

#include <QDate>
#include <QTime>

namespace ats::client {
class CallLogData;
struct SelectLogParams;
} // namespace ats::client

namespace ats::db {
class ResultSet;
class Row;
class Transaction;
} // namespace ats::db

namespace ats::reports {

// The filter panel's values as the log query and the reports take them ("-1": all).
struct LogFilter {
    QDate dateBegin = QDate::currentDate();
    QDate dateEnd = QDate::currentDate();
    QTime timeBegin{0, 0, 0};
    QTime timeEnd{23, 59, 59};
    QString idExtLine = QStringLiteral("-1");
    QString extDepartment = QStringLiteral("-1");
    QString idCoLine = QStringLiteral("-1");
    QString coOperator = QStringLiteral("-1");
    QString maskTelNumber; // the converted mask; empty for none
    int flagDirection = -1;
    int flagTransfer = -1;
    int flagAnswer = -1;
    QString accCodes = QStringLiteral("-1");
    QString idTarPlan = QStringLiteral("-1");
};

// The report variables of the filter: DATEBEGIN, DATEEND (dates), DATEBEGINSTR, DATEENDSTR (short
// date text "dd.MM.yyyy", whatever the locale), TIMEBEGIN, TIMEEND (date-time numbers: the
// fraction is the time of day), TIMEBEGINSTR, TIMEENDSTR ("hh:mm"), ID_EXT_LINE, DEPARTMENT,
// ID_CO_LINE, OPERATOR, MASKTELNUMBER, FLAG_DIRECTION, FLAG_TRANSFER, FLAG_ANSWER, ACC_CODES,
// ID_TARPLAN. Bound as query parameters TIMEBEGIN and TIMEEND are times of day, so templates pass
// them to sp_select_log as they are.
void setFilterVariables(ReportInputs& inputs, const LogFilter& filter);

// Every remaining row of the cursor as a dataset (text from code page 1251, times as QTime, dates
// as QDate, scaled numbers as double).
ReportDataset readDataset(db::ResultSet& cursor);

// The columns of the log query (for an empty result).
QStringList logColumns();

// Rows already fetched (a look-up dataset of the data module) as a dataset.
ReportDataset datasetFromRows(const std::vector<db::Row>& rows);

// The parameters the call log browser passes to sp_select_log, as the reports take them.
LogFilter logFilterOf(const client::SelectLogParams& params);

// The browser's rows (indexes into data, in this order: the grid's) as a dataset with the log's
// columns and Duration_Sec.
ReportDataset callLogDataset(const client::CallLogData& data, const std::vector<int>& rows);

// A query runner for templates: runs the SQL in the transaction with the values bound in order.
std::function<ReportDataset(const QString&, const std::vector<QVariant>&)>
queryRunner(db::Transaction& transaction);

} // namespace ats::reports
