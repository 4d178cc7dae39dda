// updtool: reads and writes the schema update file "upd.def".
//
//   updtool scramble [--utf8] <in> <out>     plain text -> scrambled update file
//   updtool unscramble [--utf8] <in> <out>   scrambled update file -> plain text
//
// The update file holds code page 1251 text. With --utf8 the plain side is UTF-8 and is converted
// on the way; a character that code page 1251 cannot hold is an error, never a silent "?".

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + temporary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot replace " + path);
}

std::string utf8ToCp1251Strict(const std::string& text) {
    std::string converted = ats::cnst::utf8ToCp1251(text);
    if (ats::cnst::cp1251ToUtf8(converted) != text)
        throw std::runtime_error("the text holds characters that code page 1251 cannot hold");
    return converted;
}

int usage() {
    std::cerr << "usage: updtool scramble [--utf8] <in> <out>\n"
                 "       updtool unscramble [--utf8] <in> <out>\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool utf8 = false;
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        if (arg == "--utf8")
            utf8 = true;
        else
            positional.push_back(arg);
    }
    if (positional.size() != 3)
        return usage();
    const std::string& command = positional[0];
    try {
        const std::string input = readFile(positional[1]);
        if (command == "scramble") {
            const std::string plain = utf8 ? utf8ToCp1251Strict(input) : input;
            writeFile(positional[2], ats::cnst::streamScramble(plain, ats::cnst::kUpdateFileKey));
        } else if (command == "unscramble") {
            const std::string plain = ats::cnst::streamUnscramble(input, ats::cnst::kUpdateFileKey);
            writeFile(positional[2], utf8 ? ats::cnst::cp1251ToUtf8(plain) : plain);
        } else {
            return usage();
        }
    } catch (const std::exception& error) {
        std::cerr << "updtool: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
