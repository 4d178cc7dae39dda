#pragma once

// Reading the fixture files of the exchange formats: "<type>.txt" holds lines as the exchange prints
// them, "<type>.expected" one expectation per line, optionally followed by "  # note". A fixture run
// under other settings is named "<type>.<settings>.txt" and "<type>.<settings>.expected".

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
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

// One fixture of a folder.
struct FixtureFile {
    std::filesystem::path text;     // "29.format1.txt"
    std::filesystem::path expected; // "29.format1.expected"
    std::string stem;               // "29.format1"
    int type = 0;                   // 29
    std::string settings;           // "format1"; empty when the fixture runs under the defaults
};

inline void PrintTo(const FixtureFile& fixture, std::ostream* out) {
    *out << fixture.stem;
}

// The fixtures of a folder (every "*.txt"), sorted by name.
inline std::vector<FixtureFile> fixtureFiles(const std::filesystem::path& folder) {
    std::vector<FixtureFile> found;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt")
            continue;
        FixtureFile f;
        f.text = entry.path();
        f.stem = entry.path().stem().string();
        f.expected = folder / (f.stem + ".expected");
        const std::size_t dot = f.stem.find('.');
        f.type = std::stoi(f.stem.substr(0, dot));
        f.settings = dot == std::string::npos ? std::string() : f.stem.substr(dot + 1);
        found.push_back(std::move(f));
    }
    std::sort(found.begin(), found.end(), [](const FixtureFile& a, const FixtureFile& b) { return a.stem < b.stem; });
    return found;
}

// Every line of every fixture text of the folder, file by file in name order.
inline std::vector<std::string> fixtureLines(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    for (const FixtureFile& fixture : fixtureFiles(folder)) {
        const std::vector<std::string> more = readLines(fixture.text);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

} // namespace ats::test
