/*
 * Turns the state of the call log's filter panel into query parameters and builds the entries of
 * its look-ups. The choose methods store a selection and clear its counterpart, so a specific name
 * never stays set beside a specific department, nor a line beside an operator, as long as changes
 * go through them. selectLogParams then copies the whole filter into database types and takes the
 * phone mask as a separate argument. The look-up functions share one template and differ only in
 * the column passed as the value and in the text shown.
 */
#include "client/core/CallLogFilter.h"

#include "client/core/LookupModel.h"
#include "shared/cnst/Codepage.h"

namespace ats::client {

namespace {

bool isAll(const QString& value) {
    return value == QLatin1String(kFilterAll);
}

db::Date toDbDate(const QDate& date) {
    return {date.year(), date.month(), date.day()};
}

db::Time toDbTime(const QTime& time) {
    return {time.hour(), time.minute(), time.second(), 0};
}

// "first  second", or the first alone when the second is empty.
QString pair(const QString& first, const QString& second) {
    return second.isEmpty() ? first : first + QStringLiteral("  ") + second;
}

// The "all" entry is present even when the look-up has no rows. Rows keep the look-up's order, and
// repeated values are not merged.
template <typename Text>
std::vector<FilterChoice> choices(const LookupModel& lookup, const char* valueColumn, const QString& allText,
                                  Text text) {
    std::vector<FilterChoice> result{{QString::fromLatin1(kFilterAll), allText}};
    for (int row = 0; row < lookup.rowCount(); ++row) {
        const QString value = lookup.value(row, valueColumn).toString();
        // A row with an empty value is left out, so each entry after the first passes a non-empty
        // value.
        if (value.isEmpty())
            continue;
        result.push_back({value, text(row)});
    }
    return result;
}

} // namespace

// Choosing "all" here leaves the department as it is: with a department set, passing "-1" keeps
// that department, while passing "17" sets it back to "-1".
void CallLogFilter::chooseName(const QString& idExtLine) {
    extLine = idExtLine;
    if (!isAll(idExtLine))
        department = QString::fromLatin1(kFilterAll);
}

void CallLogFilter::chooseDepartment(const QString& value) {
    department = value;
    if (!isAll(value))
        extLine = QString::fromLatin1(kFilterAll);
}

void CallLogFilter::chooseLine(const QString& idCoLine) {
    coLine = idCoLine;
    if (!isAll(idCoLine))
        coOperator = QString::fromLatin1(kFilterAll);
}

void CallLogFilter::chooseOperator(const QString& value) {
    coOperator = value;
    if (!isAll(value))
        coLine = QString::fromLatin1(kFilterAll);
}

// The early return keeps times already typed when the same period is set again. A real change of
// either date widens the times to the whole day.
void CallLogFilter::setDates(const QDate& begin, const QDate& end) {
    if (begin == dateBegin && end == dateEnd)
        return;
    dateBegin = begin;
    dateEnd = end;
    timeBegin = QTime(0, 0, 0);
    timeEnd = QTime(23, 59, 59);
}

QTime typedTimeFrom(const QTime& time) {
    return QTime(time.hour(), time.minute(), 0);
}

// Together with typedTimeFrom this makes a range within one minute cover that minute: 14:30 typed
// twice becomes 14:30:00 to 14:30:59.
QTime typedTimeTo(const QTime& time) {
    return QTime(time.hour(), time.minute(), 59);
}

// For example, "*12?" becomes "%12_".
QString convertMask(const QString& typed) {
    QString mask = typed;
    mask.replace(QLatin1Char('*'), QLatin1Char('%'));
    mask.replace(QLatin1Char('?'), QLatin1Char('_'));
    return mask;
}

// filter.mask is not read here, so a mask typed since the last capture has no effect on the
// result.
SelectLogParams selectLogParams(const CallLogFilter& filter, const QString& capturedMask) {
    SelectLogParams params;
    params.dateBegin = toDbDate(filter.dateBegin);
    params.dateEnd = toDbDate(filter.dateEnd);
    params.timeBegin = toDbTime(filter.timeBegin);
    params.timeEnd = toDbTime(filter.timeEnd);
    params.idExtLine = cnst::toCp1251(filter.extLine);
    params.extDepartment = cnst::toCp1251(filter.department);
    params.idCoLine = cnst::toCp1251(filter.coLine);
    params.coOperator = cnst::toCp1251(filter.coOperator);
    params.maskTelNumber = cnst::toCp1251(capturedMask);
    // The list position is shifted down by one: 0 ("all") gives -1, 1 gives 0 and 4 gives 3.
    params.flagDirection = filter.callType - 1;
    params.flagTransfer = -1;
    params.flagAnswer = -1;
    params.accCodes = cnst::toCp1251(filter.accCode);
    params.idTarPlan = cnst::toCp1251(filter.tariffPlan);
    return params;
}

std::vector<FilterChoice> nameChoices(const LookupModel& lookup, const QString& allText) {
    return choices(lookup, "ID_EXT_LINE", allText, [&](int row) {
        return pair(lookup.value(row, "NAME").toString(), lookup.value(row, "EXT").toString());
    });
}

std::vector<FilterChoice> departmentChoices(const LookupModel& lookup, const QString& allText) {
    return choices(lookup, "DEPARTMENT", allText,
                   [&](int row) { return lookup.value(row, "DEPARTMENT").toString(); });
}

std::vector<FilterChoice> lineChoices(const LookupModel& lookup, const QString& allText) {
    return choices(lookup, "ID_CO_LINE", allText, [&](int row) {
        return pair(lookup.value(row, "CO").toString(), lookup.value(row, "NAME").toString());
    });
}

std::vector<FilterChoice> operatorChoices(const LookupModel& lookup, const QString& allText) {
    return choices(lookup, "OPERATOR", allText,
                   [&](int row) { return lookup.value(row, "OPERATOR").toString(); });
}

// The right affects only the text. The value of each entry is still the account code, so filtering
// works the same either way.
std::vector<FilterChoice> accountCodeChoices(const LookupModel& lookup, bool showCodes,
                                             const QString& allText) {
    return choices(lookup, "ACC_CODE", allText, [&](int row) {
        const QString name = lookup.value(row, "NAME").toString();
        return showCodes ? pair(lookup.value(row, "ACC_CODE").toString(), name) : name;
    });
}

std::vector<FilterChoice> tariffPlanChoices(const LookupModel& lookup, const QString& allText) {
    return choices(lookup, "ID_PRICE", allText,
                   [&](int row) { return lookup.value(row, "NAME").toString(); });
}

} // namespace ats::client
