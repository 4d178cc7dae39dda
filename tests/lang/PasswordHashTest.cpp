/*
 * Checks password hashing and verification. A stored value in the argon2id form is verified as a
 * hash, and a value without that form is compared exactly as plain text. verifyPassword also sets
 * a flag through its last argument, which is true only after a match with a plain value.
 */
#include "shared/auth/PasswordHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ats::auth::hashPassword;
using ats::auth::isPasswordHash;
using ats::auth::verifyPassword;

// The flag starts as true, so a verifyPassword that left it untouched would fail the check for
// each hash and each wrong password.
bool verifies(const std::string& stored, const std::string& typed) {
    bool needsUpgrade = true;
    const bool ok = verifyPassword(stored, typed, needsUpgrade);
    EXPECT_EQ(needsUpgrade, ok && !isPasswordHash(stored)) << stored;
    return ok;
}

TEST(PasswordHash, HashVerifiesOnlyTheSamePassword) {
    const std::string hash = hashPassword("Secret-1");
    EXPECT_TRUE(isPasswordHash(hash)) << hash;
    EXPECT_LE(hash.size(), 128u);
    EXPECT_EQ(hash.find("Secret"), std::string::npos);

    EXPECT_TRUE(verifies(hash, "Secret-1"));
    for (const char* wrong : {"secret-1", "SECRET-1", "Secret-2", "Secret-1 ", "Secret-", ""})
        EXPECT_FALSE(verifies(hash, wrong)) << wrong;
}

TEST(PasswordHash, TwoHashesOfOnePasswordDifferAndBothVerify) {
    const std::string first = hashPassword("12345");
    const std::string second = hashPassword("12345");
    // Each hash gets its own salt, so equal passwords cannot be found by comparing stored values;
    // they have to go through verifyPassword.
    EXPECT_NE(first, second);
    EXPECT_TRUE(verifies(first, "12345"));
    EXPECT_TRUE(verifies(second, "12345"));
}

TEST(PasswordHash, NonAsciiAndEmptyPasswords) {
    const std::string cyrillic = "Пароль";
    EXPECT_TRUE(verifies(hashPassword(cyrillic), cyrillic));
    EXPECT_FALSE(verifies(hashPassword(cyrillic), "пароль"));
    EXPECT_TRUE(verifies(hashPassword(""), ""));
    EXPECT_FALSE(verifies(hashPassword(""), " "));
}

TEST(PasswordHash, PlainValueFromAnOlderSchemaVerifiesOnlyExactly) {
    struct Case {
        const char* stored;
        const char* typed;
        bool expected;
    } cases[] = {
        {"admin", "admin", true},   {"admin", "ADMIN", false},          {"Admin", "admin", false},
        {"admin", "admin ", false}, {"admin ", "admin", false},         {"admin", "adm", false},
        {"adm", "admin", false},    {"1234567890", "1234567890", true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the check below proves that the call
        // wrote the flag.
        bool needsUpgrade = !c.expected;
        EXPECT_EQ(verifyPassword(c.stored, c.typed, needsUpgrade), c.expected)
            << c.stored << " / " << c.typed;
        EXPECT_EQ(needsUpgrade, c.expected) << c.stored << " / " << c.typed;
    }
}

// Text that begins like a hash but is cut, extended or garbled gives false without an exception.
// It must not fall back to the plain comparison, or the stored text itself would work as the
// password.
TEST(PasswordHash, MalformedHashIsSimplyFalse) {
    const std::string good = hashPassword("Secret-1");
    const std::string malformed[] = {
        "$argon2id$",
        "$argon2id$v=19$m=65536,t=2,p=1$garbage",
        good.substr(0, good.size() - 5),
        good + "AAAA",
        good + std::string(200, 'A'),
    };
    for (const std::string& stored : malformed) {
        bool needsUpgrade = true;
        EXPECT_FALSE(verifyPassword(stored, "Secret-1", needsUpgrade)) << stored;
        EXPECT_FALSE(needsUpgrade) << stored;
        // Not even the stored text itself passes as a plain password.
        EXPECT_FALSE(verifyPassword(stored, stored, needsUpgrade)) << stored;
    }
}

TEST(PasswordHash, RecognisesTheHashForm) {
    EXPECT_TRUE(isPasswordHash("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA"));
    // The variant is part of the form: argon2i with the same parameters is not recognised.
    EXPECT_FALSE(isPasswordHash("$argon2i$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA"));
    EXPECT_FALSE(isPasswordHash("secret"));
    EXPECT_FALSE(isPasswordHash(""));
}

} // namespace
