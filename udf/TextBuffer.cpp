/*
 * Edits short text in a fixed array, cutting off or ignoring whatever does not fit instead of
 * failing.
 */
#include "udf/TextBuffer.h"

#include <algorithm>
#include <cstring>

namespace ringudf {

TextBuffer::TextBuffer(std::string_view text) noexcept {
    append(text.substr(0, std::min(text.size(), MaxText)));
}

void TextBuffer::insertAt(long long position, char c) noexcept {
    if (m_size >= Capacity)
        return;
    std::size_t index = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
    index = std::min(index, m_size);
    // The ranges overlap, so memmove is required. Position 3 in "abcd" gives index 2 and moves
    // "cd" one place right.
    std::memmove(m_data.data() + index + 1, m_data.data() + index, m_size - index);
    m_data[index] = c;
    ++m_size;
}

void TextBuffer::append(std::string_view text) noexcept {
    const std::size_t n = std::min(text.size(), Capacity - m_size);
    if (n == 0)
        return;
    std::memcpy(m_data.data() + m_size, text.data(), n);
    m_size += n;
}

void TextBuffer::clip() noexcept {
    m_size = std::min(m_size, MaxText);
}

} // namespace ringudf
