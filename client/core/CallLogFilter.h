#pragma once

// The filter panel of the call log as values: the period, the six look-ups, the call type and the
// phone mask, with the rules that couple them, and the fourteen parameters of sp_select_log they
// become.

// Qt's headers first: moc reads this header through the windows' headers and only parses the
// standard <compare> that the database's date types bring in after them.
#include <QDate>
#include <QString>
#include <QTime>

#include "shared/db/DateTime.h"

#include <string>
#include <vector>

namespace ats::client {

class LookupModel;

// The value a look-up passes when it shows its "all" entry.
inline constexpr const char* kFilterAll = "-1";

struct CallLogFilter {
    QDate dateBegin = QDate::currentDate();
    QDate dateEnd = QDate::currentDate();
    QTime timeBegin = QTime(0, 0, 0);
    QTime timeEnd = QTime(23, 59, 59);
    QString extLine = QString::fromLatin1(kFilterAll);    // "Имя": ID_EXT_LINE as text
    QString department = QString::fromLatin1(kFilterAll); // "Отдел"
    QString coLine = QString::fromLatin1(kFilterAll);     // "Гор.линия": ID_CO_LINE as text
    QString coOperator = QString::fromLatin1(kFilterAll); // "Оператор"
    QString accCode = QString::fromLatin1(kFilterAll);    // "Код доступа"
    QString tariffPlan = QString::fromLatin1(kFilterAll); // "Тар.план": ID_PRICE as text
    int callType = 0; // position in "Все звонки", "Исходящие", "Входящие", "Внутренние", "Транзитные"
    QString mask;     // "Номер телефона (маска)" as typed

    // The coupling of the panel: a chosen name resets the department and the other way round, a
    // chosen line resets the operator and the other way round; a changed date resets the times.
    void chooseName(const QString& idExtLine);
    void chooseDepartment(const QString& department);
    void chooseLine(const QString& idCoLine);
    void chooseOperator(const QString& coOperator);
    void setDates(const QDate& begin, const QDate& end);
};

// A typed "from" time has its seconds forced to 0, a typed "to" time to 59.
QTime typedTimeFrom(const QTime& time);
QTime typedTimeTo(const QTime& time);

// "*" becomes "%" and "?" becomes "_"; everything else stays as typed (it is a bound value).
QString convertMask(const QString& typed);

// The parameters of sp_select_log in their order; texts are code page 1251.
struct SelectLogParams {
    db::Date dateBegin;
    db::Date dateEnd;
    db::Time timeBegin;
    db::Time timeEnd;
    std::string idExtLine;
    std::string extDepartment;
    std::string idCoLine;
    std::string coOperator;
    std::string maskTelNumber;
    int flagDirection = -1;
    int flagTransfer = -1;
    int flagAnswer = -1;
    std::string accCodes;
    std::string idTarPlan;

    friend bool operator==(const SelectLogParams&, const SelectLogParams&) = default;
};
// The parameters of the filter; the mask is the one captured (converted) when the query last ran.
SelectLogParams selectLogParams(const CallLogFilter& filter, const QString& capturedMask);

// The statement of the call log.
inline constexpr const char* kSelectLogSql =
    "select * from sp_select_log (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) WHERE (1=1)";

// One entry of a filter look-up: the value passed and the text shown.
struct FilterChoice {
    QString value;
    QString text;
};
// The entries of each look-up, the "all" entry first (its text as given).
std::vector<FilterChoice> nameChoices(const LookupModel& qryEXT_Name, const QString& allText);
std::vector<FilterChoice> departmentChoices(const LookupModel& qryEXT_Department, const QString& allText);
std::vector<FilterChoice> lineChoices(const LookupModel& qryCO_Name, const QString& allText);
std::vector<FilterChoice> operatorChoices(const LookupModel& qryCO_Operator, const QString& allText);
// Without the account-code right only the names are shown.
std::vector<FilterChoice> accountCodeChoices(const LookupModel& qryAccountCode, bool showCodes,
                                             const QString& allText);
std::vector<FilterChoice> tariffPlanChoices(const LookupModel& qryTariffPrice, const QString& allText);

} // namespace ats::client
