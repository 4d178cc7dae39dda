/*
 * Works backwards through the archive: the end record at the tail gives the central directory, the
 * directory is walked entry by entry until the name matches, and the matching entry leads to its
 * local header and data. Sizes are taken from the directory, since a local header may leave them
 * to a descriptor after the data. A stored entry is returned as it is, any other is inflated.
 */
#pragma once

// Reads one entry of a zip archive (stored or deflated) for the export tests; empty when the
// archive or the entry cannot be read.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

namespace ats::test {

inline QByteArray zipEntry(const QString& archive, const QString& name) {
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray zip = file.readAll();
    // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended.
    const auto u16 = [&](qsizetype at) {
        return static_cast<quint32>(static_cast<unsigned char>(zip[at])) |
               (static_cast<quint32>(static_cast<unsigned char>(zip[at + 1])) << 8);
    };
    const auto u32 = [&](qsizetype at) { return u16(at) | (u16(at + 2) << 16); };
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    qsizetype at = u32(end + 16);
    for (quint32 i = 0; i < u16(end + 10); ++i) {
        const quint32 method = u16(at + 10), compressed = u32(at + 20), size = u32(at + 24);
        const quint32 nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
        const quint32 local = u32(at + 42);
        if (QString::fromUtf8(zip.mid(at + 46, nameLength)) == name) {
            // The local header has its own name and extra lengths, and the extra field may differ
            // from the directory's.
            const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
            const QByteArray raw = zip.mid(data, compressed);
            if (method == 0)
                return raw;
            QByteArray out(static_cast<qsizetype>(size), '\0');
            z_stream s = {};
            // Negative window bits mean raw deflate data without a zlib header, as zip holds it.
            inflateInit2(&s, -15);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
            s.avail_in = static_cast<uInt>(raw.size());
            s.next_out = reinterpret_cast<Bytef*>(out.data());
            s.avail_out = static_cast<uInt>(out.size());
            const int result = inflate(&s, Z_FINISH);
            inflateEnd(&s);
            return result == Z_STREAM_END ? out : QByteArray();
        }
        at += 46 + nameLength + extra + comment;
    }
    return {};
}

} // namespace ats::test
