/*
 * Runs SQL statements over the Firebird client interface and carries values both ways. A Statement
 * prepares itself on construction; the setters put values into m_params, and buildInput packs them
 * into one message buffer right before an execution. The message's declaration is kept in m_input
 * and rebuilt only when inputFits says the new values do not match it. Results come back as a
 * buffer read through RowLayout, with blobs fetched separately by readBlobs because a message
 * carries only their ids. A ResultSet owns its cursor but only points to the transaction, so the
 * transaction must outlive it.
 */
#include "shared/db/Statement.h"

#include "shared/db/Connection.h"
#include "shared/db/FirebirdApi.h"
#include "shared/db/Transaction.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ats::db {

namespace {

// Largest piece written to a blob at once (a segment length is 16 bits).
constexpr std::size_t kSegmentSize = 32768;
// The longest VARCHAR value the server accepts in a message.
constexpr std::size_t kMaxVarying = 32765;

template <typename Value>
void storeAt(std::vector<unsigned char>& buffer, unsigned offset, const Value& value) {
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

// Error texts carry at most the first 200 bytes of the SQL, marked with dots when it was cut.
std::string shortSql(const std::string& sql) {
    constexpr std::size_t kShown = 200;
    return sql.size() <= kShown ? sql : sql.substr(0, kShown) + "...";
}

// Creates a blob in the same transaction that will run the statement and returns its id, which is
// what the message carries. Text of 70000 bytes goes in three pieces of 32768, 32768 and 4464
// bytes; empty text writes no piece and yields an empty blob.
ISC_QUAD writeBlob(Connection& connection, Transaction& transaction, std::string_view text) {
    ISC_QUAD id{};
    Firebird::IAttachment* attachment = connection.handle();
    Firebird::ITransaction* tra = transaction.handle();
    Firebird::IBlob* blob = fb::call("Creating a blob", [&](auto* status) {
        return attachment->createBlob(status, tra, &id, 0, nullptr);
    });
    fb::Status status;
    try {
        for (std::size_t done = 0; done < text.size(); done += kSegmentSize) {
            const std::size_t size = std::min(kSegmentSize, text.size() - done);
            blob->putSegment(status.get(), static_cast<unsigned>(size), text.data() + done);
        }
        blob->close(status.get());
        // A successful close also releases the interface, so the pointer is cleared and nothing
        // may release it again.
        blob = nullptr;
    } catch (const Firebird::FbException& failure) {
        fb::releaseQuietly(blob);
        throw fb::toDbError(failure.getStatus(), "Writing a blob");
    }
    return id;
}

std::string readBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* tra, ISC_QUAD id) {
    Firebird::IBlob* blob = fb::call(
        "Opening a blob", [&](auto* status) { return attachment->openBlob(status, tra, &id, 0, nullptr); });
    std::string text;
    fb::Status status;
    try {
        std::vector<char> piece(kSegmentSize);
        for (;;) {
            unsigned got = 0;
            const int result =
                blob->getSegment(status.get(), static_cast<unsigned>(piece.size()), piece.data(), &got);
            // The loop ends on "no data" alone: a segment longer than the piece comes in several
            // parts, and each part is appended as it arrives, without a separator.
            if (result == Firebird::IStatus::RESULT_NO_DATA)
                break;
            text.append(piece.data(), got);
        }
        blob->close(status.get());
        blob = nullptr;
    } catch (const Firebird::FbException& failure) {
        fb::releaseQuietly(blob);
        throw fb::toDbError(failure.getStatus(), "Reading a blob");
    }
    return text;
}

} // namespace

// The result has one entry per column, so a column's index works in both lists. Entries stay empty
// for columns that are no blob and for NULL blobs. Must run while the transaction is active, since
// the ids are resolved through it.
std::vector<std::optional<std::string>> readBlobs(Transaction& transaction, const RowLayout& layout,
                                                  const std::vector<unsigned char>& buffer) {
    std::vector<std::optional<std::string>> blobs(layout.columns.size());
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const Column& column = layout.columns[i];
        if (column.type != SQL_BLOB)
            continue;
        std::int16_t null = 0;
        std::memcpy(&null, buffer.data() + column.nullOffset, sizeof null);
        if (null != 0)
            continue;
        ISC_QUAD id;
        std::memcpy(&id, buffer.data() + column.offset, sizeof id);
        blobs[i] = readBlob(transaction.connection().handle(), transaction.handle(), id);
    }
    return blobs;
}

// ---------------------------------------------------------------------------------------------

ResultSet::ResultSet(Firebird::IResultSet* cursor, std::shared_ptr<const RowLayout> layout,
                     Transaction* transaction, std::string sql)
    : m_cursor(cursor), m_layout(std::move(layout)), m_transaction(transaction), m_sql(std::move(sql)) {}

// Cannot report a failed close; call close() first to hear of one.
ResultSet::~ResultSet() {
    closeQuietly();
}

// Takes the cursor and leaves null behind, so that two objects never close the same cursor.
ResultSet::ResultSet(ResultSet&& other) noexcept
    : m_cursor(std::exchange(other.m_cursor, nullptr)), m_layout(std::move(other.m_layout)),
      m_transaction(other.m_transaction), m_sql(std::move(other.m_sql)), m_row(std::move(other.m_row)) {}

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
    if (this != &other) {
        closeQuietly();
        m_cursor = std::exchange(other.m_cursor, nullptr);
        m_layout = std::move(other.m_layout);
        m_transaction = other.m_transaction;
        m_sql = std::move(other.m_sql);
        m_row = std::move(other.m_row);
    }
    return *this;
}

bool ResultSet::next() {
    if (m_cursor == nullptr)
        return false;
    // A fresh buffer for each fetch, as the last one was moved into the row.
    std::vector<unsigned char> buffer(m_layout->messageLength);
    const int result = fb::call("Fetching from: " + shortSql(m_sql),
                                [&](auto* status) { return m_cursor->fetchNext(status, buffer.data()); });
    // The end of the rows closes the cursor at once; m_cursor is then null and further calls
    // return false. m_row keeps the last row fetched.
    if (result != Firebird::IStatus::RESULT_OK) {
        close();
        return false;
    }
    // Must come before the move below, because it finds the blob ids in the buffer.
    auto blobs = readBlobs(*m_transaction, *m_layout, buffer);
    m_row = Row(m_layout, std::move(buffer), std::move(blobs));
    return true;
}

// Collects what is left from the current position on; each row is copied because next() replaces
// m_row.
std::vector<Row> ResultSet::fetchAll() {
    std::vector<Row> rows;
    while (next())
        rows.push_back(m_row);
    return rows;
}

// Calling it again after a successful close does nothing. On failure the interface is released
// before the error is thrown.
void ResultSet::close() {
    if (m_cursor == nullptr)
        return;
    fb::Status status;
    try {
        m_cursor->close(status.get());
        m_cursor = nullptr;
    } catch (const Firebird::FbException& failure) {
        fb::releaseQuietly(m_cursor);
        throw fb::toDbError(failure.getStatus(), "Closing the cursor of: " + shortSql(m_sql));
    }
}

void ResultSet::closeQuietly() noexcept {
    fb::endQuietly(m_cursor, [](auto* cursor, auto* status) { cursor->close(status); });
}

// ---------------------------------------------------------------------------------------------

// The input message of a statement. Its metadata is built for the kinds of the values and the room of
// the texts, and kept for the next executions while the values fit it: building it costs far more than
// the execution of a small statement.
struct Statement::InputMessage {
    // Owned here: the destructor releases it, which is why copying is deleted.
    Firebird::IMessageMetadata* metadata = nullptr;
    std::vector<std::size_t> kinds; // the Value alternative each parameter was declared for
    std::vector<unsigned> room;     // for text: the longest value the declaration holds
    std::vector<unsigned> declared; // the statement's own type of each parameter
    std::vector<unsigned> offsets;
    std::vector<unsigned> nullOffsets;
    std::vector<unsigned char> buffer;

    InputMessage() = default;
    InputMessage(const InputMessage&) = delete;
    InputMessage& operator=(const InputMessage&) = delete;
    ~InputMessage() { fb::releaseQuietly(metadata); }
};

Statement::Statement(Transaction& transaction, std::string sql)
    : m_transaction(transaction), m_connection(transaction.connection()), m_sql(std::move(sql)) {
    m_connection.enroll(this);
    try {
        prepare();
    } catch (const DbError&) {
        // A constructor that throws gets no destructor call, so the enrolment has to be taken back
        // here by hand.
        m_connection.withdraw(this);
        throw;
    }
}

Statement::~Statement() {
    unprepare();
    m_connection.withdraw(this);
}

std::string Statement::context(const char* action) const {
    return std::string(action) + ": " + shortSql(m_sql);
}

// Does nothing while a handle exists, so store, execute, open and the others that need the handle
// can simply call it first.
void Statement::prepare() {
    if (m_statement != nullptr)
        return;
    Firebird::IAttachment* attachment = m_connection.handle();
    Firebird::ITransaction* tra = m_transaction.handle();
    const auto dialect = static_cast<unsigned>(m_connection.params().dialect);
    m_statement = fb::call(context("Preparing"), [&](auto* status) {
        return attachment->prepare(status, tra, 0, m_sql.c_str(), dialect,
                                   Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    });
    try {
        fb::call(context("Reading the metadata of"), [&](auto* status) {
            m_inputMetadata = m_statement->getInputMetadata(status);
            m_outputMetadata = m_statement->getOutputMetadata(status);
        });
        m_outputLayout = RowLayout::read(m_outputMetadata);
        const unsigned count = fb::call(context("Reading the parameters of"),
                                        [&](auto* status) { return m_inputMetadata->getCount(status); });
        m_params.resize(count);
    } catch (const DbError&) {
        // Without this a half-prepared statement would keep a non-null m_statement, and the next
        // prepare() would return at once with metadata missing.
        unprepare();
        throw;
    }
}

// Lets go of everything obtained by preparing but leaves m_params alone, so the values survive
// until the next prepare().
void Statement::unprepare() noexcept {
    m_input.reset();
    fb::releaseQuietly(m_inputMetadata);
    fb::releaseQuietly(m_outputMetadata);
    m_outputLayout.reset();
    fb::endQuietly(m_statement, [](auto* statement, auto* status) { statement->free(status); });
}

int Statement::paramCount() {
    prepare();
    return static_cast<int>(m_params.size());
}

unsigned Statement::type() {
    prepare();
    return fb::call(context("Reading the type of"),
                    [&](auto* status) { return m_statement->getType(status); });
}

Statement& Statement::store(int index, Value value) {
    // The number of parameters is known only after preparing, so this must come before the range
    // test.
    prepare();
    if (index < 0 || static_cast<std::size_t>(index) >= m_params.size())
        throw DbError(ErrorClass::Other, 0, 0,
                      "Parameter index " + std::to_string(index) + " is out of range (the statement has " +
                          std::to_string(m_params.size()) + " parameters)",
                      context("Setting a parameter of"));
    m_params[static_cast<std::size_t>(index)] = std::move(value);
    return *this;
}

Statement& Statement::setNull(int index) {
    return store(index, Null{});
}
Statement& Statement::setInt64(int index, std::int64_t value) {
    return store(index, value);
}
Statement& Statement::setDouble(int index, double value) {
    return store(index, value);
}
Statement& Statement::setBool(int index, bool value) {
    return store(index, value);
}
Statement& Statement::setString(int index, std::string_view value) {
    return store(index, std::string(value));
}
Statement& Statement::setDate(int index, const Date& value) {
    // Tested before storing, so a wrong date is reported at the call that passed it and does not
    // reach encodeDate.
    if (!isValid(value))
        throw DbError(ErrorClass::Other, 0, 0, "The date " + toString(value) + " does not exist",
                      context("Setting a parameter of"));
    return store(index, value);
}
Statement& Statement::setTime(int index, const Time& value) {
    if (!isValid(value))
        throw DbError(ErrorClass::Other, 0, 0, "The time " + toString(value) + " is no time of day",
                      context("Setting a parameter of"));
    return store(index, value);
}
Statement& Statement::setTimestamp(int index, const Timestamp& value) {
    if (!isValid(value.date) || !isValid(value.time))
        throw DbError(ErrorClass::Other, 0, 0, "The moment " + toString(value) + " does not exist",
                      context("Setting a parameter of"));
    return store(index, value);
}

void Statement::clearParams() {
    // Touches the values only; m_input and its declaration stay for the next execution.
    std::fill(m_params.begin(), m_params.end(), Value{});
}

// Decides whether the kept declaration can carry the present values: each must be NULL or of the
// declared kind, and a text no longer than its room. With room 20 a text of 20 bytes passes and
// one of 21 forces a new declaration. Blob texts have no limit here, as only the id travels in the
// message.
bool Statement::inputFits() const {
    if (!m_input || m_input->metadata == nullptr)
        return false;
    for (std::size_t i = 0; i < m_params.size(); ++i) {
        const Value& value = m_params[i];
        // A NULL goes in whatever type the parameter was declared with last.
        if (std::holds_alternative<Null>(value))
            continue;
        if (value.index() != m_input->kinds[i])
            return false;
        const auto* text = std::get_if<std::string>(&value);
        if (text && m_input->declared[i] != SQL_BLOB && text->size() > m_input->room[i])
            return false;
    }
    return true;
}

void Statement::declareInput() {
    const std::string what = context("Passing the parameters of");
    // Built apart from m_input, which is still read below for the previous kinds and rooms, and
    // replaces it only when complete. If a call throws, the old message stays and this one frees
    // its metadata.
    auto input = std::make_unique<InputMessage>();
    const std::size_t count = m_params.size();
    input->kinds.resize(count);
    input->room.assign(count, 0);
    input->declared.resize(count);
    input->offsets.resize(count);
    input->nullOffsets.resize(count);
    // Each value goes in its own type; the server converts it to the parameter's.
    fb::call(what, [&](auto* status) {
        // The builder starts from the statement's own metadata, so a parameter that gets no
        // declaration below, such as a NULL with no earlier value or a text for a blob, keeps the
        // type the server gave it.
        Firebird::IMetadataBuilder* builder = m_inputMetadata->getBuilder(status);
        const std::unique_ptr<Firebird::IMetadataBuilder, void (*)(Firebird::IMetadataBuilder*)> owner(
            builder, [](Firebird::IMetadataBuilder* object) { object->release(); });
        for (unsigned i = 0; i < count; ++i) {
            input->declared[i] = m_inputMetadata->getType(status, i) & ~1u;
            Value value = m_params[i];
            // A NULL keeps the declaration of the last value, so optional values do not rebuild it.
            if (std::holds_alternative<Null>(value) && m_input && m_input->kinds[i] != value.index()) {
                // Only the kind and room are carried over. The default value made here merely
                // picks the right branch below; buildInput reads m_params, where the value is
                // still NULL.
                input->kinds[i] = m_input->kinds[i];
                input->room[i] = m_input->room[i];
                if (input->kinds[i] == Value(std::string()).index())
                    value = std::string();
                else if (input->kinds[i] == Value(std::int64_t{}).index())
                    value = std::int64_t{};
                else if (input->kinds[i] == Value(double{}).index())
                    value = double{};
                else if (input->kinds[i] == Value(false).index())
                    value = false;
                else if (input->kinds[i] == Value(Date{}).index())
                    value = Date{};
                else if (input->kinds[i] == Value(Time{}).index())
                    value = Time{};
                else if (input->kinds[i] == Value(Timestamp{}).index())
                    value = Timestamp{};
            } else {
                input->kinds[i] = value.index();
            }
            auto declare = [&](unsigned type, unsigned length) {
                // Setting the low bit declares the field nullable, so a later NULL fits without a
                // rebuild.
                builder->setType(status, i, type | 1);
                builder->setSubType(status, i, 0);
                builder->setScale(status, i, 0);
                builder->setLength(status, i, length);
            };
            if (std::holds_alternative<std::int64_t>(value)) {
                declare(SQL_INT64, sizeof(std::int64_t));
            } else if (std::holds_alternative<double>(value)) {
                declare(SQL_DOUBLE, sizeof(double));
            } else if (std::holds_alternative<bool>(value)) {
                declare(SQL_BOOLEAN, 1);
            } else if (std::holds_alternative<Date>(value)) {
                declare(SQL_TYPE_DATE, sizeof(ISC_DATE));
            } else if (std::holds_alternative<Time>(value)) {
                declare(SQL_TYPE_TIME, sizeof(ISC_TIME));
            } else if (std::holds_alternative<Timestamp>(value)) {
                declare(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
            } else if (const auto* text = std::get_if<std::string>(&value);
                       text && input->declared[i] != SQL_BLOB) {
                if (text->size() > kMaxVarying)
                    throw DbError(ErrorClass::Other, 0, 0,
                                  "Parameter " + std::to_string(i) + " is longer than " +
                                      std::to_string(kMaxVarying) + " bytes",
                                  what);
                const unsigned charSet = m_inputMetadata->getCharSet(status, i);
                const bool textual = input->declared[i] == SQL_TEXT || input->declared[i] == SQL_VARYING;
                // Room for the longest text the parameter takes (for a text parameter its own length),
                // so that the next values fit the same declaration.
                std::size_t room = std::max<std::size_t>({text->size(), 1, input->room[i]});
                // The room does not shrink while the kind stays text, so texts of changing length
                // do not cause repeated rebuilds.
                if (m_input && m_input->kinds[i] == input->kinds[i])
                    room = std::max<std::size_t>(room, m_input->room[i]);
                if (textual)
                    room = std::max<std::size_t>(room, m_inputMetadata->getLength(status, i));
                // The cap cannot cut the text itself, whose size was tested against the same limit
                // above.
                input->room[i] = static_cast<unsigned>(std::min(room, kMaxVarying));
                builder->setType(status, i, SQL_VARYING | 1);
                builder->setSubType(status, i, 0);
                builder->setScale(status, i, 0);
                builder->setLength(status, i, input->room[i]);
                // Text for a number or a date goes as plain characters.
                builder->setCharSet(status, i, textual ? charSet : 0);
            }
        }
        // Offsets exist only once the metadata is final, so they are read after the last
        // declaration.
        input->metadata = builder->getMetadata(status);
        input->buffer.assign(input->metadata->getMessageLength(status), 0);
        for (unsigned i = 0; i < count; ++i) {
            input->offsets[i] = input->metadata->getOffset(status, i);
            input->nullOffsets[i] = input->metadata->getNullOffset(status, i);
        }
    });
    m_input = std::move(input);
}

// Returns null when the statement has no parameters; the callers then pass no message at all. The
// pointer stays owned by m_input and is good only until the next rebuild or unprepare().
Statement::InputMessage* Statement::buildInput() {
    if (m_params.empty())
        return nullptr;
    // Tested before anything is declared or any blob written, so a forgotten parameter leaves no
    // trace.
    for (std::size_t i = 0; i < m_params.size(); ++i)
        if (std::holds_alternative<std::monostate>(m_params[i]))
            throw DbError(ErrorClass::Other, 0, 0, "Parameter " + std::to_string(i) + " has no value",
                          context("Executing"));
    if (!inputFits())
        declareInput();

    InputMessage& message = *m_input;
    // Wipes the values of the last execution, so the field of a NULL and the tail behind a shorter
    // text hold zeros.
    std::fill(message.buffer.begin(), message.buffer.end(), 0);
    for (std::size_t i = 0; i < m_params.size(); ++i) {
        const unsigned offset = message.offsets[i];
        const Value& value = m_params[i];
        // The flag is written for each parameter, 0 included; -1 marks NULL.
        const std::int16_t null = std::holds_alternative<Null>(value) ? -1 : 0;
        storeAt(message.buffer, message.nullOffsets[i], null);
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            storeAt(message.buffer, offset, *number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            storeAt(message.buffer, offset, *real);
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            message.buffer[offset] = *flag ? 1 : 0;
        } else if (const auto* date = std::get_if<Date>(&value)) {
            storeAt(message.buffer, offset, static_cast<ISC_DATE>(encodeDate(*date)));
        } else if (const auto* time = std::get_if<Time>(&value)) {
            storeAt(message.buffer, offset, static_cast<ISC_TIME>(encodeTime(*time)));
        } else if (const auto* moment = std::get_if<Timestamp>(&value)) {
            storeAt(message.buffer, offset, static_cast<ISC_DATE>(encodeDate(moment->date)));
            storeAt(message.buffer, offset + sizeof(ISC_DATE),
                    static_cast<ISC_TIME>(encodeTime(moment->time)));
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            if (message.declared[i] == SQL_BLOB) {
                // A new blob is written for each execution, so the message does not reuse an
                // earlier id.
                storeAt(message.buffer, offset, writeBlob(m_connection, m_transaction, *text));
            } else {
                // Length first, then the bytes: "abc" stores 3 at offset and its characters from
                // offset + 2. The copy stays in its field because inputFits or declareInput has
                // ensured that the room is at least the text's size.
                storeAt(message.buffer, offset, static_cast<std::uint16_t>(text->size()));
                std::memcpy(message.buffer.data() + offset + sizeof(std::uint16_t), text->data(),
                            text->size());
            }
        }
    }
    return &message;
}

// Null for a statement without output columns, which tells execute to pass no output message.
Firebird::IMessageMetadata* Statement::outputMetadata() {
    return m_outputLayout && !m_outputLayout->columns.empty() ? m_outputMetadata : nullptr;
}

void Statement::execute() {
    prepare();
    InputMessage* input = buildInput();
    Firebird::ITransaction* tra = m_transaction.handle();
    Firebird::IMessageMetadata* output = outputMetadata();
    // A statement that returns values needs a place for them even here, where they are dropped.
    std::vector<unsigned char> outputBuffer(output ? m_outputLayout->messageLength : 0);
    fb::call(context("Executing"), [&](auto* status) {
        m_statement->execute(status, tra, input ? input->metadata : nullptr,
                             input ? input->buffer.data() : nullptr, output,
                             output ? outputBuffer.data() : nullptr);
    });
}

Row Statement::executeReturning() {
    prepare();
    InputMessage* input = buildInput();
    Firebird::ITransaction* tra = m_transaction.handle();
    Firebird::IMessageMetadata* output = outputMetadata();
    // Thrown before the server call below, so the statement itself has not run.
    if (output == nullptr)
        throw DbError(ErrorClass::Other, 0, 0, "The statement returns no values", context("Executing"));
    std::vector<unsigned char> buffer(m_outputLayout->messageLength);
    fb::call(context("Executing"), [&](auto* status) {
        m_statement->execute(status, tra, input ? input->metadata : nullptr,
                             input ? input->buffer.data() : nullptr, output, buffer.data());
    });
    auto blobs = readBlobs(m_transaction, *m_outputLayout, buffer);
    return Row(m_outputLayout, std::move(buffer), std::move(blobs));
}

ResultSet Statement::open() {
    prepare();
    InputMessage* input = buildInput();
    Firebird::ITransaction* tra = m_transaction.handle();
    Firebird::IResultSet* cursor = fb::call(context("Opening"), [&](auto* status) {
        return m_statement->openCursor(status, tra, input ? input->metadata : nullptr,
                                       input ? input->buffer.data() : nullptr, m_outputMetadata, 0);
    });
    // The layout is shared, so the result set's rows can read their buffers after the statement
    // has been unprepared.
    return ResultSet(cursor, m_outputLayout, &m_transaction, m_sql);
}

} // namespace ats::db
