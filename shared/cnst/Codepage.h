#pragma once

// Code-page conversions over iconv (glibc).
//
// Characters that the target code page cannot hold, and bytes that are not valid in the source code
// page, each become one '?' rather than failing the conversion: exchange output and old files carry
// the odd stray byte, and a line with one '?' is more useful than no line.

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace ats::cnst {

// from and to are iconv names ("CP1251", "UTF-8", "CP866", "KOI8-R"). Throws std::runtime_error when
// iconv does not know one of them.
std::string convertCodepage(std::string_view text, const char* from, const char* to);

std::string cp1251ToUtf8(std::string_view text);
std::string utf8ToCp1251(std::string_view text);
std::string cp866ToCp1251(std::string_view text);
std::string cp1251ToKoi8r(std::string_view text);

// Whether the bytes are well-formed UTF-8 holding at least one character beyond ASCII: text of
// that encoding, since text of a single-byte code page is practically never valid UTF-8.
bool looksLikeUtf8(std::string_view text);

// The boundary between code page 1251 bytes and Qt's Unicode text.
QString fromCp1251(std::string_view text);
std::string toCp1251(const QString& text);

// The boundary between a path kept as code page 1251 text (a setting, the ini file, the database) and
// the file system, whose names are UTF-8 (as Qt takes them too). ASCII paths are the same bytes either
// way. A name read from the file system that code page 1251 cannot hold gets a '?' per character.
std::filesystem::path fileSystemPath(std::string_view cp1251Path);
std::string storedPath(const std::filesystem::path& path);

} // namespace ats::cnst
