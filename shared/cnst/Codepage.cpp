#include "shared/cnst/Codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ats::cnst {

namespace {

// Owns one iconv conversion descriptor.
class Iconv final {
public:
    Iconv(const char* from, const char* to) : m_cd(::iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("cannot convert text from ") + from + " to " + to + ": " +
                                     std::strerror(errno));
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv() { ::iconv_close(m_cd); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// The conversions this thread has opened, kept for its next calls: opening one costs far more than
// converting a short text.
class IconvCache final {
public:
    // The descriptor for from -> to, reset to its initial state.
    iconv_t get(const char* from, const char* to) {
        for (const Slot& slot : m_slots)
            if (slot.from == from && slot.to == to) {
                ::iconv(slot.cd->get(), nullptr, nullptr, nullptr, nullptr);
                return slot.cd->get();
            }
        auto cd = std::make_unique<Iconv>(from, to);
        const iconv_t handle = cd->get();
        m_slots.push_back({from, to, std::move(cd)});
        return handle;
    }

private:
    struct Slot {
        std::string from;
        std::string to;
        std::unique_ptr<Iconv> cd;
    };
    std::vector<Slot> m_slots;
};

std::string lowerName(const char* name) {
    std::string lower;
    for (const char* p = name; *p != '\0'; ++p)
        lower += static_cast<char>((*p >= 'A' && *p <= 'Z') ? *p - 'A' + 'a' : *p);
    return lower;
}

// Code pages whose first 128 characters are ASCII: plain ASCII text is the same bytes in each.
bool asciiCompatible(const char* name) {
    static const char* const kNames[] = {"utf-8", "utf8",   "cp1251", "windows-1251",
                                         "cp866", "koi8-r", "koi8-u"};
    const std::string lower = lowerName(name);
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* known) { return lower == known; });
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isUtf8Name(const char* name) {
    const std::string lower = lowerName(name);
    return lower == "utf-8" || lower == "utf8";
}

// Bytes to pass over when the source character at text cannot be converted: one byte of a single-byte
// source; for UTF-8 the lead byte and the continuation bytes that follow it (at most as many as the
// lead byte announces), so a well-formed character or a cut-off sequence gives a single '?'.
std::size_t badCharacterLength(const char* text, std::size_t left, bool utf8) {
    if (!utf8)
        return 1;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    std::size_t skip = 1;
    while (skip < length && skip < left && (static_cast<unsigned char>(text[skip]) & 0xC0) == 0x80)
        ++skip;
    return skip;
}

} // namespace

std::string convertCodepage(std::string_view text, const char* from, const char* to) {
    if (isAscii(text) && asciiCompatible(from) && asciiCompatible(to))
        return std::string(text);
    thread_local IconvCache cache;
    const iconv_t cd = cache.get(from, to);
    const bool utf8Source = isUtf8Name(from);

    std::string result;
    result.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data()); // iconv's interface takes char**; it does not write
    std::size_t inLeft = text.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = ::iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        if (rc != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (errno == EILSEQ || errno == EINVAL) {
            // Not convertible, malformed, or cut off at the end: one '?' for the character.
            result += '?';
            const std::size_t skip = errno == EINVAL ? inLeft : badCharacterLength(in, inLeft, utf8Source);
            in += skip;
            inLeft -= skip;
            continue;
        }
        throw std::runtime_error(std::string("cannot convert text from ") + from + " to " + to + ": " +
                                 std::strerror(errno));
    }
    // Flush any shift state (none for these code pages, but iconv asks for it).
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &out, &outLeft);
    result.append(buffer, static_cast<std::size_t>(out - buffer));
    return result;
}

std::string cp1251ToUtf8(std::string_view text) {
    return convertCodepage(text, "CP1251", "UTF-8");
}

std::string utf8ToCp1251(std::string_view text) {
    return convertCodepage(text, "UTF-8", "CP1251");
}

std::string cp866ToCp1251(std::string_view text) {
    return convertCodepage(text, "CP866", "CP1251");
}

std::string cp1251ToKoi8r(std::string_view text) {
    return convertCodepage(text, "CP1251", "KOI8-R");
}

QString fromCp1251(std::string_view text) {
    if (isAscii(text))
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const std::string utf8 = cp1251ToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toCp1251(const QString& text) {
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        std::string ascii(static_cast<std::size_t>(text.size()), '\0');
        std::transform(text.begin(), text.end(), ascii.begin(),
                       [](QChar c) { return static_cast<char>(c.unicode()); });
        return ascii;
    }
    const QByteArray utf8 = text.toUtf8();
    return utf8ToCp1251(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::filesystem::path fileSystemPath(std::string_view cp1251Path) {
    return std::filesystem::path(cp1251ToUtf8(cp1251Path));
}

std::string storedPath(const std::filesystem::path& path) {
    return utf8ToCp1251(path.native());
}

bool looksLikeUtf8(std::string_view text) {
    bool multiByte = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        if (c < 0x80)
            follow = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        else
            return false;
        for (std::size_t k = 1; k <= follow; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        multiByte = multiByte || follow > 0;
        i += follow + 1;
    }
    return multiByte;
}

} // namespace ats::cnst
