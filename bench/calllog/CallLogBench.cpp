// The call log grid's model with a large log: loads N priced calls (default 1,000,000) into the model
// from a prepared result (rows laid out as the database client hands them over), sorts them by three
// keys and applies an extra-filter text. Prints the times, the memory the loaded model holds and the
// peak memory of the process. Goals: at most 400 MB for 1,000,000 rows, a three-key sort within 1.5 s,
// a filter pass within 0.5 s, on one core.
// Usage: bench_calllog [--rows=N]

#include "client/core/CallLogModel.h"
#include "client/core/CallLogProxyModel.h"
#include "shared/db/Row.h"

#include <ibase.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ats;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A value of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(const char* key) {
    // The kernel writes these lines as a key, a colon, white space and a number in kB, so dividing
    // by 1024 gives megabytes. One character after the key is skipped: the colon for "VmRSS", the
    // tab for "VmRSS:". std::stod passes over the remaining blanks and stops at " kB". The result
    // is 0 when no line begins with the key.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key) + 1)) / 1024.0;
    return 0.0;
}

// The result layout of sp_select_log as the client library describes it.
struct ResultLayout {
    std::shared_ptr<db::RowLayout> layout = std::make_shared<db::RowLayout>();

    // Appends a column behind those already added, so the order of the calls fixes every offset.
    // ID_LOG takes bytes 0 to 3 and its null indicator 4 to 5, which makes the length 6. DATE_LOG
    // is then aligned to 8, has its indicator at 12 and leaves the length at 14.
    void add(const char* name, unsigned type, unsigned length, int scale = 0) {
        db::Column column;
        column.name = name;
        column.type = type;
        column.scale = scale;
        column.length = length;
        unsigned size = length;
        // A varying text is stored as a two-byte length followed by its characters, so it needs
        // two bytes more than column.length says.
        if (type == SQL_VARYING)
            size = length + 2;
        // Texts are aligned for their two-byte length, 8-byte numbers to 8 and the 4-byte values
        // to 4. The next line rounds the offset up to that multiple.
        const unsigned align = type == SQL_VARYING ? 2 : (length >= 8 ? 8 : 4);
        layout->messageLength = (layout->messageLength + align - 1) / align * align;
        column.offset = layout->messageLength;
        layout->messageLength += size;
        // The null indicator is a 16-bit value and must start at an even offset. CONAME needs this
        // step: 15 characters and the length prefix make 17 bytes.
        layout->messageLength = (layout->messageLength + 1) / 2 * 2;
        column.nullOffset = layout->messageLength;
        layout->messageLength += 2;
        layout->columns.push_back(column);
    }
    // Gives -1 for an unknown name. RowMaker::column uses the result as an index, so RowMaker may
    // only name columns that selectLogLayout adds, spelled the same.
    int index(const char* name) const {
        for (std::size_t i = 0; i < layout->columns.size(); ++i)
            if (layout->columns[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
};

ResultLayout selectLogLayout() {
    ResultLayout r;
    r.add("ID_LOG", SQL_LONG, 4);
    r.add("DATE_LOG", SQL_TYPE_DATE, 4);
    r.add("TIME_LOG", SQL_TYPE_TIME, 4);
    r.add("DIAL_NUMBER", SQL_VARYING, 40);
    r.add("DURATION", SQL_TYPE_TIME, 4);
    r.add("ACC_CODE", SQL_VARYING, 10);
    r.add("CD", SQL_VARYING, 2);
    r.add("RING_TIME", SQL_TYPE_TIME, 4);
    r.add("FLAG_DIRECTION", SQL_LONG, 4);
    r.add("FLAG_TRANSFER", SQL_LONG, 4);
    r.add("FLAG_ANSWER", SQL_LONG, 4);
    r.add("EXT", SQL_VARYING, 8);
    r.add("USERNAME", SQL_VARYING, 50);
    r.add("DEPARTMENT", SQL_VARYING, 30);
    r.add("CO", SQL_VARYING, 8);
    r.add("CONAME", SQL_VARYING, 15);
    r.add("OPERATOR", SQL_VARYING, 30);
    r.add("ACC_NAME", SQL_VARYING, 50);
    r.add("TFONAME", SQL_VARYING, 60);
    r.add("TFONAME2", SQL_VARYING, 60);
    r.add("MOBIL_PHONE", SQL_LONG, 4);
    r.add("COLOR_FONT", SQL_LONG, 4);
    r.add("ID_PRICE", SQL_LONG, 4);
    r.add("PRICE_NAME", SQL_VARYING, 50);
    r.add("TYPE_TARIFFICATION", SQL_LONG, 4);
    // The scale of -4 means the integer counts ten-thousandths: a stored 25000 is 2.5.
    r.add("PRICE", SQL_INT64, 8, -4);
    r.add("SUMMA", SQL_INT64, 8, -4);
    r.add("DURATION_ROUNDMINUTES", SQL_LONG, 4);
    r.add("DAYS", SQL_LONG, 4);
    r.add("COLOR_FONT_LOG_CALLED_NUMBER", SQL_LONG, 4);
    return r;
}

// Fills one row's buffer: an office of 200 extensions in 12 departments, 16 lines, 300 directions and
// a month of calls, each to its own number.
class RowMaker {
public:
    // The layout must be complete before this, because the buffer gets its final size here, and it
    // must outlive the maker, which keeps only a reference.
    explicit RowMaker(const ResultLayout& layout)
        : m_layout(layout), m_buffer(layout.layout->messageLength) {}

    // The row depends on i alone, so every run measures the same data. For i = 100 the call starts
    // at 09:40:40, lasts 105 seconds and is charged for 2 minutes.
    db::Row make(int i) {
        // The buffer is reused from row to row. Zeroing it drops the old texts and also sets every
        // null indicator to 0, "not null", which is why the value setters below leave the
        // indicators alone.
        std::fill(m_buffer.begin(), m_buffer.end(), 0);
        setInt("ID_LOG", i + 1);
        setInt("DATE_LOG", db::encodeDate({2024, 3, 1 + i % 31}));
        setInt("TIME_LOG", static_cast<std::int32_t>(db::encodeTime({8 + i % 11, i % 60, (i * 7) % 60, 0})));
        char number[24];
        // The last seven digits are i itself, which keeps the numbers distinct for a log of the
        // default size. For i = 12 the text is 85070000012.
        std::snprintf(number, sizeof number, "8%03d%07d", 495 + i % 300, i);
        setText("DIAL_NUMBER", number);
        // Between 5 and 1804 seconds, so the minutes stay at 30 or below and the hour can be left
        // at 0.
        const int duration = 5 + (i * 37) % 1800;
        setInt("DURATION", static_cast<std::int32_t>(db::encodeTime({0, duration / 60, duration % 60, 0})));
        setNull("ACC_CODE");
        // An empty text that is not null, unlike ACC_CODE and RING_TIME beside it: its length and
        // its indicator are both 0.
        setText("CD", "");
        setNull("RING_TIME");
        setInt("FLAG_DIRECTION", i % 5 == 0 ? 1 : 0);
        setInt("FLAG_TRANSFER", i % 17 == 0 ? 1 : 0);
        setInt("FLAG_ANSWER", i % 13 == 0 ? 0 : 1);
        // Extension, user and department all come from this number, so an extension keeps the same
        // user and department throughout the log.
        const int ext = i % 200;
        setText("EXT", std::to_string(100 + ext));
        setText("USERNAME", "Сотрудник " + std::to_string(ext));
        setText("DEPARTMENT", "Отдел " + std::to_string(ext % 12));
        setText("CO", std::to_string(1 + i % 16));
        setText("CONAME", "Линия " + std::to_string(1 + i % 16));
        setText("OPERATOR", i % 2 == 0 ? "Ростелеком" : "МТС");
        setNull("ACC_NAME");
        setText("TFONAME", "Направление " + std::to_string(i % 300));
        setText("TFONAME2", i % 3 == 0 ? "Мобильный" : "Городской");
        setInt("MOBIL_PHONE", i % 3 == 0 ? 1 : 0);
        setInt("COLOR_FONT", i % 3 == 0 ? 255 : 0);
        setInt("ID_PRICE", 1 + i % 4);
        setText("PRICE_NAME", "План " + std::to_string(1 + i % 4));
        setInt("TYPE_TARIFFICATION", 0);
        setInt64("PRICE", 25000 + (i % 7) * 1000);
        // The price times the started minutes, in ten-thousandths like PRICE. For i = 100 that is
        // 27000 * 2 = 54000, or 5.4. The LL constant makes the multiplication 64-bit.
        setInt64("SUMMA", (25000LL + (i % 7) * 1000) * ((duration + 59) / 60));
        setInt("DURATION_ROUNDMINUTES", (duration + 59) / 60);
        setInt("DAYS", 1 + i % 7);
        setInt("COLOR_FONT_LOG_CALLED_NUMBER", 0);
        return db::Row(m_layout.layout, m_buffer, {});
    }

private:
    const db::Column& column(const char* name) {
        return m_layout.layout->columns[static_cast<std::size_t>(m_layout.index(name))];
    }
    void setNull(const char* name) {
        // An indicator of -1 marks the column as null; its value bytes stay zero.
        const std::int16_t null = -1;
        std::memcpy(m_buffer.data() + column(name).nullOffset, &null, 2);
    }
    void setInt(const char* name, std::int32_t value) {
        // Copies exactly four bytes, so the column must be one declared with length 4. memcpy is
        // used because the buffer is plain bytes.
        std::memcpy(m_buffer.data() + column(name).offset, &value, 4);
    }
    void setInt64(const char* name, std::int64_t value) {
        std::memcpy(m_buffer.data() + column(name).offset, &value, 8);
    }
    // Text in code page 1251, as the database sends it.
    void setText(const char* name, const std::string& utf8) {
        // Converted before measuring, because the stored length counts code page bytes: a Cyrillic
        // letter takes two bytes in UTF-8 but one here. The result must fit the length declared
        // for the column.
        const std::string text = toCp1251(utf8);
        const auto length = static_cast<std::uint16_t>(text.size());
        std::memcpy(m_buffer.data() + column(name).offset, &length, 2);
        std::memcpy(m_buffer.data() + column(name).offset + 2, text.data(), text.size());
    }
    // The letters of the texts above: А..я map to 0xC0..0xFF.
    static std::string toCp1251(const std::string& utf8) {
        std::string out;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c < 0x80) {
                out += static_cast<char>(c);
                continue;
            }
            // Joins the two bytes of a UTF-8 sequence, and ++i consumes the second one. "С" is D0
            // A1, which gives 0x421 and then 0xD1 in the code page. Texts may hold only ASCII and
            // the letters А..я, since the shift fits no other range.
            const unsigned code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
            out += static_cast<char>(code - 0x410 + 0xC0);
        }
        return out;
    }

    const ResultLayout& m_layout;
    std::vector<unsigned char> m_buffer;
};

} // namespace

int main(int argc, char** argv) {
    int rows = 1000000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            rows = std::atoi(argv[i] + 7);

    const ResultLayout layout = selectLogLayout();
    RowMaker maker(layout);
    // Taken after the layout and the row buffer exist, so that their memory is not counted as the
    // model's.
    const double rssBefore = statusMegabytes("VmRSS:");

    // The load time includes making the rows as well as appending them.
    Clock::time_point start = Clock::now();
    auto data = std::make_unique<client::CallLogData>();
    data->reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        data->append(maker.make(i));
    // Comes after the last append and before the data moves into the model.
    data->finishLoading();
    client::CallLogModel model;
    model.setData(std::move(data));
    const double loadTime = seconds(start);
    // Read before the proxy exists, so sorting and filtering add nothing to the figure.
    const double modelMegabytes = statusMegabytes("VmRSS:") - rssBefore;

    client::CallLogProxyModel proxy;
    proxy.setCallLog(&model);
    // Department ascending, sum descending, dialled number ascending.
    using client::CallField;
    using client::gridColumnOf;
    // Many rows share a department and a sum, so the comparison often has to go on to the dialled
    // number, which settles the order.
    const std::vector<client::SortKey> keys{{gridColumnOf(CallField::DEPARTMENT), Qt::AscendingOrder},
                                            {gridColumnOf(CallField::SUMMA), Qt::DescendingOrder},
                                            {gridColumnOf(CallField::DIAL_NUMBER), Qt::AscendingOrder}};
    start = Clock::now();
    proxy.setSortKeys(keys);
    const double sortTime = seconds(start);

    start = Clock::now();
    // The text is in lower case while the rows hold "Сотрудник". If case is ignored and the text
    // may stand anywhere, users 1, 10 to 19 and 100 to 199 match: 111 of 200, or 555,000 of
    // 1,000,000 rows.
    proxy.setColumnFilter(gridColumnOf(CallField::USERNAME), QStringLiteral("сотрудник 1"));
    const double filterTime = seconds(start);
    // Read before the second filter is set, so that the name column's line reports its own count.
    const int filtered = proxy.rowCount();

    start = Clock::now();
    // The name filter has not been cleared when this one is set.
    proxy.setColumnFilter(gridColumnOf(CallField::DIAL_NUMBER), QStringLiteral("0012"));
    const double numberFilterTime = seconds(start);

    // The goals are only printed beside the figures; missing one does not change the exit status.
    std::printf("rows loaded:                 %d\n", model.rowCount());
    std::printf("load into the model:         %.3f s\n", loadTime);
    std::printf("memory held by the model:    %.1f MB (goal: 400 MB for 1,000,000 rows)\n", modelMegabytes);
    std::printf("three-key sort:              %.3f s (goal: 1.5 s)\n", sortTime);
    std::printf("extra filter, name column:   %.3f s, %d rows (goal: 0.5 s)\n", filterTime, filtered);
    std::printf("extra filter, number column: %.3f s, %d rows\n", numberFilterTime, proxy.rowCount());
    // The high-water mark is read last, so it also covers what the sort and the filters needed for
    // a while.
    std::printf("peak memory of the process:  %.1f MB\n", statusMegabytes("VmHWM:"));
    return 0;
}
