#include "collector/intake/ImportLineReader.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ats::intake {

ImportLineReader::ImportLineReader(const std::filesystem::path& file) : m_path(file) {
    m_file = std::fopen(file.c_str(), "rb");
    if (m_file == nullptr)
        throw std::runtime_error("cannot open the log file " + file.string() + ": " + std::strerror(errno));
}

ImportLineReader::~ImportLineReader() {
    close();
}

void ImportLineReader::close() noexcept {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

int ImportLineReader::get() {
    const int c = std::getc(m_file);
    if (c == EOF && std::ferror(m_file))
        throw std::runtime_error("cannot read the log file " + m_path.string() + ": " + std::strerror(errno));
    return c;
}

bool ImportLineReader::next(std::string& line) {
    line.clear();
    if (m_file == nullptr)
        return false;
    int c = get();
    while (c != EOF && static_cast<unsigned char>(c) <= 32)
        c = get();
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n') {
        if (c == '\r') {
            c = get();
            if (c == '\n' || c == EOF)
                break;
            continue; // a CR without its line feed is dropped
        }
        line.push_back(static_cast<char>(c));
        c = get();
    }
    return true;
}

} // namespace ats::intake
