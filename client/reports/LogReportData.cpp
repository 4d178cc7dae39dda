/*
 * Carries values between the database, the call log in memory and the reports, where each value is
 * a QVariant. queryRunner sends SQL with positional parameters through bindValue and reads the
 * whole result with readDataset; datasetFromRows does the same for rows already fetched, both
 * converting through cell. callLogDataset builds the same form from the call log. A filter takes
 * two steps: logFilterOf converts the selection parameters to Qt types, then setFilterVariables
 * publishes them under the names reports use. Text values are in code page 1251 on the database
 * side and QString on the report side.
 */
#include "client/reports/LogReportData.h"

#include "client/core/CallLogData.h"
#include "client/core/CallLogFilter.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <ibase.h>

#include <cmath>

namespace ats::reports {

namespace {

db::Date toDb(const QDate& d) {
    return {d.year(), d.month(), d.day()};
}

// The database time counts ten-thousandths of a second, hence the factor: 250 ms becomes 2500.
// cell divides by 10 on the way back.
db::Time toDb(const QTime& t) {
    return {t.hour(), t.minute(), t.second(), t.msec() * 10};
}

// The QVariant's own type picks the setter, not the type of the SQL parameter. Types without a
// case, ULongLong among them, are sent as text.
void bindValue(db::Statement& statement, int index, const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        statement.setNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
        statement.setDate(index, toDb(value.toDate()));
        break;
    case QMetaType::QTime:
        statement.setTime(index, toDb(value.toTime()));
        break;
    case QMetaType::QDateTime:
        statement.setTimestamp(index, {toDb(value.toDateTime().date()), toDb(value.toDateTime().time())});
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        statement.setInt64(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        statement.setDouble(index, value.toDouble());
        break;
    default:
        statement.setString(index, cnst::toCp1251(value.toString()));
        break;
    }
}

// An SQL NULL becomes an invalid QVariant, which formatValue shows as empty text and toNumber
// counts as 0.
QVariant cell(const db::Row& row, int i) {
    if (row.isNull(i))
        return {};
    const db::Column& c = row.layout()->columns[static_cast<std::size_t>(i)];
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Integer columns without a scale stay integers, so expressions calculate with them in 64
        // bits; scaled ones, such as NUMERIC with decimals, become doubles.
        if (c.scale == 0)
            return QVariant(static_cast<qlonglong>(row.asInt64(i)));
        return row.asDouble(i);
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return row.asDouble(i);
    case SQL_BOOLEAN:
        return row.asBool(i);
    case SQL_TYPE_DATE: {
        const db::Date d = row.asDate(i);
        return QDate(d.year, d.month, d.day);
    }
    case SQL_TYPE_TIME: {
        const db::Time t = row.asTime(i);
        // The division drops what is finer than a millisecond: 1239 ten-thousandths become 123 ms.
        return QTime(t.hour, t.minute, t.second, t.frac10000 / 10);
    }
    case SQL_TIMESTAMP: {
        const db::Timestamp ts = row.asTimestamp(i);
        return QDateTime(QDate(ts.date.year, ts.date.month, ts.date.day),
                         QTime(ts.time.hour, ts.time.minute, ts.time.second, ts.time.frac10000 / 10));
    }
    default:
        return cnst::fromCp1251(row.asTrimmed(i));
    }
}

} // namespace

void setFilterVariables(ReportInputs& inputs, const LogFilter& f) {
    inputs.setVariable(QStringLiteral("DATEBEGIN"), f.dateBegin);
    inputs.setVariable(QStringLiteral("DATEEND"), f.dateEnd);
    // The short date of the office's regional settings, "dd.MM.yyyy", whatever locale the process
    // has (a scheduled run gets the plain "C" one): the same form in which reports show dates.
    const QString dateForm = QStringLiteral("dd.MM.yyyy");
    inputs.setVariable(QStringLiteral("DATEBEGINSTR"), f.dateBegin.toString(dateForm));
    inputs.setVariable(QStringLiteral("DATEENDSTR"), f.dateEnd.toString(dateForm));
    // The variable holds the time as a part of the day, so 12:00 is 0.5. A time field in an
    // expression counts in seconds instead, 43200 for noon, so the two cannot be compared
    // directly.
    const auto dayFraction = [](const QTime& t) { return t.msecsSinceStartOfDay() / 86400000.0; };
    inputs.setVariable(QStringLiteral("TIMEBEGIN"), dayFraction(f.timeBegin));
    inputs.setVariable(QStringLiteral("TIMEEND"), dayFraction(f.timeEnd));
    // Here the same names carry real QTime values: bindValue sends a QTime as an SQL time, whereas
    // it would send the day fraction as a double.
    inputs.parameters.insert(QStringLiteral("TIMEBEGIN"), f.timeBegin);
    inputs.parameters.insert(QStringLiteral("TIMEEND"), f.timeEnd);
    // The text form leaves out the seconds, so 23:59:59 shows as "23:59".
    inputs.setVariable(QStringLiteral("TIMEBEGINSTR"), f.timeBegin.toString(QStringLiteral("hh:mm")));
    inputs.setVariable(QStringLiteral("TIMEENDSTR"), f.timeEnd.toString(QStringLiteral("hh:mm")));
    inputs.setVariable(QStringLiteral("ID_EXT_LINE"), f.idExtLine);
    inputs.setVariable(QStringLiteral("DEPARTMENT"), f.extDepartment);
    inputs.setVariable(QStringLiteral("ID_CO_LINE"), f.idCoLine);
    inputs.setVariable(QStringLiteral("OPERATOR"), f.coOperator);
    inputs.setVariable(QStringLiteral("MASKTELNUMBER"), f.maskTelNumber);
    inputs.setVariable(QStringLiteral("FLAG_DIRECTION"), f.flagDirection);
    inputs.setVariable(QStringLiteral("FLAG_TRANSFER"), f.flagTransfer);
    inputs.setVariable(QStringLiteral("FLAG_ANSWER"), f.flagAnswer);
    inputs.setVariable(QStringLiteral("ACC_CODES"), f.accCodes);
    inputs.setVariable(QStringLiteral("ID_TARPLAN"), f.idTarPlan);
}

// Reads the cursor to its end. The column names come from the first row, so a result without rows
// gives a dataset without columns as well.
ReportDataset readDataset(db::ResultSet& cursor) {
    ReportDataset data;
    bool first = true;
    while (cursor.next()) {
        const db::Row& row = cursor.row();
        if (first) {
            QStringList columns;
            for (int i = 0; i < row.columnCount(); ++i)
                columns << QString::fromStdString(row.columnName(i));
            // Replaces the empty dataset before any row has been added, so nothing is lost.
            data = ReportDataset(columns);
            first = false;
        }
        std::vector<QVariant> values(static_cast<std::size_t>(row.columnCount()));
        for (int i = 0; i < row.columnCount(); ++i)
            values[static_cast<std::size_t>(i)] = cell(row, i);
        data.rows.push_back(std::move(values));
    }
    return data;
}

// The names are taken from the first row alone, so the rows must share one column layout. No rows
// means no columns either.
ReportDataset datasetFromRows(const std::vector<db::Row>& rows) {
    if (rows.empty())
        return {};
    QStringList columns;
    for (int i = 0; i < rows.front().columnCount(); ++i)
        columns << QString::fromStdString(rows.front().columnName(i));
    ReportDataset data(columns);
    data.rows.reserve(rows.size());
    for (const db::Row& row : rows) {
        std::vector<QVariant> values(static_cast<std::size_t>(row.columnCount()));
        for (int i = 0; i < row.columnCount(); ++i)
            values[static_cast<std::size_t>(i)] = cell(row, i);
        data.rows.push_back(std::move(values));
    }
    return data;
}

std::function<ReportDataset(const QString&, const std::vector<QVariant>&)>
queryRunner(db::Transaction& transaction) {
    // The transaction is captured by reference and must outlive the returned function. Each call
    // prepares its own statement.
    return [&transaction](const QString& sql, const std::vector<QVariant>& parameters) {
        db::Statement statement(transaction, cnst::toCp1251(sql));
        // Parameters are bound by position, counted from 0, so their order must be that of the
        // placeholders in the SQL.
        for (std::size_t i = 0; i < parameters.size(); ++i)
            bindValue(statement, static_cast<int>(i), parameters[i]);
        db::ResultSet cursor = statement.open();
        // The rows are copied out before the cursor and then the statement are destroyed on
        // return, so the dataset depends on neither.
        return readDataset(cursor);
    };
}

// Times are taken over to the whole second, and the flags are copied unchanged.
LogFilter logFilterOf(const client::SelectLogParams& p) {
    LogFilter filter;
    filter.dateBegin = QDate(p.dateBegin.year, p.dateBegin.month, p.dateBegin.day);
    filter.dateEnd = QDate(p.dateEnd.year, p.dateEnd.month, p.dateEnd.day);
    filter.timeBegin = QTime(p.timeBegin.hour, p.timeBegin.minute, p.timeBegin.second);
    filter.timeEnd = QTime(p.timeEnd.hour, p.timeEnd.minute, p.timeEnd.second);
    filter.idExtLine = cnst::fromCp1251(p.idExtLine);
    filter.extDepartment = cnst::fromCp1251(p.extDepartment);
    filter.idCoLine = cnst::fromCp1251(p.idCoLine);
    filter.coOperator = cnst::fromCp1251(p.coOperator);
    filter.maskTelNumber = cnst::fromCp1251(p.maskTelNumber);
    filter.flagDirection = p.flagDirection;
    filter.flagTransfer = p.flagTransfer;
    filter.flagAnswer = p.flagAnswer;
    filter.accCodes = cnst::fromCp1251(p.accCodes);
    filter.idTarPlan = cnst::fromCp1251(p.idTarPlan);
    return filter;
}

// The list holds row indexes into the call log; its order becomes the order of the report, and a
// repeated index gives a repeated row. Unlike datasetFromRows, an empty list still yields the
// column names.
ReportDataset callLogDataset(const client::CallLogData& data, const std::vector<int>& rows) {
    QStringList columns;
    // Casting the counter relies on CallField running from 0 without gaps. The loop over the
    // values uses the same order, which keeps each value under its name.
    for (int f = 0; f < client::kCallFieldCount; ++f)
        columns << QString::fromLatin1(client::fieldName(static_cast<client::CallField>(f)));
    ReportDataset dataset(columns);
    dataset.rows.reserve(rows.size());
    for (int index : rows) {
        const client::CallRow& call = data.row(index);
        std::vector<QVariant> row(static_cast<std::size_t>(client::kCallFieldCount));
        for (int f = 0; f < client::kCallFieldCount; ++f)
            row[static_cast<std::size_t>(f)] = data.value(call, static_cast<client::CallField>(f));
        dataset.rows.push_back(std::move(row));
    }
    return dataset;
}

// A fixed list that needs no rows, unlike the names readDataset finds. It is not derived from the
// call fields, so a change to them has to be made here separately.
QStringList logColumns() {
    return {QStringLiteral("ID_LOG"),
            QStringLiteral("DATE_LOG"),
            QStringLiteral("TIME_LOG"),
            QStringLiteral("DIAL_NUMBER"),
            QStringLiteral("DURATION"),
            QStringLiteral("ACC_CODE"),
            QStringLiteral("CD"),
            QStringLiteral("RING_TIME"),
            QStringLiteral("FLAG_DIRECTION"),
            QStringLiteral("FLAG_TRANSFER"),
            QStringLiteral("FLAG_ANSWER"),
            QStringLiteral("EXT"),
            QStringLiteral("USERNAME"),
            QStringLiteral("DEPARTMENT"),
            QStringLiteral("CO"),
            QStringLiteral("CONAME"),
            QStringLiteral("OPERATOR"),
            QStringLiteral("ACC_NAME"),
            QStringLiteral("TFONAME"),
            QStringLiteral("TFONAME2"),
            QStringLiteral("MOBIL_PHONE"),
            QStringLiteral("COLOR_FONT"),
            QStringLiteral("ID_PRICE"),
            QStringLiteral("PRICE_NAME"),
            QStringLiteral("TYPE_TARIFFICATION"),
            QStringLiteral("PRICE"),
            QStringLiteral("SUMMA"),
            QStringLiteral("DURATION_ROUNDMINUTES"),
            QStringLiteral("DAYS"),
            QStringLiteral("COLOR_FONT_LOG_CALLED_NUMBER")};
}

} // namespace ats::reports
