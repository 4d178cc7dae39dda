#include "client/core/ClientCommandLine.h"

#include <gtest/gtest.h>

namespace {

using ats::client::ClientCommandLine;

struct PlainCase {
    const char* name;
    QStringList arguments;
    const char* switchName;
    bool expected;
};

// GoogleTest finds this overload through the argument's type and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PlainCase& c, std::ostream* os) {
    *os << c.name;
}

class PlainSwitch : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainSwitch, MatchesWholeArgumentWithPrefix) {
    const PlainCase& c = GetParam();
    EXPECT_EQ(ClientCommandLine(c.arguments).hasSwitch(QString::fromUtf8(c.switchName)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainSwitch,
    testing::Values(PlainCase{"dash", {QStringLiteral("-TM")}, "TM", true},
                    PlainCase{"slash_lower", {QStringLiteral("/tm")}, "TM", true},
                    PlainCase{
                        "backslash_mixed", {QStringLiteral("\\Disable_Banner")}, "DISABLE_BANNER", true},
                    PlainCase{"among_others", {QStringLiteral("x"), QStringLiteral("/TM")}, "TM", true},
                    PlainCase{"no_prefix", {QStringLiteral("TM")}, "TM", false},
                    PlainCase{"other_prefix", {QStringLiteral("+TM")}, "TM", false},
                    PlainCase{"double_dash", {QStringLiteral("--TM")}, "TM", false},
                    PlainCase{"longer", {QStringLiteral("-TMX")}, "TM", false},
                    PlainCase{"with_value", {QStringLiteral("-TM=1")}, "TM", false},
                    PlainCase{"absent", {}, "TM", false}),
    [](const testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

struct ValueCase {
    const char* name;
    QStringList arguments;
    const char* switchName;
    bool present;
    // Empty both for a switch without a value and for an absent one, so only present tells the two
    // apart.
    const char* value; // UTF-8
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueSwitch : public testing::TestWithParam<ValueCase> {};

// Traced for "xLOGIN_USER:bob": x is skipped as the switch character, LOGIN_USER matches, the
// colon is skipped as the separator, and bob is upper-cased to BOB. For "QUIT" the Q is taken as
// the switch character, which leaves UIT, so QUIT is not found.
TEST_P(ValueSwitch, ValueIsUpperCasedRestAfterSeparator) {
    const ValueCase& c = GetParam();
    const ClientCommandLine commandLine(c.arguments);
    const QString name = QString::fromUtf8(c.switchName);
    EXPECT_EQ(commandLine.SwitchPresent(name), c.present);
    EXPECT_EQ(commandLine.SwitchValue(name), QString::fromUtf8(c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueSwitch,
    testing::Values(
        ValueCase{"date", {QStringLiteral("/DATE_BEGIN=01.03.2010")}, "DATE_BEGIN", true, "01.03.2010"},
        ValueCase{"upper_cased", {QStringLiteral("-login_user=admin")}, "LOGIN_USER", true, "ADMIN"},
        ValueCase{"trimmed", {QStringLiteral("/LOGIN_USER= Ivan ")}, "LOGIN_USER", true, "IVAN"},
        ValueCase{
            "any_switch_char_and_separator", {QStringLiteral("xLOGIN_USER:bob")}, "LOGIN_USER", true, "BOB"},
        ValueCase{"cyrillic", {QStringLiteral("/LOGIN_PASS=пароль")}, "LOGIN_PASS", true, "ПАРОЛЬ"},
        ValueCase{"first_wins",
                  {QStringLiteral("/MAIL_TO=a@b"), QStringLiteral("/MAIL_TO=c@d")},
                  "MAIL_TO",
                  true,
                  "A@B"},
        ValueCase{"bare", {QStringLiteral("/QUIT")}, "QUIT", true, ""},
        ValueCase{"missing", {QStringLiteral("/TM")}, "QUIT", false, ""},
        ValueCase{"no_switch_char", {QStringLiteral("QUIT")}, "QUIT", false, ""},
        // The name only has to begin the argument: the rest after one more character is the value.
        ValueCase{"longer_name", {QStringLiteral("/LOGIN_USERNAME=x")}, "LOGIN_USER", true, "AME=X"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(ValueSwitchAsGiven, KeepsTheCaseOfAPath) {
    const ClientCommandLine commandLine(
        {QStringLiteral("/login_user=x"), QStringLiteral("/Backup= /var/Backups/Ats Nightly.fbk ")});
    // Only the blanks at both ends go: the one inside the file name stays, and so does the case,
    // which matters on file systems that tell upper from lower case.
    EXPECT_EQ(commandLine.SwitchValueAsGiven(QStringLiteral("BACKUP")),
              QStringLiteral("/var/Backups/Ats Nightly.fbk"));
    EXPECT_EQ(commandLine.SwitchValue(QStringLiteral("BACKUP")),
              QStringLiteral("/VAR/BACKUPS/ATS NIGHTLY.FBK"));
    // An absent switch gives an empty string. Qt treats a null and an empty QString as equal here,
    // so this does not tell which of them comes back.
    EXPECT_EQ(commandLine.SwitchValueAsGiven(QStringLiteral("QUIT")), QString());
}

} // namespace
