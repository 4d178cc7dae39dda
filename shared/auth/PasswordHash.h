#pragma once

// API agreed with the client and collector code: see the declarations below.

#include <string>
#include <string_view>

namespace ats::auth {

// argon2id, salted (libsodium crypto_pwhash_str, interactive limits); ASCII, at most 128 chars.
std::string hashPassword(std::string_view password);

// True when stored begins with "$argon2id$".
bool isPasswordHash(std::string_view stored);

// A stored value verifies: a hash when the typed password hashed with its salt gives it; a plain
// value left by an older schema when it equals the typed password exactly. needsUpgrade is set
// for a plain value that verified.
bool verifyPassword(std::string_view stored, std::string_view typed, bool& needsUpgrade);

} // namespace ats::auth
