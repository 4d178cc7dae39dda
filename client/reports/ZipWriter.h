#pragma once

// A small zip archive writer for the OpenDocument exports (entries stored or deflated with zlib).
// The project does not link a zip library next to libxlsxwriter: that one carries its own copy of
// minizip, and a second copy's symbols would take the place of its own.

#include <QByteArray>
#include <QString>

#include <vector>

namespace ats::reports {

class ZipWriter final {
public:
    // Adds an entry; stored entries are not compressed (the OpenDocument "mimetype" must be).
    void add(const QString& name, const QByteArray& bytes, bool stored = false);
    // The whole archive.
    QByteArray archive() const;

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint32 size = 0;
        quint16 method = 0;
        quint32 offset = 0;
        QByteArray data;
    };
    std::vector<Entry> m_entries;
    quint32 m_size = 0;
};

} // namespace ats::reports
