// sp_select_log compiled: the priced call log of a period, as the PSQL procedure of the same name
// computes it, row for row. The calls are read joined with their extension, line and account code
// through one cursor; the directions, plans, holidays, line versions, currency rates and watched
// numbers are read once per call of the procedure and every call is priced here, with the cost
// code of the tariff function library.

#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper

#include "udf/CallCost.h"
#include "udf/TimeFunctions.h"

#include <firebird/UdrCppEngine.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Firebird::IAttachment;
using Firebird::IExternalContext;
using Firebird::IMessageMetadata;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::IStatus;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

// Raises an engine error and never returns: isc_random carries one string argument, so the text
// reaches the caller as the whole message. The vector holds only a pointer into text, which
// therefore has to stay alive until setErrors has been called.
[[noreturn]] void fail(ThrowStatusWrapper* status, const std::string& what) {
    const std::string text = "sp_select_log: " + what;
    const ISC_STATUS vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                                 reinterpret_cast<ISC_STATUS>(text.c_str()), isc_arg_end};
    status->setErrors(vector);
    ThrowStatusWrapper::checkException(status);
    throw std::logic_error(text); // not reached: the status holds an error
}

// A reference to an engine object, released with its owner (also when a constructor fails).
template <typename T> class Ref {
public:
    Ref() = default;
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Takes over a reference the engine has just handed out: nothing is added to the count here,
    // so the object must not be released elsewhere. The old object is released before the new one
    // is stored.
    Ref& operator=(T* object) {
        reset();
        m_object = object;
        return *this;
    }
    void reset() {
        if (m_object != nullptr)
            m_object->release();
        m_object = nullptr;
    }
    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }

private:
    T* m_object = nullptr;
};

// One message (a statement's parameters or row, or the procedure's output) laid out by its metadata.
class Message {
public:
    Message() = default;
    // Copies the layout out of the metadata, so the metadata object may be released afterwards.
    // Given a buffer, the message is a view of the caller's memory; without one it allocates its
    // own. Moving a message is fine, because the vector's storage moves along with m_data; a copy
    // would still point at the original's bytes.
    Message(ThrowStatusWrapper* status, IMessageMetadata* metadata, unsigned char* buffer = nullptr) {
        const unsigned count = metadata->getCount(status);
        m_fields.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            Field& f = m_fields[i];
            // The lowest bit of an SQL type code only says that the field may be NULL. Clearing it
            // lets the type be compared directly with SQL_LONG, SQL_VARYING and the like.
            f.type = metadata->getType(status, i) & ~1u;
            f.scale = metadata->getScale(status, i);
            f.length = metadata->getLength(status, i);
            f.charSet = metadata->getCharSet(status, i);
            f.offset = metadata->getOffset(status, i);
            f.nullOffset = metadata->getNullOffset(status, i);
        }
        if (buffer == nullptr) {
            // Zeroed bytes also mean null indicators of 0, so a field that is never set counts as
            // present with a zero value, not as NULL.
            m_own.assign(metadata->getMessageLength(status), 0);
            buffer = m_own.data();
        }
        m_data = buffer;
    }

    unsigned char* data() noexcept { return m_data; }
    std::size_t count() const noexcept { return m_fields.size(); }

    // NULL is kept apart from the value, in a 16-bit indicator at its own offset: 0 means present,
    // -1 is what setNull writes. The value bytes of a NULL field are left as they were and mean
    // nothing.
    bool isNull(unsigned i) const { return load<ISC_SHORT>(m_data + m_fields[i].nullOffset) != 0; }
    void setNull(unsigned i) { store<ISC_SHORT>(m_data + m_fields[i].nullOffset, -1); }

    // Returns the stored integer without applying the scale: 1.5 in a NUMERIC(18, 4) column comes
    // back as 15000. A field that is not SMALLINT, INTEGER or BIGINT gives the same empty result
    // as NULL.
    std::optional<std::int64_t> integer(unsigned i) const {
        if (isNull(i))
            return std::nullopt;
        const Field& f = m_fields[i];
        const unsigned char* p = m_data + f.offset;
        switch (f.type) {
        case SQL_SHORT:
            return load<ISC_SHORT>(p);
        case SQL_LONG:
            return load<ISC_LONG>(p);
        case SQL_INT64:
            return load<ISC_INT64>(p);
        default:
            return std::nullopt;
        }
    }
    // Narrows without a range check, so use it only for columns whose values fit into 32 bits.
    std::optional<int> integer32(unsigned i) const {
        const auto value = integer(i);
        return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
    }
    // Unlike integer(), this and the date and time readers below do not look at the field's type.
    // The column must really arrive as DOUBLE PRECISION, DATE, TIME or TIMESTAMP, or the bytes are
    // misread.
    std::optional<double> real(unsigned i) const {
        if (isNull(i))
            return std::nullopt;
        return load<double>(m_data + m_fields[i].offset);
    }
    std::optional<ISC_DATE> date(unsigned i) const {
        if (isNull(i))
            return std::nullopt;
        return load<ISC_DATE>(m_data + m_fields[i].offset);
    }
    std::optional<ISC_TIME> time(unsigned i) const {
        if (isNull(i))
            return std::nullopt;
        return load<ISC_TIME>(m_data + m_fields[i].offset);
    }
    std::optional<ISC_TIMESTAMP> timestamp(unsigned i) const {
        if (isNull(i))
            return std::nullopt;
        return load<ISC_TIMESTAMP>(m_data + m_fields[i].offset);
    }
    // The view points into the message buffer and the next fetch overwrites it, so text that must
    // last longer has to be copied into a std::string. A VARCHAR has a 16-bit length before its
    // bytes; a CHAR is returned at full width with its padding.
    std::optional<std::string_view> text(unsigned i) const {
        if (isNull(i))
            return std::nullopt;
        const Field& f = m_fields[i];
        const unsigned char* p = m_data + f.offset;
        if (f.type == SQL_VARYING)
            return std::string_view(reinterpret_cast<const char*>(p + 2), load<ISC_USHORT>(p));
        return std::string_view(reinterpret_cast<const char*>(p), f.length);
    }

    // The value is stored as it is, so for a scaled column the caller passes it already
    // multiplied, as toScaled does. The indicator is cleared explicitly because the same buffer
    // serves one row after another and may still say NULL from the last one.
    void setInteger(unsigned i, std::optional<std::int64_t> value) {
        if (!value)
            return setNull(i);
        const Field& f = m_fields[i];
        unsigned char* p = m_data + f.offset;
        store<ISC_SHORT>(m_data + f.nullOffset, 0);
        if (f.type == SQL_SHORT)
            store<ISC_SHORT>(p, static_cast<ISC_SHORT>(*value));
        else if (f.type == SQL_LONG)
            store<ISC_LONG>(p, static_cast<ISC_LONG>(*value));
        else
            store<ISC_INT64>(p, *value);
    }
    // Writes the VARCHAR layout, a 16-bit length and then the bytes, whatever the field's type, so
    // the column must be a VARCHAR. Longer text is cut to the field's length, which counts bytes
    // and not characters.
    void setText(unsigned i, std::optional<std::string_view> value) {
        if (!value)
            return setNull(i);
        const Field& f = m_fields[i];
        unsigned char* p = m_data + f.offset;
        store<ISC_SHORT>(m_data + f.nullOffset, 0);
        const auto length = static_cast<ISC_USHORT>(std::min<std::size_t>(value->size(), f.length));
        store<ISC_USHORT>(p, length);
        std::memcpy(p + 2, value->data(), length);
    }

    // Field to of this message takes field from of the other as it is: both must be laid out alike.
    void copy(ThrowStatusWrapper* status, unsigned to, const Message& other, unsigned from) {
        // The bytes are copied without conversion, so a difference in type, length or scale would
        // silently change the value: 15000 means 1.5 at scale -4 but 150 at scale -2. Such a
        // mismatch is reported with column numbers counted from 1.
        const Field& a = m_fields[to];
        const Field& b = other.m_fields[from];
        if (a.type != b.type || a.length != b.length || a.scale != b.scale ||
            (a.type == SQL_VARYING && a.charSet != b.charSet))
            fail(status, "column " + std::to_string(from + 1) + " of the calls does not match output " +
                             std::to_string(to + 1));
        if (other.isNull(from))
            return setNull(to);
        store<ISC_SHORT>(m_data + a.nullOffset, 0);
        // The length of a VARCHAR field leaves out its 16-bit prefix, so a field of 30 bytes takes
        // 32 here.
        std::memcpy(m_data + a.offset, other.m_data + b.offset,
                    a.type == SQL_VARYING ? a.length + 2u : a.length);
    }

    unsigned type(unsigned i) const { return m_fields[i].type; }
    int scale(unsigned i) const { return m_fields[i].scale; }

private:
    struct Field {
        unsigned type = 0;
        int scale = 0;
        unsigned length = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };
    // Message fields are plain bytes at computed offsets. Going through memcpy avoids reading them
    // through a pointer of another type or a wrongly aligned one.
    template <typename T> static T load(const unsigned char* p) {
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    template <typename T> static void store(unsigned char* p, T value) {
        std::memcpy(p, &value, sizeof value);
    }

    std::vector<Field> m_fields;
    std::vector<unsigned char> m_own;
    // Either the caller's buffer or the start of m_own; the accessors above do not care which.
    unsigned char* m_data = nullptr;
};

// A statement of the caller's attachment run in the caller's transaction.
class Query {
public:
    // Prepares the statement and builds both messages from its own metadata, so the row buffer has
    // exactly the layout the cursor is asked for in open(). If a later step throws, the Ref
    // members already filled release their objects.
    Query(ThrowStatusWrapper* status, IAttachment* attachment, ITransaction* transaction, const char* sql)
        : m_status(status), m_transaction(transaction) {
        m_statement = attachment->prepare(status, transaction, 0, sql, SQL_DIALECT_V6,
                                          IStatement::PREPARE_PREFETCH_METADATA);
        m_inputMetadata = m_statement->getInputMetadata(status);
        m_params = Message(status, m_inputMetadata.get());
        m_outputMetadata = m_statement->getOutputMetadata(status);
        m_row = Message(status, m_outputMetadata.get());
    }
    ~Query() { m_cursor.reset(); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Message& params() noexcept { return m_params; }
    const Message& row() const noexcept { return m_row; }

    // Opens the cursor with the parameters set, or with the given message and its layout.
    void open(IMessageMetadata* inputMetadata = nullptr, unsigned char* input = nullptr) {
        // A message passed in must come with its own metadata, since its layout need not be that
        // of the statement's parameters. That is how the procedure's input row is handed to the
        // filters' query without being copied field by field.
        if (inputMetadata == nullptr) {
            inputMetadata = m_inputMetadata.get();
            input = m_params.data();
        }
        m_cursor =
            m_statement->openCursor(m_status, m_transaction, inputMetadata, input, m_outputMetadata.get(), 0);
    }
    // Overwrites the row, which ends the life of text views taken from the previous one. End of
    // data gives false; an engine error is thrown by the status wrapper instead, so false does not
    // hide a failure.
    bool next() { return m_cursor->fetchNext(m_status, m_row.data()) == IStatus::RESULT_OK; }
    // The status of the engine's current call into the procedure (each call brings its own).
    void use(ThrowStatusWrapper* status) noexcept { m_status = status; }

private:
    // Not owned, and valid only during the engine call that supplied it. A query kept open across
    // fetches needs use() before its next next().
    ThrowStatusWrapper* m_status;
    ITransaction* m_transaction;
    Ref<IStatement> m_statement;
    Ref<IMessageMetadata> m_inputMetadata;
    Ref<IMessageMetadata> m_outputMetadata;
    Message m_params;
    Message m_row;
    Ref<IResultSet> m_cursor; // closed first
};

// Text compared the engine's way: trailing blanks do not count.
std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

constexpr ISC_DATE kDate1900 = 15020; // 1900-01-01 as days from 1858-11-17

// The two flags keep a NULL name apart from an empty one, so that the output can show NULL where
// the table has it.
struct Direction {
    std::string name, name2, priceName;
    std::optional<std::int64_t> mobile, colour, price;
    bool hasName2 = false, hasPriceName = false;
};

// One row of a price plan. An empty optional means "not restricted" or "take it from elsewhere":
// without a direction the item fits both ways, without a type the line's type applies, without
// free seconds the line's or the program's do. The two spans are used only to rank competing
// items, the narrower first.
struct Item {
    int id = 0;
    double price = 0;
    std::optional<double> fee;
    std::optional<int> type, freeSeconds, currency, direction, secBegin, secEnd;
    int dayBegin = 0, dayEnd = 0;
    ISC_TIME timeBegin = 0, timeEnd = 0;
    bool general = true; // no line of its own
    std::string line;    // its line's code, trimmed
    std::optional<ISC_DATE> since;
    std::int64_t daySpan = 0, timeSpan = 0;
};

// One version of a line's terms. Both terms may be missing, in which case the caller falls back
// further; history serves to break ties between versions of the same date.
struct LineVersion {
    int id = 0;
    std::optional<int> type, freeSeconds;
    std::optional<ISC_DATE> since;
    std::int64_t history = 0;
};

struct Rate {
    double rate = 0;
    std::optional<ISC_TIMESTAMP> since;
    int id = 0;
};

// Ordering key of a dated row for a call's date: valid rows first, the nearest first.
std::pair<int, std::int64_t> validity(std::optional<ISC_DATE> since, ISC_DATE day) {
    // Pairs compare by their first part, so a row already in force beats one that starts later,
    // however near. On day 15120 an undated row gives {0, 100}, a row from day 15110 gives {0, 10}
    // and wins, and one from day 15125 gives {1, 5}. A future row is still chosen when there is
    // nothing else.
    if (!since || *since <= day)
        return {0, static_cast<std::int64_t>(day) - since.value_or(kDate1900)};
    return {1, static_cast<std::int64_t>(*since) - day};
}

// Money to the NUMERIC(18, 4) of the output the way the engine converts a double.
std::int64_t toScaled(double value) {
    // Rounds half away from zero, because the cast alone only cuts off: 1.23456 becomes 12345.6,
    // then 12346.1, and is stored as 12346, that is 1.2346. A negative amount mirrors this, and
    // zero becomes -0.5, which is cut to 0.
    double d = value * 10000.0;
    d += d > 0 ? 0.5 : -0.5;
    return static_cast<std::int64_t>(d);
}

// Output columns of the procedure.
enum Out : unsigned {
    // Columns 0 to 17 have the same positions in the calls' query and are copied across in one
    // loop. From 18 on the two numberings part: 18 is O_TFONAME here but C_LINE in the calls' row,
    // so an index must be used with its own message.
    O_ACC_NAME = 17,
    O_TFONAME,
    O_TFONAME2,
    O_MOBIL_PHONE,
    O_COLOR_FONT,
    O_ID_PRICE,
    O_PRICE_NAME,
    O_TYPE_TARIFFICATION,
    O_PRICE,
    O_SUMMA,
    O_DURATION_ROUNDMINUTES,
    O_DAYS,
    O_COLOR_FONT_LOG_CALLED_NUMBER,
    O_COUNT
};

// Columns of the calls' query after the first 18, which are the procedure's own.
enum Call : unsigned { C_LINE = 18, C_NUMBER, C_SECONDS, C_COUNT };

// Lets the engine normalise the inputs into one row. Blank text and '-1' become NULL, meaning no
// filter; the mask gives NULL only when blank, so a mask of '-1' is still searched for. The three
// flags work the other way round, NULL becoming -1. The procedure's input message is bound
// directly, so the parameters must keep the order of its inputs.
constexpr const char* kFilters =
    "SELECT COALESCE(CAST(? AS DATE), DATE '1900-01-01'), COALESCE(CAST(? AS DATE), DATE '9999-12-31'), "
    "COALESCE(CAST(? AS TIME), TIME '00:00:00'), COALESCE(CAST(? AS TIME), TIME '23:59:59.9999'), "
    "CAST(NULLIF(NULLIF(TRIM(CAST(? AS VARCHAR(20))), ''), '-1') AS INTEGER), "
    "CAST(NULLIF(NULLIF(TRIM(CAST(? AS VARCHAR(30))), ''), '-1') AS VARCHAR(30)), "
    "CAST(NULLIF(NULLIF(TRIM(CAST(? AS VARCHAR(20))), ''), '-1') AS INTEGER), "
    "CAST(NULLIF(NULLIF(TRIM(CAST(? AS VARCHAR(30))), ''), '-1') AS VARCHAR(30)), "
    "CAST(NULLIF(TRIM(CAST(? AS VARCHAR(100))), '') AS VARCHAR(100)), "
    "COALESCE(CAST(? AS INTEGER), -1), COALESCE(CAST(? AS INTEGER), -1), COALESCE(CAST(? AS INTEGER), -1), "
    "CAST(NULLIF(NULLIF(TRIM(CAST(? AS VARCHAR(10))), ''), '-1') AS VARCHAR(10)), "
    "CAST(NULLIF(NULLIF(TRIM(CAST(? AS VARCHAR(20))), ''), '-1') AS INTEGER) "
    "FROM RDB$DATABASE";
// Positions in the row of kFilters; the two lists must change together.
enum Filter : unsigned {
    F_DATE_FROM,
    F_DATE_TO,
    F_TIME_FROM,
    F_TIME_TO,
    F_EXT,
    F_DEPARTMENT,
    F_CO,
    F_OPERATOR,
    F_MASK,
    F_DIRECTION,
    F_TRANSFER,
    F_ANSWER,
    F_ACC_CODE,
    F_PLAN
};

// The calls of the filters: a condition for each filter that is set, in the procedure's order
// (a filter left at "all" holds for every call), its parameters copied from the filters' row.
struct CallsQuery {
    std::string sql;
    // Entry i names the filter whose value goes to the i-th question mark in sql, so text and
    // entries have to be appended in step.
    std::vector<unsigned> params; // filter of each parameter
};

CallsQuery callsQuery(const Message& f) {
    CallsQuery q;
    // The first 18 columns stand in the order of the procedure's output, and the last three in the
    // order of enum Call. Outer joins keep a call whose extension, line or account code is
    // unknown. A missing duration counts as 0 seconds, so C_SECONDS is not NULL.
    q.sql =
        "SELECT L.ID_LOG, L.DATE_LOG, L.TIME_LOG, L.DIAL_NUMBER, L.DURATION, L.ACC_CODE, L.CD, "
        "L.RING_TIME, L.FLAG_DIRECTION, L.FLAG_TRANSFER, L.FLAG_ANSWER, "
        "E.EXT, E.NAME, E.DEPARTMENT, C.CO, C.NAME, C.OPERATOR, A.NAME, L.ID_CO_LINE, "
        "TRIM(L.DIAL_NUMBER), DATEDIFF(SECOND FROM TIME '00:00:00' TO COALESCE(L.DURATION, TIME '00:00:00')) "
        "FROM LOG L "
        "LEFT JOIN EXT_LINE E ON E.ID_EXT_LINE = L.ID_EXT_LINE "
        "LEFT JOIN CO_LINE C ON C.ID_CO_LINE = L.ID_CO_LINE "
        "LEFT JOIN ACCOUNT_CODE A ON A.ACC_CODE = L.ACC_CODE "
        "WHERE L.DATE_LOG BETWEEN CAST(? AS DATE) AND CAST(? AS DATE)";
    q.params = {F_DATE_FROM, F_DATE_TO};
    // The bounds of the day are never NULL: one or the other form of the time condition.
    if (*f.time(F_TIME_FROM) <= *f.time(F_TIME_TO)) {
        // The casts give these parameters the same types as the filters' row, which Message::copy
        // insists on.
        q.sql += " AND L.TIME_LOG BETWEEN CAST(? AS TIME) AND CAST(? AS TIME)";
    } else {
        // A start later than the end means a window across midnight: 22:00 to 06:00 accepts 23:30
        // and 05:00. It is applied to each date by itself, so early calls on the first day of the
        // period are included too.
        q.sql += " AND (L.TIME_LOG >= CAST(? AS TIME) OR L.TIME_LOG <= CAST(? AS TIME))";
    }
    q.params.insert(q.params.end(), {F_TIME_FROM, F_TIME_TO});
    // Condition and parameter are added together, which keeps the question marks and q.params
    // aligned. Values are never pasted into the SQL text, only bound.
    auto unlessNull = [&](unsigned filter, const char* condition) {
        if (!f.isNull(filter)) {
            q.sql += condition;
            q.params.push_back(filter);
        }
    };
    auto unlessAll = [&](unsigned filter, const char* condition) {
        // Reading the value without a NULL test relies on COALESCE in kFilters, which turns a
        // missing flag into -1.
        if (*f.integer(filter) != -1) {
            q.sql += condition;
            q.params.push_back(filter);
        }
    };
    unlessNull(F_EXT, " AND L.ID_EXT_LINE = CAST(? AS INTEGER)");
    unlessNull(F_DEPARTMENT, " AND E.DEPARTMENT = CAST(? AS VARCHAR(30))");
    unlessNull(F_CO, " AND L.ID_CO_LINE = CAST(? AS INTEGER)");
    unlessNull(F_OPERATOR, " AND C.OPERATOR = CAST(? AS VARCHAR(30))");
    unlessNull(F_MASK, " AND L.DIAL_NUMBER LIKE CAST(? AS VARCHAR(100))");
    unlessAll(F_DIRECTION, " AND L.FLAG_DIRECTION = CAST(? AS INTEGER)");
    unlessAll(F_TRANSFER, " AND L.FLAG_TRANSFER = CAST(? AS INTEGER)");
    unlessAll(F_ANSWER, " AND L.FLAG_ANSWER = CAST(? AS INTEGER)");
    unlessNull(F_ACC_CODE, " AND L.ACC_CODE = CAST(? AS VARCHAR(10))");
    // ID_LOG settles calls of the same second, making the order repeatable. Sorting by date also
    // brings the calls of a day together, which is what makes the one-day cache in weekday()
    // worthwhile.
    q.sql += " ORDER BY L.DATE_LOG, L.TIME_LOG, L.ID_LOG";
    return q;
}

class PricedLog {
public:
    PricedLog(ThrowStatusWrapper* status, IExternalContext* context, IMessageMetadata* inputMetadata,
              unsigned char* input, IMessageMetadata* outputMetadata, unsigned char* output)
        : m_status(status), m_out(status, outputMetadata, output) {
        // Checked first, since everything later addresses the output by fixed position and a
        // shorter declaration would lead to access past the field list.
        if (m_out.count() != O_COUNT)
            fail(status, "the procedure is declared with other output columns");
        m_attachment = context->getAttachment(status);
        m_transaction = context->getTransaction(status);

        // f below refers to the row inside this query, so filters must live until the parameters
        // of the calls' query have been copied.
        Query filters(status, m_attachment.get(), m_transaction.get(), kFilters);
        filters.open(inputMetadata, input);
        if (!filters.next())
            fail(status, "no filters");
        const Message& f = filters.row();
        // The plan is not part of the calls' SQL: it follows from the direction matched to the
        // dialled number, so price() applies this filter row by row.
        m_plan = f.integer32(F_PLAN);

        // The tables are read completely before the calls' cursor opens, and pricing afterwards
        // works from memory alone. The loaders do not depend on one another, but they do need
        // m_status, m_attachment and m_transaction set.
        loadSettings();
        loadDirections();
        loadItems();
        loadHolidays();
        loadLines();
        loadRates();
        loadWatched();

        const CallsQuery calls = callsQuery(f);
        m_calls = std::make_unique<Query>(status, m_attachment.get(), m_transaction.get(), calls.sql.c_str());
        Message& params = m_calls->params();
        for (unsigned i = 0; i < calls.params.size(); ++i)
            params.copy(status, i, f, calls.params[i]);
        m_calls->open();
    }

    // Goes on past calls that the plan filter rejects, so one fetch may read many rows. Both this
    // object and the open query must take the new status first, as the one from the previous
    // engine call is no longer theirs to use.
    bool fetch(ThrowStatusWrapper* status) {
        m_status = status;
        m_calls->use(status);
        while (m_calls->next()) {
            if (price(m_calls->row()))
                return true;
        }
        return false;
    }

private:
    std::unique_ptr<Query> query(const char* sql) {
        auto q = std::make_unique<Query>(m_status, m_attachment.get(), m_transaction.get(), sql);
        q->open();
        return q;
    }

    // When there is no settings row the defaults remain: 0 free seconds and no colour.
    void loadSettings() {
        auto q = query("SELECT FIRST 1 S.DONTUSEFIRSTSECONDS, S.COLOR_FONT_LOG_CALLED_NUMBERS "
                       "FROM UPDATER$PROGRAM_SETTINGS S ORDER BY S.ID_PROGRAM_SETTINGS");
        if (q->next()) {
            m_programFree = q->row().integer32(0).value_or(0);
            m_watchColour = q->row().integer(1);
        }
    }

    void loadDirections() {
        auto q = query("SELECT TRIM(TRAILING FROM T.CODE), T.NAME, T.NAME2, T.MOBIL_PHONE, T.COLOR_FONT, "
                       "T.ID_PRICE, P.NAME FROM TARIFF T LEFT JOIN PRICE P ON P.ID_PRICE = T.ID_PRICE");
        std::vector<bool> lengths;
        while (q->next()) {
            const Message& r = q->row();
            const std::string code(r.text(0).value_or(std::string_view()));
            // An empty code would be a prefix of any number, so such rows are skipped.
            if (code.empty())
                continue;
            Direction d;
            d.name = std::string(*r.text(1));
            if (auto name2 = r.text(2)) {
                d.hasName2 = true;
                d.name2 = std::string(*name2);
            }
            d.mobile = r.integer(3);
            d.colour = r.integer(4);
            d.price = r.integer(5);
            if (auto priceName = r.text(6)) {
                d.hasPriceName = true;
                d.priceName = std::string(*priceName);
            }
            // A table of which code lengths occur, indexed by length. With codes "7" and "7495"
            // entries 1 and 4 are set, and the list built below becomes 4, 1.
            if (lengths.size() <= code.size())
                lengths.resize(code.size() + 1);
            lengths[code.size()] = true;
            // emplace does not replace: if a code occurs twice, the row read first stays.
            m_directions.emplace(code, std::move(d));
        }
        // n is compared before it is lowered, so the body runs from the greatest length down to 1
        // and leaves out 0. With no codes at all the test fails at once.
        for (std::size_t n = lengths.size(); n-- > 1;)
            if (lengths[n])
                m_codeLengths.push_back(n);
    }

    // Columns read with a star must not be NULL; those that may be are kept as optionals. The two
    // MOD expressions give the width of a range even when it wraps: days 6 to 1 give (1 - 6 + 7) =
    // 2, and 22:00 to 06:00 gives -57600 + 86400 = 28800 seconds.
    void loadItems() {
        auto q =
            query("SELECT I.ID_PRICE, I.ID_PRICE_ITEM, I.PRICE, I.PAY_FOR_START_TALK, I.TYPE_TARIFFICATION, "
                  "I.DONTUSEFIRSTSECONDS, I.ID_CURRENCY, I.DAY_BEGIN, I.DAY_END, I.TIME_BEGIN, I.TIME_END, "
                  "CASE WHEN NULLIF(TRIM(I.CO), '') IS NULL THEN 1 ELSE 0 END, TRIM(I.CO), "
                  "I.FLAG_DIRECTION, I.SEC_BEGIN, I.SEC_END, I.DATE_CHANGE, "
                  "MOD(I.DAY_END - I.DAY_BEGIN + 7, 7), "
                  "MOD(DATEDIFF(SECOND FROM I.TIME_BEGIN TO I.TIME_END) + 86400, 86400) "
                  "FROM PRICE_ITEM I");
        while (q->next()) {
            const Message& r = q->row();
            Item item;
            item.id = *r.integer32(1);
            item.price = *r.real(2);
            item.fee = r.real(3);
            item.type = r.integer32(4);
            item.freeSeconds = r.integer32(5);
            item.currency = r.integer32(6);
            item.dayBegin = *r.integer32(7);
            item.dayEnd = *r.integer32(8);
            item.timeBegin = *r.time(9);
            item.timeEnd = *r.time(10);
            item.general = *r.integer(11) == 1;
            item.line = std::string(withoutTrailingBlanks(r.text(12).value_or(std::string_view())));
            item.direction = r.integer32(13);
            item.secBegin = r.integer32(14);
            item.secEnd = r.integer32(15);
            item.since = r.date(16);
            item.daySpan = *r.integer(17);
            item.timeSpan = *r.integer(18);
            // Items are grouped by plan, so pricing a call looks only through the items of its own
            // plan.
            m_items[*r.integer32(0)].push_back(std::move(item));
        }
    }

    void loadHolidays() {
        auto q = query(
            "SELECT H.MONTH_HOLIDAY, H.DAY_HOLIDAY, H.DAYS FROM HOLIDAY H "
            "WHERE H.DAYS BETWEEN 1 AND 7 AND H.MONTH_HOLIDAY IS NOT NULL AND H.DAY_HOLIDAY IS NOT NULL "
            "ORDER BY H.ID_HOLIDAY");
        // The key has no year, so a holiday returns annually: 9 May is 5 * 100 + 9 = 509. For a
        // date entered twice the row with the lowest ID_HOLIDAY stays, because the query is
        // ordered and emplace keeps the first.
        while (q->next())
            m_holidays.emplace(*q->row().integer32(0) * 100 + *q->row().integer32(1), *q->row().integer32(2));
    }

    void loadLines() {
        auto q =
            query("SELECT V.ID_CO_LINE, V.ID_CO_LINE_HISTORY, V.TYPE_TARIFFICATION, V.DONTUSEFIRSTSECONDS, "
                  "V.DATE_CHANGE, V.FLAG_HISTORY FROM CO_LINE V");
        while (q->next()) {
            const Message& r = q->row();
            LineVersion v{*r.integer32(0), r.integer32(2), r.integer32(3), r.date(4), *r.integer(5)};
            m_lines[v.id].push_back(v);
            if (auto current = r.integer32(1); current && *current != v.id)
                m_lines[*current].push_back(v);
        }
    }

    // Rates that are NULL, zero or negative are left out. A currency with no other rows is then
    // missing from the map, and rate() uses 1 for it.
    void loadRates() {
        auto q = query("SELECT R.ID_CURRENCY, R.RATE, R.DATE_CHANGE, R.ID_RATE FROM CURRENCY_RATE R "
                       "WHERE R.RATE > 0");
        while (q->next()) {
            const Message& r = q->row();
            m_rates[*r.integer32(0)].push_back(Rate{*r.real(1), r.timestamp(2), *r.integer32(3)});
        }
    }

    void loadWatched() {
        auto q = query("SELECT W.DIAL_NUMBER FROM EVENTS W WHERE W.DIAL_NUMBER IS NOT NULL");
        // Trailing blanks are removed because the calls' query trims the dialled number, and the
        // lookup compares whole strings.
        while (q->next())
            m_watched.emplace(withoutTrailingBlanks(*q->row().text(0)));
    }

    // Day of the week 1 (Monday) to 7, a holiday counted as the day it stands for.
    int weekday(ISC_DATE day) {
        // Remembers the last day only, which is enough while calls arrive in date order.
        if (m_day && *m_day == day)
            return m_days;
        using namespace std::chrono;
        // Engine dates count days from 1858-11-17. Day 15020 gives 1900-01-01, a Monday, so
        // c_encoding is 1 and the result is 1; Sunday is encoded as 0 and turned into 7. A holiday
        // entry then replaces the result.
        const sys_days date = sys_days{1858y / November / 17} + days{day};
        const year_month_day ymd{date};
        const int fromSunday = static_cast<int>(std::chrono::weekday{date}.c_encoding());
        m_days = fromSunday == 0 ? 7 : fromSunday;
        const auto holiday = m_holidays.find(static_cast<int>(unsigned(ymd.month())) * 100 +
                                             static_cast<int>(unsigned(ymd.day())));
        if (holiday != m_holidays.end())
            m_days = holiday->second;
        m_day = day;
        return m_days;
    }

    // The line's type and uncounted seconds from its version valid on the day.
    std::pair<std::optional<int>, std::optional<int>> lineTerms(std::optional<int> line, ISC_DATE day) const {
        // A call without a line, or with one not in the table, gives two empty values, and the
        // caller goes on to its own defaults.
        if (!line)
            return {};
        const auto versions = m_lines.find(*line);
        if (versions == m_lines.end())
            return {};
        const LineVersion* best = nullptr;
        std::tuple<int, std::int64_t, std::int64_t, int> bestKey;
        for (const LineVersion& v : versions->second) {
            const auto [valid, distance] = validity(v.since, day);
            // The smallest key wins: in force before future, then the nearest date, then the lower
            // history value, and last the higher id, which is why the id is negated. The list is
            // never empty, since it exists only once a version has been added, so best is set
            // after the loop.
            const std::tuple<int, std::int64_t, std::int64_t, int> key{valid, distance, v.history, -v.id};
            if (best == nullptr || key < bestKey) {
                best = &v;
                bestKey = key;
            }
        }
        return {best->type, best->freeSeconds};
    }

    const Item* item(std::int64_t plan, int days, ISC_TIME time, std::optional<std::string_view> line,
                     std::optional<std::int64_t> direction, std::optional<int> lineType, std::int64_t seconds,
                     ISC_DATE day) const {
        const auto items = m_items.find(static_cast<int>(plan));
        if (items == m_items.end())
            return nullptr;
        const Item* best = nullptr;
        std::tuple<int, std::int64_t, int, std::int64_t, std::int64_t, int> bestKey;
        for (const Item& i : items->second) {
            // A first day greater than the last means a range over the end of the week: 6 to 1
            // fits days 6, 7 and 1. Times work alike, and both ends belong to the range.
            const bool dayFits = i.dayBegin <= i.dayEnd ? days >= i.dayBegin && days <= i.dayEnd
                                                        : days >= i.dayBegin || days <= i.dayEnd;
            const bool timeFits = i.timeBegin <= i.timeEnd ? time >= i.timeBegin && time <= i.timeEnd
                                                           : time >= i.timeBegin || time <= i.timeEnd;
            if (!dayFits || !timeFits)
                continue;
            // An item bound to a line needs the same line code; a call without a code can only use
            // general items.
            if (!i.general && (!line || withoutTrailingBlanks(*line) != i.line))
                continue;
            if (i.direction && (!direction || *direction != *i.direction))
                continue;
            // The limits in seconds count only when the type in effect, the item's own or else the
            // line's, is 23. Both ends are included, and a missing limit leaves that side open.
            if ((i.type ? *i.type : lineType.value_or(0)) == 23 &&
                !(seconds >= i.secBegin.value_or(0) &&
                  seconds <= i.secEnd.value_or(std::numeric_limits<std::int32_t>::max())))
                continue;
            const auto [valid, distance] = validity(i.since, day);
            // Date ranks above fit: a general item in force for 10 days beats one for the call's
            // own line in force for 30, because {0, 10, ...} is less than {0, 30, ...}. Only at
            // equal dates does the line's item win, then the narrower days, the narrower hours and
            // the lowest id, so the choice does not depend on reading order.
            const std::tuple<int, std::int64_t, int, std::int64_t, std::int64_t, int> key{
                valid, distance, i.general ? 1 : 0, i.daySpan, i.timeSpan, i.id};
            if (best == nullptr || key < bestKey) {
                best = &i;
                bestKey = key;
            }
        }
        return best;
    }

    // Takes the latest rate dated no later than the call, with the higher id deciding between
    // equal moments. Undated rates are passed over in this first round and serve only if no dated
    // one applies yet.
    double rate(int currency, ISC_DATE day, ISC_TIME time) const {
        const auto rates = m_rates.find(currency);
        if (rates == m_rates.end())
            return 1;
        const Rate* newest = nullptr;
        for (const Rate& r : rates->second) {
            if (!r.since)
                continue;
            const bool notAfter = r.since->timestamp_date < day ||
                                  (r.since->timestamp_date == day && r.since->timestamp_time <= time);
            if (!notAfter)
                continue;
            if (newest == nullptr ||
                std::tie(r.since->timestamp_date, r.since->timestamp_time, r.id) >
                    std::tie(newest->since->timestamp_date, newest->since->timestamp_time, newest->id))
                newest = &r;
        }
        if (newest != nullptr)
            return newest->rate;
        // None yet: the oldest one (no date first).
        const Rate* oldest = nullptr;
        // false sorts before true, so an undated rate comes ahead of the dated ones; among the
        // latter the earliest is taken, and the lowest id on a tie.
        auto key = [](const Rate& r) {
            return std::make_tuple(r.since.has_value(), r.since ? r.since->timestamp_date : 0,
                                   r.since ? r.since->timestamp_time : 0u, r.id);
        };
        for (const Rate& r : rates->second)
            if (oldest == nullptr || key(r) < key(*oldest))
                oldest = &r;
        return oldest != nullptr ? oldest->rate : 1;
    }

    // Fills the output from one call; false when the plan filter leaves it out.
    bool price(const Message& call) {
        const std::optional<std::string_view> number = call.text(C_NUMBER);
        const Direction* direction = nullptr;
        if (number) {
            // Lengths run from longest to shortest, so the most specific code wins: with "7" and
            // "7495" loaded, 74951234567 matches "7495" and 7812 falls through to "7". The prefix
            // loses its trailing blanks because the stored codes have none.
            for (std::size_t length : m_codeLengths) {
                if (length > number->size())
                    continue;
                const auto found =
                    m_directions.find(std::string(withoutTrailingBlanks(number->substr(0, length))));
                if (found != m_directions.end()) {
                    direction = &found->second;
                    break;
                }
            }
        }
        const bool hasPlan = direction != nullptr && direction->price.has_value();
        const std::int64_t plan = hasPlan ? *direction->price : 0;
        // Decided before anything is written to the output, so a rejected call leaves no trace
        // there. With a plan filter set, calls with no direction or no plan are dropped too.
        if (m_plan.has_value() && (!hasPlan || plan != *m_plan))
            return false;

        for (unsigned i = 0; i < O_ACC_NAME + 1; ++i)
            m_out.copy(m_status, i, call, i);
        if (direction != nullptr) {
            m_out.setText(O_TFONAME, direction->name);
            m_out.setText(O_TFONAME2, direction->hasName2 ? std::optional<std::string_view>(direction->name2)
                                                          : std::nullopt);
            m_out.setInteger(O_MOBIL_PHONE, direction->mobile);
            m_out.setInteger(O_COLOR_FONT, direction->colour);
            m_out.setInteger(O_ID_PRICE, direction->price);
            m_out.setText(O_PRICE_NAME, direction->hasPriceName
                                            ? std::optional<std::string_view>(direction->priceName)
                                            : std::nullopt);
        } else {
            // The output buffer is reused, so columns without a value must be set to NULL
            // explicitly or they would show those of the previous call.
            for (unsigned i : {O_TFONAME, O_TFONAME2, O_MOBIL_PHONE, O_COLOR_FONT, O_ID_PRICE, O_PRICE_NAME})
                m_out.setNull(i);
        }

        // The date cannot be NULL here, as the BETWEEN condition of the query does not hold for a
        // NULL date.
        const ISC_DATE day = *call.date(1);
        const int days = weekday(day);
        m_out.setInteger(O_DAYS, days);
        const auto [lineType, lineFree] = lineTerms(call.integer32(C_LINE), day);
        const ISC_TIME duration = call.time(4).value_or(0);
        const std::int64_t seconds = *call.integer(C_SECONDS);

        const Item* winner = nullptr;
        if (hasPlan) {
            const std::optional<ISC_TIME> time = call.time(2);
            // Columns 14 and 8 of the calls' row are the line's code and FLAG_DIRECTION.
            if (time)
                winner = item(plan, days, *time, call.text(14), call.integer(8), lineType, seconds, day);
        }
        int freeSeconds = 0;
        if (winner != nullptr) {
            const int type = winner->type ? *winner->type : lineType.value_or(0);
            m_out.setInteger(O_TYPE_TARIFFICATION, type);
            // The item's value comes first, then the line's, then the program's. A 0 in the item
            // is a value of its own and stops the search.
            freeSeconds = winner->freeSeconds ? *winner->freeSeconds : lineFree.value_or(m_programFree);
            // The time can be read without a test because a winner exists only if the call has
            // one. An item without a currency is taken at factor 1.
            const double factor = winner->currency ? rate(*winner->currency, day, *call.time(2)) : 1.0;
            // The factor is applied before the single rounding: a price of 0.05 at rate 90 gives
            // 4.5 and is stored as 45000.
            m_out.setInteger(O_PRICE, toScaled(winner->price * factor));
            m_out.setInteger(O_SUMMA, toScaled(ringudf::callCost(duration, winner->price,
                                                                 winner->fee.value_or(0), type, freeSeconds) *
                                               factor));
        } else {
            m_out.setNull(O_TYPE_TARIFFICATION);
            freeSeconds = lineFree.value_or(m_programFree);
            // A call with no fitting item shows price and sum as 0, not NULL; only its type is
            // NULL. Its rounded minutes are still worked out below, with the line's or the
            // program's free seconds.
            m_out.setInteger(O_PRICE, 0);
            m_out.setInteger(O_SUMMA, 0);
        }
        m_out.setInteger(O_DURATION_ROUNDMINUTES, static_cast<ISC_LONG>(ringudf::roundedMinutes(
                                                      ringudf::decodeTime(duration), freeSeconds)));
        // The whole trimmed number must match, not a prefix. If no colour is configured,
        // m_watchColour is empty and setInteger writes NULL.
        if (number && m_watched.contains(std::string(*number)))
            m_out.setInteger(O_COLOR_FONT_LOG_CALLED_NUMBER, m_watchColour);
        else
            m_out.setNull(O_COLOR_FONT_LOG_CALLED_NUMBER);
        return true;
    }

    ThrowStatusWrapper* m_status;
    // A view of the engine's output buffer, refilled by price() for each row that fetch() returns.
    Message m_out;
    Ref<IAttachment> m_attachment;
    Ref<ITransaction> m_transaction;
    std::unique_ptr<Query> m_calls; // closed before the references above

    // Empty means that calls of any plan pass, including those with none.
    std::optional<int> m_plan;
    int m_programFree = 0;
    std::optional<std::int64_t> m_watchColour;
    std::unordered_map<std::string, Direction> m_directions;
    std::vector<std::size_t> m_codeLengths; // longest first
    std::unordered_map<int, std::vector<Item>> m_items;
    std::unordered_map<int, int> m_holidays; // month * 100 + day: weekday it counts as
    std::unordered_map<int, std::vector<LineVersion>> m_lines;
    std::unordered_map<int, std::vector<Rate>> m_rates;
    std::unordered_set<std::string> m_watched;
    std::optional<ISC_DATE> m_day;
    int m_days = 0;
};

} // namespace

FB_UDR_BEGIN_PROCEDURE(sp_select_log)
FB_UDR_EXECUTE_PROCEDURE {
    // These references may end with this block: PricedLog uses the input message only while it is
    // being built, and its output message keeps its own copy of the layout. The output buffer
    // itself is written again at later fetches.
    Ref<IMessageMetadata> input;
    input = procedure->metadata->getInputMetadata(status);
    Ref<IMessageMetadata> output;
    output = procedure->metadata->getOutputMetadata(status);
    m_log = std::make_unique<PricedLog>(status, context, input.get(), reinterpret_cast<unsigned char*>(in),
                                        output.get(), reinterpret_cast<unsigned char*>(out));
}

// Runs once per row wanted; returning false tells the engine that there are no more.
FB_UDR_FETCH_PROCEDURE {
    return m_log->fetch(status);
}

// Belongs to the result set of one execution, so tables and cursor are not shared between calls of
// the procedure and go away with it.
std::unique_ptr<PricedLog> m_log;
FB_UDR_END_PROCEDURE

FB_UDR_IMPLEMENT_ENTRY_POINT

namespace {

// The UDR header lists the module's procedures in nodes it allocates when the module loads and never
// frees; free them when the engine unloads the module, so that loading it again leaks nothing. (The
// engine has read the list by then: it registers the procedures once, at load.)
struct RegistrationListRelease {
    RegistrationListRelease() = default;
    RegistrationListRelease(const RegistrationListRelease&) = delete;
    RegistrationListRelease& operator=(const RegistrationListRelease&) = delete;
    ~RegistrationListRelease() {
        using Firebird::Udr::regProcedures;
        while (regProcedures != nullptr) {
            // The next pointer is read before its node is deleted. The list head ends up null, so
            // nothing is left pointing at freed nodes.
            auto* next = regProcedures->next;
            delete regProcedures;
            regProcedures = next;
        }
    }
} releaseRegistrationList; // made after the procedures' registrations, so destroyed before them

} // namespace
