/*
 * Builds a zip archive in memory. add() compresses an entry at once and notes the offset its
 * header will have; archive() then writes the entries in the order they were added, the central
 * directory and the end record. The offsets hold only while add() counts exactly the bytes that
 * archive() writes for each entry.
 */
#include "client/reports/ZipWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace ats::reports {

namespace {

// Low byte first, as the zip format wants, whatever the byte order of the machine: 0x0800 gives 00
// 08.
void put16(QByteArray& out, quint16 v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, static_cast<quint16>(v & 0xFFFF));
    put16(out, static_cast<quint16>(v >> 16));
}

QByteArray deflated(const QByteArray& bytes) {
    z_stream s = {};
    // The negative window size makes zlib write a raw deflate stream, without its own header and
    // checksum, which a zip entry must not have.
    if (deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib could not start compressing");
    // deflateBound() gives the worst case, so a single deflate() call with Z_FINISH can take the
    // whole input; the surplus is cut off below.
    QByteArray out(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(bytes.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&s, Z_FINISH);
    // Comes before the check, so that zlib's state is freed on failure too.
    deflateEnd(&s);
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib could not compress an archive entry");
    out.truncate(static_cast<qsizetype>(s.total_out));
    return out;
}

constexpr quint16 kDosTime = 0;                        // 00:00:00
// The year counts from 1980, so 45 is 2025. A fixed stamp keeps the output the same for the same
// entries.
constexpr quint16 kDosDate = (45 << 9) | (1 << 5) | 1; // 2025-01-01
constexpr quint16 kUtf8Names = 0x0800;

} // namespace

void ZipWriter::add(const QString& name, const QByteArray& bytes, bool stored) {
    Entry e;
    e.name = name.toUtf8();
    // The checksum covers the bytes before compression.
    e.crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
    e.size = static_cast<quint32>(bytes.size());
    e.method = stored ? 0 : 8;
    e.data = stored ? bytes : deflated(bytes);
    e.offset = m_size;
    // 30 is the size of the fixed part of the local header. With an 8-byte name and 40 bytes of
    // data the next entry starts 78 bytes further on.
    m_size += 30 + static_cast<quint32>(e.name.size() + e.data.size());
    m_entries.push_back(std::move(e));
}

QByteArray ZipWriter::archive() const {
    QByteArray out;
    for (const Entry& e : m_entries) {
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, kUtf8Names);
        put16(out, e.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, e.crc);
        put32(out, static_cast<quint32>(e.data.size()));
        put32(out, e.size);
        put16(out, static_cast<quint16>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;
    }
    // The directory starts where the last entry ends; the end record needs this position and the
    // directory's length.
    const auto directory = static_cast<quint32>(out.size());
    for (const Entry& e : m_entries) {
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, kUtf8Names);
        put16(out, e.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, e.crc);
        put32(out, static_cast<quint32>(e.data.size()));
        put32(out, e.size);
        put16(out, static_cast<quint16>(e.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, e.offset);
        out += e.name;
    }
    const auto directorySize = static_cast<quint32>(out.size()) - directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<quint16>(m_entries.size()));
    put16(out, static_cast<quint16>(m_entries.size()));
    put32(out, directorySize);
    put32(out, directory);
    put16(out, 0);
    return out;
}

} // namespace ats::reports
