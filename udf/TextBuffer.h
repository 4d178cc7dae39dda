#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ringudf {

// Longest text any function of the library takes in or hands back.
inline constexpr std::size_t MaxText = 255;

// Fixed-size text used by the library instead of heap strings: the engine calls us from
// several threads and nothing here may throw or allocate.
class TextBuffer final {
public:
    // Room for a full-length text plus the dashes a phone number may gain.
    static constexpr std::size_t Capacity = MaxText + 8;

    TextBuffer() = default;
    // Keeps the first MaxText characters of the text.
    explicit TextBuffer(std::string_view text) noexcept;

    // Inserts before the 1-based position; positions below 1 count as 1, past the end append.
    // A full buffer ignores the insertion.
    void insertAt(long long position, char c) noexcept;
    void append(std::string_view text) noexcept;
    // Cuts the text to its first MaxText characters.
    void clip() noexcept;

    std::string_view view() const noexcept { return {m_data.data(), m_size}; }
    std::size_t size() const noexcept { return m_size; }

private:
    std::array<char, Capacity> m_data{};
    std::size_t m_size = 0;
};

} // namespace ringudf
