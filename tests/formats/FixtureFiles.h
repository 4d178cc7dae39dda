#pragma once

// Reading the fixture files of the exchange formats: "<type>.txt" holds lines as the exchange prints
// them, "<type>.expected" one expectation per line, optionally followed by "  # note".

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ats::test {

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open fixture " + file.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The expectation without its note and the blanks before it.
inline std::string withoutNote(const std::string& expected) {
    const std::size_t note = expected.find("  #");
    std::string text = note == std::string::npos ? expected : expected.substr(0, note);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace ats::test
