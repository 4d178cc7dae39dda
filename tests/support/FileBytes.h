#pragma once
// Whole files as bytes: what a test writes for a program to read, and what a program wrote.

#include <filesystem>
#include <string>
#include <string_view>

namespace ats::test {

// The bytes of the file; empty when it cannot be read (the test's comparison then says what was
// expected).
std::string readFile(const std::filesystem::path& path);

// Writes the bytes, replacing the file; throws std::runtime_error naming the file when that fails.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace ats::test
