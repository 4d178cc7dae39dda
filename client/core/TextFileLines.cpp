/*
 * Appends stamped lines to a text file, opening and closing it on each call, so no handle is kept
 * between calls.
 */
#include "client/core/TextFileLines.h"

#include <QDateTime>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace ats::client {

void appendLine(const std::string& path, std::string_view text) {
    // Binary mode keeps the "\r\n" below as written; text mode on Windows would make it "\r\r\n".
    std::ofstream file(path, std::ios::binary | std::ios::app);
    if (!file)
        throw std::runtime_error("Cannot open " + path + " for appending: " + std::strerror(errno));
    if (!text.empty()) {
        const QString stamp = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
        file << stamp.toLocal8Bit().constData() << ' ' << text;
    }
    file << "\r\n";
    // Closing flushes the buffer, so the check after it also catches a write that fails only then.
    file.close();
    if (!file)
        throw std::runtime_error("Cannot write to " + path);
}

} // namespace ats::client
