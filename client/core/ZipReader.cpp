/*
 * Opens a zip archive held wholly in memory and unpacks single entries on demand. The constructor
 * finds the end record near the tail, walks the central directory from there and keeps one Entry
 * per file. After that the archive bytes and the list stay unchanged, so the const lookups just
 * search the list. Unpacking follows an entry's offset to its local header, copies or inflates the
 * data and compares the checksum before returning it. The multi-byte numbers are fetched through
 * le, whose bounds check turns a cut archive into a ZipError.
 */
#include "client/core/ZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace ats::client {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;

// Reads width bytes as a little-endian number, from the highest byte down: 50 4B 03 04 gives
// 0x04034b50. The sum is made in 64 bits, so a 32-bit offset taken from the archive cannot wrap
// past the check.
std::uint32_t le(const QByteArray& bytes, std::uint64_t at, int width) {
    if (at + static_cast<std::uint64_t>(width) > static_cast<std::uint64_t>(bytes.size()))
        throw ZipError("the archive is cut short");
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<qsizetype>(at) + i]);
    return value;
}

} // namespace

ZipReader::ZipReader(QByteArray archive) : m_archive(std::move(archive)) {
    const std::uint64_t size = static_cast<std::uint64_t>(m_archive.size());
    // 22 bytes is an end record without a comment. The archive must also begin with a local
    // header, so an archive without entries, or one with other data in front, is refused.
    if (size < 22 || le(m_archive, 0, 4) != kLocalHeader)
        throw ZipError("this is no zip archive");
    // The end record sits in the last 64 KiB + 22 bytes (after it only its comment).
    std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t lowest = size > 65557 ? size - 65557 : 0;
    // Searches backwards, so the signature nearest the end wins. The decrement inside the
    // condition makes size - 22 the first position and lowest the last: for 100 bytes it tries 78
    // down to 0 and stops before the unsigned counter is used below zero.
    for (std::uint64_t at = size - 22 + 1; at-- > lowest;)
        if (le(m_archive, at, 4) == kEndOfDirectory) {
            end = at;
            break;
        }
    if (end == std::numeric_limits<std::uint64_t>::max())
        throw ZipError("the archive has no directory (damaged or cut short)");
    const std::uint32_t count = le(m_archive, end + 10, 2);
    std::uint64_t at = le(m_archive, end + 16, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (le(m_archive, at, 4) != kDirectoryEntry)
            throw ZipError("the archive's directory is damaged");
        Entry entry;
        entry.flags = static_cast<std::uint16_t>(le(m_archive, at + 8, 2));
        entry.method = static_cast<std::uint16_t>(le(m_archive, at + 10, 2));
        entry.crc = le(m_archive, at + 16, 4);
        entry.packedSize = le(m_archive, at + 20, 4);
        entry.size = le(m_archive, at + 24, 4);
        const std::uint32_t nameLength = le(m_archive, at + 28, 2);
        const std::uint32_t extraLength = le(m_archive, at + 30, 2);
        const std::uint32_t commentLength = le(m_archive, at + 32, 2);
        entry.headerOffset = le(m_archive, at + 42, 4);
        // Without this check mid() would silently return a shortened name.
        if (at + 46 + nameLength > size)
            throw ZipError("the archive's directory is damaged");
        entry.name = QString::fromUtf8(m_archive.mid(static_cast<qsizetype>(at + 46), nameLength));
        m_entries.push_back(std::move(entry));
        // A directory record is 46 fixed bytes and three variable fields. A 19-byte name with no
        // extra field or comment moves on by 65 bytes.
        at += 46 + nameLength + extraLength + commentLength;
    }
}

const ZipReader::Entry* ZipReader::find(const QString& name) const {
    // Names must match exactly, letter case included; of duplicates the first in the directory is
    // found.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&name](const Entry& entry) { return entry.name == name; });
    return it == m_entries.end() ? nullptr : &*it;
}

bool ZipReader::contains(const QString& name) const {
    return find(name) != nullptr;
}

std::vector<QString> ZipReader::names() const {
    std::vector<QString> result;
    for (const Entry& entry : m_entries)
        result.push_back(entry.name);
    return result;
}

QByteArray ZipReader::read(const QString& name) const {
    const Entry* entry = find(name);
    const std::string what = name.toStdString();
    if (entry == nullptr)
        throw ZipError("the archive has no entry " + what);
    if (entry->flags & 1U)
        throw ZipError("the entry " + what + " is encrypted (a password-protected file)");
    // Tested before the buffer is allocated, because the size is only what the directory claims.
    // The limit also keeps the size within zlib's 32-bit counters.
    if (entry->size > kMaxEntrySize)
        throw ZipError("the entry " + what + " is too large");
    const std::uint64_t header = entry->headerOffset;
    if (le(m_archive, header, 4) != kLocalHeader)
        throw ZipError("the entry " + what + " is damaged");
    // The name and extra lengths are taken from the local header again, since its extra field may
    // differ in length from the directory's.
    const std::uint64_t data = header + 30 + le(m_archive, header + 26, 2) + le(m_archive, header + 28, 2);
    if (data + entry->packedSize > static_cast<std::uint64_t>(m_archive.size()))
        throw ZipError("the entry " + what + " is cut short");
    const char* packed = m_archive.constData() + data;

    QByteArray result;
    if (entry->method == 0) {
        result = QByteArray(packed, static_cast<qsizetype>(entry->packedSize));
    } else if (entry->method == 8) {
        result.resize(static_cast<qsizetype>(entry->size));
        z_stream stream{};
        // Negative window bits select raw deflate data, as zip stores it without the zlib header
        // and trailer.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw ZipError("zlib cannot start inflating");
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed));
        stream.avail_in = static_cast<uInt>(entry->packedSize);
        stream.next_out = reinterpret_cast<Bytef*>(result.data());
        stream.avail_out = static_cast<uInt>(entry->size);
        // One call is enough because the buffer has the full declared size. Longer data does not
        // reach Z_STREAM_END, and shorter data fails the comparison of produced with the size.
        const int rc = inflate(&stream, Z_FINISH);
        const std::uint64_t produced = stream.total_out;
        // Frees zlib's state before the check below can throw.
        inflateEnd(&stream);
        if (rc != Z_STREAM_END || produced != entry->size)
            throw ZipError("the entry " + what + " is damaged (it does not inflate to its size)");
    } else {
        throw ZipError("the entry " + what + " uses compression method " + std::to_string(entry->method) +
                       ", which cannot be read");
    }
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(result.constData()),
                            static_cast<uInt>(result.size()));
    if (crc != entry->crc)
        throw ZipError("the entry " + what + " is damaged (its checksum differs)");
    return result;
}

} // namespace ats::client
