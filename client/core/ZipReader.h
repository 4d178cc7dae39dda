#pragma once

// A small reader of zip archives (entries stored or deflated, read with zlib), enough for the
// spreadsheet files the client imports. The client links no zip library: libxlsxwriter carries
// its own copy of minizip, and a second copy's symbols would take the place of its own.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ats::client {

// The archive cannot be read: what and why, in English.
class ZipError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZipReader final {
public:
    // No entry is unpacked to more than this (a crafted archive cannot fill the memory).
    static constexpr std::uint64_t kMaxEntrySize = 512ull << 20;

    // Reads the archive's directory from the bytes. Throws ZipError when they are no zip archive.
    explicit ZipReader(QByteArray archive);

    bool contains(const QString& name) const;
    std::vector<QString> names() const;
    // The unpacked entry. Throws ZipError for a missing, encrypted, damaged or too large entry.
    QByteArray read(const QString& name) const;

private:
    struct Entry {
        QString name;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t headerOffset = 0;
    };
    const Entry* find(const QString& name) const;

    QByteArray m_archive;
    std::vector<Entry> m_entries;
};

} // namespace ats::client
