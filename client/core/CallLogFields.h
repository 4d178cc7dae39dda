#pragma once

// The fields of the priced call log (the result of sp_select_log plus the computed Duration_Sec),
// the grid's columns with their titles and flags, the columns an exchange type never fills, and the
// texts the call log shows (direction, footer totals, money).

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ats::client {

enum class CallField : int {
    ID_LOG,
    DATE_LOG,
    TIME_LOG,
    DIAL_NUMBER,
    DURATION,
    ACC_CODE,
    CD,
    RING_TIME,
    FLAG_DIRECTION,
    FLAG_TRANSFER,
    FLAG_ANSWER,
    EXT,
    USERNAME,
    DEPARTMENT,
    CO,
    CONAME,
    OPERATOR,
    ACC_NAME,
    TFONAME,
    TFONAME2,
    MOBIL_PHONE,
    COLOR_FONT,
    ID_PRICE,
    PRICE_NAME,
    TYPE_TARIFFICATION,
    PRICE,
    SUMMA,
    DURATION_ROUNDMINUTES,
    DAYS,
    COLOR_FONT_LOG_CALLED_NUMBER,
    Duration_Sec,
};
inline constexpr int kCallFieldCount = static_cast<int>(CallField::Duration_Sec) + 1;

// What a field holds.
enum class CallFieldKind { Integer, Date, Time, Text, Money };

// The field's name as the database (or, for Duration_Sec, the client) spells it.
const char* fieldName(CallField field);
CallFieldKind fieldKind(CallField field);
// The field with this name (case-insensitive), if any.
std::optional<CallField> fieldByName(std::string_view name);

// One column of the call log grid.
struct GridColumn {
    CallField field;
    const char* title; // UTF-8; "group|title" for columns under a group title
    bool sortable;     // a title click sorts
    bool filterable;   // has a cell in the extra filter row
    bool leftAligned;  // numbers are right-aligned unless this is set
};
// The grid's columns in their initial order.
const std::vector<GridColumn>& callLogColumns();
// The grid column of a field, or -1.
int gridColumnOf(CallField field);
// The fields the grid may edit in edit mode (they reach the database through the update statement).
bool isEditableField(CallField field);

// The group part and the column part of a title ("Город|Линия" -> "Город", "Линия").
QString titleGroup(const QString& title);
QString titleCaption(const QString& title);

// The columns an exchange type never fills, removed from the grid when the window opens; without the
// account-code right ACC_CODE goes as well.
std::vector<CallField> removedColumns(int atsType, bool accountCodeRight);

// The texts of the direction column; the language gives them.
struct DirectionTexts {
    QString outgoing = QStringLiteral("Исходящий");
    QString incoming = QStringLiteral("Входящий");
    QString internal = QStringLiteral("Внутренний");
    QString translated = QStringLiteral("Переведенный");
    QString transit = QStringLiteral("Транзитный");
    QString unanswered = QStringLiteral("Неотвеченный");
};
// "Входящий/Переведенный/Неотвеченный": the direction, then "/transferred" when FLAG_TRANSFER is 1,
// then "/unanswered" when FLAG_ANSWER is 0 or empty. An unknown direction has no text of its own.
QString directionText(std::optional<int> direction, std::optional<int> transfer, std::optional<int> answer,
                      const DirectionTexts& texts);

// Footer of the duration column: "h:mm:ss / rounded minutes", hours not limited to 24.
QString durationFooter(std::int64_t totalSeconds, std::int64_t roundedMinutes);
// Footer of the sum column ("%8.2f" of the total).
QString moneyFooter(double total);
// A money value as the grid shows it: blank as thousands separator, two to three decimals.
QString formatMoney(double value);
// "hh:mm:ss" of a number of seconds within a day.
QString formatClock(int seconds);

} // namespace ats::client
