#include "shared/auth/PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace ats::auth {

namespace {

constexpr std::string_view kHashPrefix = "$argon2id$";

void ensureSodium() {
    // Thread-safe initialisation of a local static: sodium_init runs once per process.
    static const int result = sodium_init();
    if (result < 0)
        throw std::runtime_error("cannot initialise libsodium for password hashing");
}

} // namespace

std::string hashPassword(std::string_view password) {
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    const char* bytes = password.empty() ? "" : password.data();
    if (crypto_pwhash_str_alg(out, bytes, password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("cannot hash the password: argon2id ran out of memory");
    return std::string(out);
}

bool isPasswordHash(std::string_view stored) {
    return stored.starts_with(kHashPrefix);
}

bool verifyPassword(std::string_view stored, std::string_view typed, bool& needsUpgrade) {
    needsUpgrade = false;
    if (isPasswordHash(stored)) {
        // crypto_pwhash_str_verify reads a NUL-terminated string of at most STRBYTES - 1 characters.
        if (stored.size() >= crypto_pwhash_STRBYTES)
            return false;
        ensureSodium();
        const std::string terminated(stored);
        const char* bytes = typed.empty() ? "" : typed.data();
        return crypto_pwhash_str_verify(terminated.c_str(), bytes, typed.size()) == 0;
    }
    // A value from before hashing: the password itself, compared whole and with its letter case.
    const bool equal =
        stored.size() == typed.size() && sodium_memcmp(stored.data(), typed.data(), stored.size()) == 0;
    needsUpgrade = equal;
    return equal;
}

} // namespace ats::auth
