#pragma once

#include "client/core/ClientUi.h"
#include "client/core/UserRights.h"

#include <QString>

#include <optional>
#include <string>

namespace ats::client {

class DataModule;

// Where the login dialog remembers the last user name: the user's own settings (QSettings, user
// scope, "AtsRingtally").
class RememberedUser final {
public:
    QString load() const;
    void save(const QString& name);
};

enum class LoginCheck {
    Refused,
    Allowed,
    // The name matched a user who has no password yet and the password typed was empty: the
    // login completes only once a password is set (completeWithNewPassword).
    PasswordRequired,
};

// Check user and the unlock check, over the users table of the data module's database.
class LoginService final {
public:
    explicit LoginService(DataModule& dataModule);

    // Finds the user by name (case-insensitive) and verifies the password (case-sensitive) against
    // the stored salted hash, or against a plain password left by an older schema, which is then
    // replaced by its hash. On Allowed the data module's CurrentUser is filled, the rights are
    // loaded and the login is stamped. A database error is translated and refuses.
    LoginCheck checkUser(const QString& name, const QString& password);
    // The same with the password as stored bytes (code page 1251), e.g. AutoLogin_Pass.
    LoginCheck checkUserBytes(const QString& name, const std::string& password);
    // Sets the first password of the user that checkUser answered PasswordRequired for, and
    // completes that login. False when the password is empty or the database refused.
    bool completeWithNewPassword(const QString& newPassword);

    // The unlock check: name and password exactly (case-sensitively) those used at login.
    bool unlockCheck(const QString& name, const QString& password) const;

private:
    struct Found {
        int userId = 0;
        int group = GroupStaff;
    };
    void completeLogin(const Found& found, const QString& name, const std::string& password);
    UserRights loadRights(int userId);

    DataModule& m_dataModule;
    std::optional<Found> m_pending; // a user without a password, awaiting one
    QString m_pendingName;
};

// The login of the start-up. With LOGIN_USER and either LOGIN_PASS or a stored AutoLogin_Pass the
// user is checked once without any dialog; otherwise the dialog gives at most 3 attempts and
// remembers the last user name. Returns whether the user is logged in.
bool runLogin(DataModule& dataModule, LoginPrompt& prompt, RememberedUser& remembered);

} // namespace ats::client
