// The eight entry points of the tariff function library with arguments made of arbitrary bytes:
// NULL pointers, extreme and negative numbers, NaN and infinities, long and unterminated-looking texts.
// The engine runs the library inside its own process, so none of this may crash it.

#include "udf/ringudf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Hands out the fuzzer's bytes as values; zeros once they are used up.
class Bytes final {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    template <typename Value> Value take() {
        Value value{};
        const std::size_t n = std::min(sizeof value, m_size - m_at);
        std::memcpy(&value, m_data + m_at, n);
        m_at += n;
        return value;
    }
    // A pointer to the value, or NULL (as the engine passes for a NULL argument) when the flag says so.
    template <typename Value> const Value* pointer(Value& slot) {
        slot = take<Value>();
        return (take<std::uint8_t>() & 7) == 0 ? nullptr : &slot;
    }
    std::string rest() { return std::string(reinterpret_cast<const char*>(m_data + m_at), m_size - m_at); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

void release(char* text) {
    if (text != nullptr)
        std::free(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    ISC_TIME time = 0;
    ISC_TIME duration = 0;
    ISC_LONG number = 0;
    ISC_LONG type = 0;
    ISC_LONG freeSeconds = 0;
    double price = 0;
    double fee = 0;
    double value = 0;

    TimeToSeconds(bytes.pointer(time));
    TimeToRoundMinutes(bytes.pointer(duration), bytes.pointer(freeSeconds));
    release(SecondsToTimeString(bytes.pointer(number)));
    release(TimeHourArray(bytes.pointer(time)));
    ISC_DATE date = bytes.take<ISC_DATE>();
    DateToPeriodDate((bytes.take<std::uint8_t>() & 7) == 0 ? nullptr : &date);
    Sign(bytes.pointer(value));
    SummaLog(bytes.pointer(duration), bytes.pointer(price), bytes.pointer(fee), bytes.pointer(type),
             bytes.pointer(freeSeconds));
    const std::string text = bytes.rest();
    release(FormatPhone((size & 1) != 0 ? nullptr : text.c_str()));
    return 0;
}
