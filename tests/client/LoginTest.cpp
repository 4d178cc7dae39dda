/*
 * Checks how a login is decided, what it leaves in the data module and the database, and how often
 * the user is asked. Users are added first; then a test either calls LoginService directly or lets
 * runLogin work through answers queued in prompt.logins. Afterwards the recorded attempts, message
 * boxes, remembered name and current user show which path was taken. The current user lives in the
 * data module and not in the service, so a service created later works with the same login.
 */
#include "client/core/LoginService.h"
#include "shared/auth/PasswordHash.h"
#include "tests/client/ClientTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ats;
using client::Credentials;
using client::LoginCheck;
using client::LoginService;

class LoginTest : public testing::Test, public test::ClientFixture {
protected:
    // Reads the column from the database at each call, so a test can compare the value before and
    // after a login.
    std::string storedPass(int userId) {
        return database().row("select C(pass) from users where id_user = ?", userId).asString(0);
    }
};

// Each refusal has one cause: the case of the password, its missing last character, or an unknown
// name. The answer is the same for the three, and none of them sets a current user.
TEST_F(LoginTest, NameIsCaseInsensitivePasswordCaseSensitive) {
    const int id = addUser("Ivan", auth::hashPassword("Secret1"), 2);
    LoginService login(connected());

    EXPECT_EQ(login.checkUser(QStringLiteral("IVAN"), QStringLiteral("secret1")), LoginCheck::Refused);
    EXPECT_EQ(login.checkUser(QStringLiteral("Ivan"), QStringLiteral("Secret")), LoginCheck::Refused);
    EXPECT_EQ(login.checkUser(QStringLiteral("Petr"), QStringLiteral("Secret1")), LoginCheck::Refused);
    EXPECT_FALSE(dataModule().currentUser().has_value());

    EXPECT_EQ(login.checkUser(QStringLiteral("ivan"), QStringLiteral("Secret1")), LoginCheck::Allowed);
    ASSERT_TRUE(dataModule().currentUser().has_value());
    EXPECT_EQ(dataModule().currentUser()->userId, id);
    EXPECT_EQ(dataModule().currentUser()->userName, QStringLiteral("ivan")); // as typed
    EXPECT_EQ(dataModule().currentUser()->group, 2);
    EXPECT_TRUE(ui.boxes.empty());
}

// Names of 12 and 40 characters must end as a plain refusal and not as a database error. The valid
// login at the end shows that the same service and connection still work afterwards.
TEST_F(LoginTest, ANameLongerThanAnyUserNameIsARefusedLogin) {
    addUser("Ivan", auth::hashPassword("Secret1"), 2);
    LoginService login(connected());
    EXPECT_EQ(login.checkUser(QStringLiteral("Ivanovskiy-1"), QStringLiteral("Secret1")),
              LoginCheck::Refused);
    EXPECT_EQ(login.checkUser(QString(40, QLatin1Char('x')), QString()), LoginCheck::Refused);
    EXPECT_TRUE(ui.boxes.empty()) << "no database error reaches the user";
    EXPECT_EQ(login.checkUser(QStringLiteral("ivan"), QStringLiteral("Secret1")), LoginCheck::Allowed);
}

// One successful login sets the date in the user's row and adds exactly one history row.
TEST_F(LoginTest, LoginIsStamped) {
    const int id = addUser("clerk", auth::hashPassword("pw"), 2);
    LoginService login(connected());
    ASSERT_EQ(login.checkUser(QStringLiteral("clerk"), QStringLiteral("pw")), LoginCheck::Allowed);
    EXPECT_FALSE(database().row("select date_last_login from users where id_user = ?", id).isNull(0));
    EXPECT_EQ(database().count("select count(*) from user_history where id_user = ?", id), 1);
}

// A password stored as plain text is still compared by case. A refused attempt must leave it
// untouched, and the first successful one replaces it with a hash; otherwise a wrong guess could
// change what is stored.
TEST_F(LoginTest, PlainPasswordOfOlderSchemaIsReplacedByHash) {
    const int id = addUser("old", std::string("Abc12"), 1);
    LoginService login(connected());

    EXPECT_EQ(login.checkUser(QStringLiteral("old"), QStringLiteral("abc12")), LoginCheck::Refused);
    EXPECT_EQ(storedPass(id), "Abc12");

    ASSERT_EQ(login.checkUser(QStringLiteral("old"), QStringLiteral("Abc12")), LoginCheck::Allowed);
    const std::string after = storedPass(id);
    EXPECT_TRUE(auth::isPasswordHash(after)) << after;
    // Having the form of a hash isn't enough: the plain password must not appear anywhere inside
    // the stored value.
    EXPECT_EQ(after.find("Abc12"), std::string::npos);

    EXPECT_EQ(login.checkUser(QStringLiteral("OLD"), QStringLiteral("Abc12")), LoginCheck::Allowed);
    EXPECT_EQ(storedPass(id), after); // verified against the hash, not hashed again
}

// Right number n sets bit n-1 of the mask: 1 gives bit 0 and 5 gives bit 4, so 1 + 16 = 0b1'0001.
// The other rows must add nothing: 7 has the value "00", 3 has "1" instead of "01", 10 is not
// taken although it has "01", and 4 was added with 1 instead of 2 as the second argument.
TEST_F(LoginTest, RightsAreLoadedFromSecurityRows) {
    const int id = addUser("staff", auth::hashPassword("pw"), 2);
    addRight(id, 2, 1, "01");
    addRight(id, 2, 5, "01");
    addRight(id, 2, 7, "00");
    addRight(id, 2, 10, "01");
    addRight(id, 2, 3, "1");
    addRight(id, 1, 4, "01");
    LoginService login(connected());
    ASSERT_EQ(login.checkUser(QStringLiteral("staff"), QStringLiteral("pw")), LoginCheck::Allowed);
    EXPECT_EQ(dataModule().currentUser()->rights.mask(), 0b1'0001);
}

// Missing rights don't prevent the login; they only leave the mask at zero.
TEST_F(LoginTest, UserWithoutRightsRowsHasEmptyMask) {
    addUser("bare", auth::hashPassword("pw"), 2);
    LoginService login(connected());
    ASSERT_EQ(login.checkUser(QStringLiteral("bare"), QStringLiteral("pw")), LoginCheck::Allowed);
    EXPECT_EQ(dataModule().currentUser()->rights.mask(), 0);
}

// The administrator is already in the database, with no password yet. An empty password then gives
// PasswordRequired instead of Allowed, and there is no current user until completeWithNewPassword
// has stored a non-empty one. The order matters: the new password completes the login that
// checkUser began just before.
TEST_F(LoginTest, FirstAdministratorMustSetPassword) {
    LoginService login(connected());
    EXPECT_EQ(login.checkUser(QStringLiteral("admin"), QStringLiteral("anything")), LoginCheck::Refused);
    ASSERT_EQ(login.checkUser(QStringLiteral("Admin"), QString()), LoginCheck::PasswordRequired);
    EXPECT_FALSE(dataModule().currentUser().has_value());
    EXPECT_FALSE(login.completeWithNewPassword(QString()));

    ASSERT_TRUE(login.completeWithNewPassword(QStringLiteral("N3w-Pass")));
    ASSERT_TRUE(dataModule().currentUser().has_value());
    EXPECT_EQ(dataModule().currentUser()->group, 0);
    EXPECT_EQ(dataModule().currentUser()->rights.mask(), 0x1FF); // the schema grants administrators all
    const std::string stored =
        database().row("select C(pass) from users where upper(name) = 'ADMIN'").asString(0);
    EXPECT_TRUE(auth::isPasswordHash(stored));

    // The empty password opened the way only while none was stored; from now on it is refused like
    // a wrong one.
    EXPECT_EQ(login.checkUser(QStringLiteral("admin"), QString()), LoginCheck::Refused);
    EXPECT_EQ(login.checkUser(QStringLiteral("admin"), QStringLiteral("N3w-Pass")), LoginCheck::Allowed);
}

// Four wrong answers are queued although three attempts are expected. A loop that went on too long
// would find the fourth and record it, so the list of attempts proves the limit.
TEST_F(LoginTest, DialogGivesThreeAttempts) {
    addUser("ivan", auth::hashPassword("right"), 2);
    for (int i = 0; i < 4; ++i)
        prompt.logins.push_back(Credentials{QStringLiteral("ivan"), QStringLiteral("wrong")});
    EXPECT_FALSE(client::runLogin(connected(), prompt, remembered));
    EXPECT_EQ(prompt.attempts, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(dataModule().currentUser().has_value());
}

// The first dialog is offered the saved name, the second the name just typed, even though that
// login was refused. After the success the name is saved as typed, "Ivan", not as stored, "ivan".
TEST_F(LoginTest, DialogRemembersLastUserName) {
    addUser("ivan", auth::hashPassword("right"), 2);
    remembered.save(QStringLiteral("someone"));
    prompt.logins.push_back(Credentials{QStringLiteral("ivan"), QStringLiteral("wrong")});
    prompt.logins.push_back(Credentials{QStringLiteral("Ivan"), QStringLiteral("right")});
    EXPECT_TRUE(client::runLogin(connected(), prompt, remembered));
    EXPECT_EQ(prompt.lastNames, (std::vector<QString>{QStringLiteral("someone"), QStringLiteral("ivan")}));
    EXPECT_EQ(remembered.load(), QStringLiteral("Ivan"));
}

// An empty optional in the queue stands for a cancelled dialog. It must end the login and not
// count as a wrong attempt that leads to the next one.
TEST_F(LoginTest, CancelEndsAtOnce) {
    prompt.logins.push_back(std::nullopt);
    EXPECT_FALSE(client::runLogin(connected(), prompt, remembered));
    EXPECT_EQ(prompt.attempts.size(), 1U);
}

// The new password is asked for under the name as typed, and the one message box of this path
// names the same user.
TEST_F(LoginTest, FirstAdministratorLoginAsksForPassword) {
    prompt.logins.push_back(Credentials{QStringLiteral("admin"), QString()});
    prompt.newPassword = QStringLiteral("Adm1n!");
    EXPECT_TRUE(client::runLogin(connected(), prompt, remembered));
    EXPECT_EQ(prompt.newPasswordAskedFor, (std::vector<QString>{QStringLiteral("admin")}));
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("admin")));
}

// Declining the new password uses up an attempt but writes nothing. The column stays NULL, so a
// later login can still be the first one and set the password.
TEST_F(LoginTest, FirstAdministratorDecliningPasswordIsRefused) {
    prompt.logins.push_back(Credentials{QStringLiteral("admin"), QString()});
    prompt.newPassword = std::nullopt;
    EXPECT_FALSE(client::runLogin(connected(), prompt, remembered));
    EXPECT_EQ(prompt.attempts.size(), 2U); // the next attempt was offered and cancelled
    EXPECT_TRUE(database().row("select pass from users where upper(name) = 'ADMIN'").isNull(0));
}

// One start of the program: the command line, the password from the ini file if there is one, and
// the expected outcome. The result of runLogin and the appearance of the dialog are stated
// separately, because a refusal can come with or without the dialog.
struct UnattendedCase {
    const char* name;
    QStringList arguments;
    const char* autoLoginPass; // nullptr: none in the ini
    bool allowed;
    bool dialogShown;
};

// GoogleTest finds this function by the type of its argument and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const UnattendedCase& c, std::ostream* os) {
    *os << c.name;
}

class UnattendedLogin : public LoginTest, public testing::WithParamInterface<UnattendedCase> {};

// The ini entry is written before the module gets its arguments, so it is in place when the login
// runs. No answers are queued in the prompt: where the dialog does appear it is cancelled, and so
// user_alone_shows_dialog expects a refusal together with a dialog.
TEST_P(UnattendedLogin, ChecksOnceWithoutDialog) {
    addUser("Ivan", auth::hashPassword("SECRET"), 2);
    addUser("Olga", auth::hashPassword("Mixed Case"), 2);
    const UnattendedCase& c = GetParam();
    if (c.autoLoginPass != nullptr)
        writeIni("AutoLogin", "AutoLogin_Pass", c.autoLoginPass);
    EXPECT_EQ(client::runLogin(connected(c.arguments), prompt, remembered), c.allowed);
    EXPECT_EQ(!prompt.attempts.empty(), c.dialogShown);
    EXPECT_TRUE(ui.boxes.empty());
}

// The command line turns "secret" into "SECRET", which matches Ivan's password. Olga's "Mixed
// Case" can't match from there, but the ini value is taken as written and does. An administrator
// without a password is refused here, since there is nobody to ask for a new one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedLogin,
    testing::Values(
        UnattendedCase{"user_and_pass",
                       {QStringLiteral("/LOGIN_USER=ivan"), QStringLiteral("/LOGIN_PASS=secret")},
                       nullptr,
                       true,
                       false},
        UnattendedCase{"wrong_pass",
                       {QStringLiteral("/LOGIN_USER=ivan"), QStringLiteral("/LOGIN_PASS=other")},
                       nullptr,
                       false,
                       false},
        // The command line upper-cases: a password with lower-case letters never matches from there.
        UnattendedCase{"pass_upper_cased",
                       {QStringLiteral("/LOGIN_USER=olga"), QStringLiteral("/LOGIN_PASS=Mixed Case")},
                       nullptr,
                       false,
                       false},
        UnattendedCase{
            "auto_login_pass_as_stored", {QStringLiteral("/LOGIN_USER=olga")}, "Mixed Case", true, false},
        UnattendedCase{
            "auto_login_pass_wrong", {QStringLiteral("/LOGIN_USER=olga")}, "mixed case", false, false},
        UnattendedCase{"user_alone_shows_dialog", {QStringLiteral("/LOGIN_USER=ivan")}, nullptr, false, true},
        UnattendedCase{"admin_without_password",
                       {QStringLiteral("/LOGIN_USER=admin"), QStringLiteral("/LOGIN_PASS")},
                       nullptr,
                       false,
                       false}),
    [](const testing::TestParamInfo<UnattendedCase>& info) { return std::string(info.param.name); });

// Unlocking is stricter than the login: the name has to match the current user's name by case too.
// The command line made that name "IVAN", so "ivan" is refused, although checkUser would accept it
// for the same user.
TEST_F(LoginTest, UnlockNeedsNameAndPasswordOfLogin) {
    addUser("Ivan", auth::hashPassword("SECRET"), 2);
    client::DataModule& module =
        connected({QStringLiteral("/LOGIN_USER=ivan"), QStringLiteral("/LOGIN_PASS=secret")});
    ASSERT_TRUE(client::runLogin(module, prompt, remembered));
    // This service took no part in the login above. unlockCheck therefore has to find the
    // logged-in user through the module.
    LoginService login(module);
    EXPECT_EQ(module.currentUser()->userName, QStringLiteral("IVAN"));
    EXPECT_TRUE(login.unlockCheck(QStringLiteral("IVAN"), QStringLiteral("SECRET")));
    EXPECT_FALSE(login.unlockCheck(QStringLiteral("ivan"), QStringLiteral("SECRET")));
    EXPECT_FALSE(login.unlockCheck(QStringLiteral("IVAN"), QStringLiteral("secret")));
    EXPECT_FALSE(login.unlockCheck(QStringLiteral("IVAN"), QString()));
}

} // namespace
