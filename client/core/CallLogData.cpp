/*
 * Keeps fetched calls in compact fixed-size rows and derives values, display texts and sort orders
 * from them. append decodes a database row by field kind, and slot tables built from the same
 * kinds say where each value lies. Texts go into one StringPool per text field while the row keeps
 * an index, so a row makes sense only with the pools of the CallLogData that filled it.
 * finishLoading belongs after the bulk of the appends, because it drops the look-up that
 * recognises repeated texts. compare and sortKey share the pools' ranks, which are rebuilt after a
 * new text arrives.
 */
#include "client/core/CallLogData.h"

#include "shared/cnst/Codepage.h"
#include "shared/db/Row.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ats::client {

namespace {

// Marks a field without a place in that array: a text field has no int slot, and money fields and
// Duration_Sec have neither kind.
constexpr int kNoSlot = -1;

struct FieldSlots {
    std::array<int, kCallFieldCount> intSlot{};
    std::array<int, kCallFieldCount> textSlot{};
};

// Where each field lies in a CallRow: integers, dates and times in ints (ID_LOG first), texts in
// texts; money has its own members and Duration_Sec is worked out from DURATION.
FieldSlots makeSlots() {
    // Slots are handed out in enum order: ID_LOG, DATE_LOG and TIME_LOG get int slots 0, 1 and 2,
    // DIAL_NUMBER gets text slot 0, DURATION int slot 3. idOf and findId read ints[0] directly, so
    // ID_LOG must stay the first field that is neither text nor money.
    FieldSlots layout;
    int ints = 0;
    int texts = 0;
    for (int i = 0; i < kCallFieldCount; ++i) {
        const auto field = static_cast<CallField>(i);
        layout.intSlot[static_cast<std::size_t>(i)] = kNoSlot;
        layout.textSlot[static_cast<std::size_t>(i)] = kNoSlot;
        if (field == CallField::Duration_Sec)
            continue;
        switch (fieldKind(field)) {
        case CallFieldKind::Text:
            layout.textSlot[static_cast<std::size_t>(i)] = texts++;
            break;
        case CallFieldKind::Money:
            break;
        default:
            layout.intSlot[static_cast<std::size_t>(i)] = ints++;
        }
    }
    // A field added to the enum without raising these constants would get a slot beyond the row's
    // arrays; this stops it at the first use of the table.
    if (ints != CallRow::kIntSlots || texts != CallRow::kTextSlots)
        throw std::logic_error("the call row's slots do not match its fields");
    return layout;
}

const FieldSlots& fieldSlots() {
    // Built on the first call; the language makes that initialisation run once even when several
    // threads arrive together.
    static const FieldSlots instance = makeSlots();
    return instance;
}

int intSlot(CallField field) {
    return fieldSlots().intSlot[static_cast<std::size_t>(field)];
}

int textSlot(CallField field) {
    return fieldSlots().textSlot[static_cast<std::size_t>(field)];
}

constexpr std::int64_t kJulianDayOfDayZero = 2400001; // 1858-11-17

// Day 1 is 1858-11-18, and negative counts reach further back.
QDate dateOfDays(std::int32_t days) {
    return QDate::fromJulianDay(kJulianDayOfDayZero + days);
}

// Expects seconds within one day, 0 to 86399, because addSecs wraps at midnight.
QTime timeOfSeconds(std::int32_t seconds) {
    return QTime(0, 0).addSecs(seconds);
}

// Compares rather than subtracts, since a difference involving the lowest int64, the NULL mark of
// money, could overflow.
int compareInts(std::int64_t a, std::int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// Entry 0 is taken by a null QString that stands for NULL, so the first text added gets index 1.
StringPool::StringPool() : m_texts(1) {}

// The key is the exact bytes, so "Abc" and "abc" get separate entries and keep their spelling;
// only their ranks coincide. An empty text is an entry like the others and not the same as NULL.
std::uint32_t StringPool::intern(std::string_view cp1251) {
    auto found = m_byBytes.find(std::string(cp1251));
    if (found != m_byBytes.end())
        return found->second;
    // Taken before push_back, so it equals the position the new text is about to get.
    const auto index = static_cast<std::uint32_t>(m_texts.size());
    // Plain ASCII reads the same in code page 1251 (numbers, codes): no conversion needed.
    const bool ascii = std::all_of(cp1251.begin(), cp1251.end(), [](char c) { return (c & 0x80) == 0; });
    m_texts.push_back(ascii ? QString::fromLatin1(cp1251.data(), static_cast<qsizetype>(cp1251.size()))
                            : cnst::fromCp1251(cp1251));
    m_byBytes.emplace(std::string(cp1251), index);
    // The cached order doesn't include the new text; clearing it makes the next ranks() call work
    // it out again.
    m_ranks.clear();
    return index;
}

std::uint32_t StringPool::intern(const QString& text) {
    return intern(cnst::toCp1251(text));
}

const std::vector<std::uint32_t>& StringPool::ranks() const {
    // m_texts holds at least entry 0, so a cleared cache can't pass for a current one. The
    // returned reference has useful content only until a new text is interned.
    if (m_ranks.size() == m_texts.size())
        return m_ranks;
    // Compared case-folded (texts without letters, such as numbers, are shared, not copied).
    std::vector<QString> folded;
    folded.reserve(m_texts.size());
    for (const QString& text : m_texts)
        folded.push_back(text.toCaseFolded());
    std::vector<std::uint32_t> order(m_texts.size());
    std::iota(order.begin(), order.end(), 0U);
    // Sorting starts after entry 0, which keeps NULL in front with rank 0.
    std::sort(order.begin() + 1, order.end(),
              [&folded](std::uint32_t a, std::uint32_t b) { return folded[a] < folded[b]; });
    // Turns the order into a rank for each index. With the texts NULL, "Bob", "anna", "bob" the
    // order begins with 0 and 2, and the ranks come out as 0, 2, 1, 2.
    m_ranks.assign(m_texts.size(), 0);
    std::uint32_t rank = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
        // Texts that differ only in letter case share a rank.
        if (i == 1 || folded[order[i]] != folded[order[i - 1]])
            ++rank;
        m_ranks[order[i]] = rank;
    }
    return m_ranks;
}

// Swapping with an empty map gives the memory back, which clear() need not do. A text added again
// afterwards gets a second index, but its rank equals that of its twin, so sorting treats both
// alike.
void StringPool::freeLookup() {
    // Later additions (edits) are few: they simply get an entry of their own.
    std::unordered_map<std::string, std::uint32_t>().swap(m_byBytes);
}

CallLogData::CallLogData() : m_pools(CallRow::kTextSlots) {}

// The ints and texts arrays of CallRow have no initialisers, so a new row should start here; the
// money members already default to NULL.
CallRow CallLogData::emptyRow() {
    CallRow row;
    std::fill(std::begin(row.ints), std::end(row.ints), CallRow::kNull);
    std::fill(std::begin(row.texts), std::end(row.texts), 0U);
    return row;
}

// Fields without an int slot are ignored. The value has to fit 32 bits, and the lowest 32-bit
// number is reserved, as it reads back as NULL.
void CallLogData::setInt(CallRow& row, CallField field, std::optional<std::int64_t> value) const {
    const int slot = intSlot(field);
    if (slot != kNoSlot)
        row.ints[slot] = value ? static_cast<std::int32_t>(*value) : CallRow::kNull;
}

// Not const, unlike setInt and setMoney, because interning may add an entry to the field's pool.
void CallLogData::setText(CallRow& row, CallField field, std::string_view cp1251) {
    const int slot = textSlot(field);
    if (slot != kNoSlot)
        row.texts[slot] = m_pools[static_cast<std::size_t>(slot)].intern(cp1251);
}

void CallLogData::setText(CallRow& row, CallField field, const QString& text) {
    setText(row, field, cnst::toCp1251(text));
}

void CallLogData::setMoney(CallRow& row, CallField field, std::optional<double> value) const {
    // Rounds to the nearest ten-thousandth, so 2.5 is stored as 25000 and small binary errors in
    // the double don't cut off a unit.
    const std::int64_t stored = value ? std::llround(*value * 10000.0) : CallRow::kNullMoney;
    if (field == CallField::PRICE)
        row.price = stored;
    else if (field == CallField::SUMMA)
        row.summa = stored;
}

void CallLogData::append(const db::Row& source) {
    CallRow row = emptyRow();
    // fieldByName searches the whole name table, so the column mapping is rebuilt only when the
    // layout pointer differs from that of the previous row.
    if (source.layout() != m_layout) {
        m_layout = source.layout();
        m_columnFields.clear();
        for (int i = 0; i < source.columnCount(); ++i)
            m_columnFields.push_back(fieldByName(source.columnName(i)));
    }
    for (int i = 0; i < source.columnCount(); ++i) {
        const std::optional<CallField> field = m_columnFields[static_cast<std::size_t>(i)];
        // Columns with an unknown name are skipped, and a NULL column keeps the mark that emptyRow
        // put in the row.
        if (!field || source.isNull(i))
            continue;
        switch (fieldKind(*field)) {
        case CallFieldKind::Text:
            setText(row, *field, source.asTrimmed(i));
            break;
        case CallFieldKind::Money:
            setMoney(row, *field, source.asDouble(i));
            break;
        case CallFieldKind::Date:
            setInt(row, *field, db::encodeDate(source.asDate(i)));
            break;
        case CallFieldKind::Time: {
            const db::Time t = source.asTime(i);
            // Seconds since midnight: 01:02:03 becomes 3723.
            setInt(row, *field, t.hour * 3600 + t.minute * 60 + t.second);
            break;
        }
        case CallFieldKind::Integer:
            setInt(row, *field, source.asInt64(i));
            break;
        }
    }
    m_rows.push_back(row);
}

void CallLogData::finishLoading() {
    for (StringPool& pool : m_pools)
        pool.freeLookup();
}

const StringPool& CallLogData::pool(CallField field) const {
    const int slot = textSlot(field);
    if (slot == kNoSlot)
        throw std::invalid_argument(std::string("not a text field: ") + fieldName(field));
    return m_pools[static_cast<std::size_t>(slot)];
}

bool CallLogData::isNull(const CallRow& row, CallField field) const {
    // Duration_Sec has no slot of its own, so it is NULL exactly when DURATION is; without this
    // the index below would be -1.
    if (field == CallField::Duration_Sec)
        field = CallField::DURATION;
    switch (fieldKind(field)) {
    case CallFieldKind::Text:
        return row.texts[textSlot(field)] == 0;
    case CallFieldKind::Money:
        return (field == CallField::PRICE ? row.price : row.summa) == CallRow::kNullMoney;
    default:
        return row.ints[intSlot(field)] == CallRow::kNull;
    }
}

// Text and money fields have no int slot and give nullopt, just like a NULL value.
std::optional<int> CallLogData::intValue(const CallRow& row, CallField field) const {
    const CallField stored = field == CallField::Duration_Sec ? CallField::DURATION : field;
    const int slot = intSlot(stored);
    if (slot == kNoSlot || row.ints[slot] == CallRow::kNull)
        return std::nullopt;
    return row.ints[slot];
}

// NULL reads as pool entry 0, a null QString. The reference points into the pool's vector, so copy
// the text before interning another one, which may move the entries.
const QString& CallLogData::text(const CallRow& row, CallField field) const {
    static const QString none;
    const int slot = textSlot(field);
    if (slot == kNoSlot)
        return none;
    return m_pools[static_cast<std::size_t>(slot)].text(row.texts[slot]);
}

std::uint32_t CallLogData::textIndex(const CallRow& row, CallField field) const {
    const int slot = textSlot(field);
    return slot == kNoSlot ? 0U : row.texts[slot];
}

// NULL comes back as 0.0, so callers that must tell it from a real zero ask isNull first.
double CallLogData::money(const CallRow& row, CallField field) const {
    const std::int64_t stored = field == CallField::PRICE ? row.price : row.summa;
    return stored == CallRow::kNullMoney ? 0.0 : static_cast<double>(stored) / 10000.0;
}

QVariant CallLogData::value(const CallRow& row, CallField field) const {
    // This check is what makes the dereferences of intValue below valid. DURATION comes back as a
    // QTime, Duration_Sec as the same seconds in an int.
    if (isNull(row, field))
        return {};
    switch (fieldKind(field)) {
    case CallFieldKind::Text:
        return text(row, field);
    case CallFieldKind::Money:
        return money(row, field);
    case CallFieldKind::Date:
        return dateOfDays(*intValue(row, field));
    case CallFieldKind::Time:
        return timeOfSeconds(*intValue(row, field));
    case CallFieldKind::Integer:
        break;
    }
    return *intValue(row, field);
}

QString CallLogData::displayText(const CallRow& row, CallField field,
                                 const DirectionTexts& directions) const {
    // Handled ahead of the general path, which would print the flag as a number; the text also
    // depends on the transfer and answer flags, and directionText copes with NULL itself.
    if (field == CallField::FLAG_DIRECTION)
        return directionText(intValue(row, CallField::FLAG_DIRECTION),
                             intValue(row, CallField::FLAG_TRANSFER), intValue(row, CallField::FLAG_ANSWER),
                             directions);
    if (isNull(row, field))
        return {};
    switch (fieldKind(field)) {
    case CallFieldKind::Text:
        return text(row, field);
    case CallFieldKind::Money:
        return formatMoney(money(row, field));
    case CallFieldKind::Date:
        return dateOfDays(*intValue(row, field)).toString(QStringLiteral("dd.MM.yyyy"));
    case CallFieldKind::Time: {
        const int seconds = *intValue(row, field);
        // Cuts the seconds off the time of day: 09:05:30 shows as 09:05.
        if (field == CallField::TIME_LOG)
            return formatClock(seconds).left(5);
        return formatClock(seconds);
    }
    case CallFieldKind::Integer:
        break;
    }
    return QString::number(*intValue(row, field));
}

int CallLogData::compare(const CallRow& a, const CallRow& b, CallField field) const {
    switch (fieldKind(field)) {
    case CallFieldKind::Text: {
        const int slot = textSlot(field);
        // Equal indexes settle it without the ranks, which might first have to be sorted.
        // Different indexes can still compare equal when the texts differ only in letter case.
        if (a.texts[slot] == b.texts[slot])
            return 0;
        const std::vector<std::uint32_t>& ranks = m_pools[static_cast<std::size_t>(slot)].ranks();
        return compareInts(ranks[a.texts[slot]], ranks[b.texts[slot]]);
    }
    case CallFieldKind::Money:
        return field == CallField::PRICE ? compareInts(a.price, b.price) : compareInts(a.summa, b.summa);
    default: {
        // NULL is the smallest value.
        const int slot = intSlot(field == CallField::Duration_Sec ? CallField::DURATION : field);
        return compareInts(a.ints[slot], b.ints[slot]);
    }
    }
}

std::uint64_t CallLogData::sortKey(const CallRow& row, CallField field) const {
    switch (fieldKind(field)) {
    case CallFieldKind::Text: {
        const int slot = textSlot(field);
        return m_pools[static_cast<std::size_t>(slot)].ranks()[row.texts[slot]];
    }
    case CallFieldKind::Money:
        // The sign bit flipped: NULL (the smallest value) becomes 0.
        return static_cast<std::uint64_t>(field == CallField::PRICE ? row.price : row.summa) ^ (1ULL << 63);
    default: {
        const int slot = intSlot(field == CallField::Duration_Sec ? CallField::DURATION : field);
        // Flipping the sign bit makes unsigned order follow signed order: NULL becomes 0, -1
        // becomes 0x7FFFFFFF and 0 becomes 0x80000000. Going through uint32_t first keeps the sign
        // from spreading into the upper half.
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(row.ints[slot]) ^ (1U << 31));
    }
    }
}

// A linear scan over the rows that returns the first match.
int CallLogData::findId(std::int64_t idLog) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].ints[0] == idLog)
            return static_cast<int>(i);
    return -1;
}

} // namespace ats::client
