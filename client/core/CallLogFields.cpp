/*
 * Describes the fields of the call log and formats their values for the screen. One table, in the
 * order of CallField, gives each field a name and a kind, and CallLogData stores, compares and
 * shows a value according to that kind. Another table lists the grid columns; titleGroup and
 * titleCaption split such titles at the bar, and removedColumns chooses columns to drop for an
 * exchange type. The formatting functions depend on their arguments alone, except formatMoney,
 * which takes the decimal separator from the default locale.
 */
#include "client/core/CallLogFields.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace ats::client {

namespace {

struct FieldInfo {
    const char* name;
    CallFieldKind kind;
};

// Entries must follow the enum exactly, as fieldName and fieldKind index by its value: DURATION is
// 4 and so the fifth entry. The compiler rejects surplus entries but not swapped ones, and a
// missing one would leave a null name at the end.
constexpr std::array<FieldInfo, kCallFieldCount> kFields{{
    {"ID_LOG", CallFieldKind::Integer},
    {"DATE_LOG", CallFieldKind::Date},
    {"TIME_LOG", CallFieldKind::Time},
    {"DIAL_NUMBER", CallFieldKind::Text},
    {"DURATION", CallFieldKind::Time},
    {"ACC_CODE", CallFieldKind::Text},
    {"CD", CallFieldKind::Text},
    {"RING_TIME", CallFieldKind::Time},
    {"FLAG_DIRECTION", CallFieldKind::Integer},
    {"FLAG_TRANSFER", CallFieldKind::Integer},
    {"FLAG_ANSWER", CallFieldKind::Integer},
    {"EXT", CallFieldKind::Text},
    {"USERNAME", CallFieldKind::Text},
    {"DEPARTMENT", CallFieldKind::Text},
    {"CO", CallFieldKind::Text},
    {"CONAME", CallFieldKind::Text},
    {"OPERATOR", CallFieldKind::Text},
    {"ACC_NAME", CallFieldKind::Text},
    {"TFONAME", CallFieldKind::Text},
    {"TFONAME2", CallFieldKind::Text},
    {"MOBIL_PHONE", CallFieldKind::Integer},
    {"COLOR_FONT", CallFieldKind::Integer},
    {"ID_PRICE", CallFieldKind::Integer},
    {"PRICE_NAME", CallFieldKind::Text},
    {"TYPE_TARIFFICATION", CallFieldKind::Integer},
    {"PRICE", CallFieldKind::Money},
    {"SUMMA", CallFieldKind::Money},
    {"DURATION_ROUNDMINUTES", CallFieldKind::Integer},
    {"DAYS", CallFieldKind::Integer},
    {"COLOR_FONT_LOG_CALLED_NUMBER", CallFieldKind::Integer},
    {"Duration_Sec", CallFieldKind::Integer},
}};

bool inList(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

const char* fieldName(CallField field) {
    return kFields[static_cast<std::size_t>(field)].name;
}

CallFieldKind fieldKind(CallField field) {
    return kFields[static_cast<std::size_t>(field)].kind;
}

std::optional<CallField> fieldByName(std::string_view name) {
    for (int i = 0; i < kCallFieldCount; ++i) {
        const char* candidate = kFields[static_cast<std::size_t>(i)].name;
        // The lengths are compared first because strncasecmp looks only at name.size() characters,
        // so "PRICE" would otherwise match the start of a longer name such as PRICE_NAME. It also
        // means name needs no terminating zero.
        if (std::string_view(candidate).size() == name.size() &&
            ::strncasecmp(candidate, name.data(), name.size()) == 0)
            return static_cast<CallField>(i);
    }
    return std::nullopt;
}

const std::vector<GridColumn>& callLogColumns() {
    using F = CallField;
    // The flags are sortable, filterable and leftAligned, in that order. A column's position in
    // this list is the number gridColumnOf returns.
    static const std::vector<GridColumn> columns{
        {F::DATE_LOG, "Дата", true, false, false},
        {F::TIME_LOG, "Время", true, false, false},
        {F::EXT, "Внутренний номер|Номер", true, false, false},
        {F::USERNAME, "Внутренний номер|Имя", true, true, false},
        {F::DEPARTMENT, "Внутренний номер|Отдел", true, true, false},
        {F::CO, "Город|Линия", true, false, false},
        {F::CONAME, "Город|Номер", true, true, false},
        {F::OPERATOR, "Город|Оператор", false, true, false},
        {F::DIAL_NUMBER, "Направление|Номер телефона", true, true, false},
        {F::TFONAME, "Направление|Куда звонили", true, true, false},
        {F::DURATION, "Продолжительность", true, true, false},
        {F::ACC_CODE, "Коды доступа|Код", true, true, false},
        {F::ACC_NAME, "Коды доступа|Кто звонил", true, true, false},
        {F::CD, "Прим.", true, true, false},
        {F::PRICE, "Цена за минуту", true, true, false},
        {F::SUMMA, "Сумма", true, true, false},
        {F::FLAG_DIRECTION, "Тип звонка", true, false, true},
        {F::RING_TIME, "Время до поднятия трубки", true, true, false},
        {F::PRICE_NAME, "Исп.тариф.план", false, true, false},
        {F::TFONAME2, "Направление|Признак звонка", false, true, false},
    };
    return columns;
}

// Fields without a column, such as ID_LOG or FLAG_TRANSFER, give -1, so check the result before
// using it as an index.
int gridColumnOf(CallField field) {
    const std::vector<GridColumn>& columns = callLogColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == field)
            return static_cast<int>(i);
    return -1;
}

// A field is read-only unless listed here, which also covers fields added later.
bool isEditableField(CallField field) {
    switch (field) {
    case CallField::DATE_LOG:
    case CallField::TIME_LOG:
    case CallField::DIAL_NUMBER:
    case CallField::DURATION:
    case CallField::CD:
    case CallField::RING_TIME:
        return true;
    default:
        return false;
    }
}

// Only the first bar splits: "A|B|C" gives the group "A" and the caption "B|C". Without a bar the
// group is empty and the caption is the whole title.
QString titleGroup(const QString& title) {
    const qsizetype bar = title.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : title.left(bar);
}

QString titleCaption(const QString& title) {
    const qsizetype bar = title.indexOf(QLatin1Char('|'));
    return bar < 0 ? title : title.mid(bar + 1);
}

std::vector<CallField> removedColumns(int atsType, bool accountCodeRight) {
    using F = CallField;
    std::vector<CallField> removed;
    // The first matching list wins, so a type should stand in one list only. A type found in none,
    // such as 1, keeps all its columns.
    if (inList(atsType, {0, 18, 19, 23}))
        removed = {F::RING_TIME};
    else if (inList(atsType, {2, 3, 20, 22, 32, 41}))
        removed = {F::CD, F::RING_TIME};
    else if (inList(atsType, {4, 21, 31, 56, 59}))
        removed = {F::ACC_CODE, F::ACC_NAME, F::RING_TIME};
    else if (inList(atsType, {7, 12, 15, 26, 29, 33, 34, 37, 39, 44}))
        removed = {F::ACC_CODE, F::ACC_NAME, F::CD};
    else if (inList(atsType, {8, 9, 55, 60}))
        removed = {F::CD};
    else if (inList(atsType, {5, 13, 16, 27, 28, 30, 35, 36, 38, 40, 42, 43}) ||
             (atsType >= 45 && atsType <= 53))
        removed = {F::ACC_CODE, F::ACC_NAME, F::CD, F::RING_TIME};
    // The search avoids listing ACC_CODE twice. Type 8 without the right gives CD and ACC_CODE,
    // while type 4 already has ACC_CODE and stays as it is.
    if (!accountCodeRight && std::find(removed.begin(), removed.end(), F::ACC_CODE) == removed.end())
        removed.push_back(F::ACC_CODE);
    return removed;
}

QString directionText(std::optional<int> direction, std::optional<int> transfer, std::optional<int> answer,
                      const DirectionTexts& texts) {
    QString text;
    // A missing direction becomes -1 and so ends in the default branch with the unknown ones.
    switch (direction.value_or(-1)) {
    case 0:
        text = texts.outgoing;
        break;
    case 1:
        text = texts.incoming;
        break;
    case 2:
        text = texts.internal;
        break;
    case 3:
        text = texts.transit;
        break;
    default:
        // An unknown direction has no text, and neither do its flags.
        return {};
    }
    if (transfer == 1)
        text += QLatin1Char('/') + texts.translated;
    // A missing answer flag counts as unanswered, whereas a missing transfer flag adds nothing:
    // direction 0 with both flags empty gives "Исходящий/Неотвеченный".
    if (!answer || *answer == 0)
        text += QLatin1Char('/') + texts.unanswered;
    return text;
}

QString durationFooter(std::int64_t totalSeconds, std::int64_t roundedMinutes) {
    // Hours are not reduced by days: 90061 seconds with 1502 rounded minutes give "25:01:01 /
    // 1502".
    const std::int64_t hours = totalSeconds / 3600;
    const int minutes = static_cast<int>(totalSeconds / 60 % 60);
    const int seconds = static_cast<int>(totalSeconds % 60);
    return QStringLiteral("%1:%2:%3 / %4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(roundedMinutes);
}

QString moneyFooter(double total) {
    // The width of 8 pads short totals with blanks on the left, so 12.5 becomes three blanks and
    // "12.50".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%8.2f", total);
    return QString::fromLatin1(buffer);
}

QString formatMoney(double value) {
    // Three decimals when the third is not zero, else two.
    const double rounded3 = std::round(value * 1000.0) / 1000.0;
    // Tests the value already rounded to three decimals, so 1.2304 shows as 1.23 and 1.234 keeps
    // its third digit. llround is needed because the product may lie just beside a whole number.
    const bool third = std::llround(rounded3 * 1000.0) % 10 != 0;
    // The C locale writes a point and no group separators, which the search and the grouping below
    // rely on. With at least two decimals, a finite number always contains that point.
    QLocale locale = QLocale::c();
    QString text = locale.toString(rounded3, 'f', third ? 3 : 2);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QChar separator =
        QLocale().decimalPoint().isEmpty() ? QLatin1Char('.') : QLocale().decimalPoint().at(0);
    text[point] = separator;
    // Groups of three digits before the point, separated by a blank.
    const qsizetype firstDigit = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Works from the point leftwards, so an insertion doesn't shift the places still to come:
    // 1234567.5 turns into "1234 567.50", then "1 234 567.50". Stopping at firstDigit prevents a
    // blank before the first digit or after a minus sign, so -123 stays "-123.00".
    for (qsizetype pos = point - 3; pos > firstDigit; pos -= 3)
        text.insert(pos, QLatin1Char(' '));
    return text;
}

// The width of 2 is a minimum, not a limit: 3725 gives "01:02:05", and the hours are not wrapped
// at 24.
QString formatClock(int seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace ats::client
