#pragma once

// The per-call files of Panasonic KX-TD1232 (P231C): one line per stored call in a new file named "00"
// followed by the smallest free number and ".$qi" ("000.$qi", "001.$qi", ... "0010.$qi").

#include <filesystem>
#include <string>
#include <string_view>

namespace ats::formats {

class QiFileWriter final {
public:
    // Writes the line into a new file of the folder and gives it the first free name. The file appears
    // complete or not at all (it is written under a hidden temporary name first), and an existing file
    // is never replaced: the name is claimed by a hard link, so a file that appears meanwhile is skipped
    // too. The folder is code page 1251 text, as the settings hold it; the file's file-system path is
    // returned. Throws std::system_error naming the folder or file (in code page 1251) when the folder
    // cannot be written.
    std::filesystem::path write(std::string_view folder, std::string_view line) const;

    static std::string fileName(unsigned number);
};

// The line of a per-call file: "%8s %7s  %4s %4s %55s %8s    00000.00" (each text right-aligned).
std::string formatQiLine(std::string_view date, std::string_view time, std::string_view ext,
                         std::string_view co, std::string_view number, std::string_view duration);

} // namespace ats::formats
