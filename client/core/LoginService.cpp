/*
 * Checks a user's name and password against the users table and makes that user the data module's
 * current one. The start-up login goes either once through command-line credentials or through a
 * prompt with a limited number of tries, and both routes end in the same check. A user without a
 * stored password is held as pending between the check and the setting of a new password. Each
 * successful route loads the rights, stamps the login time and only then publishes the current
 * user. The later unlock check works from that in-memory user and does not query the database.
 */
#include "client/core/LoginService.h"

#include "client/core/DataModule.h"
#include "shared/auth/PasswordHash.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/Statement.h"

#include <QSettings>

#include <cstdio>

namespace ats::client {

namespace {

constexpr int kLoginAttempts = 3;

QSettings rememberedSettings() {
    return QSettings(QSettings::UserScope, QStringLiteral("AtsRingtally"), QStringLiteral("AtsRingtally"));
}

} // namespace

QString RememberedUser::load() const {
    return rememberedSettings().value(QStringLiteral("Login/LastUserName")).toString();
}

void RememberedUser::save(const QString& name) {
    QSettings settings = rememberedSettings();
    settings.setValue(QStringLiteral("Login/LastUserName"), name);
}

LoginService::LoginService(DataModule& dataModule) : m_dataModule(dataModule) {}

LoginCheck LoginService::checkUser(const QString& name, const QString& password) {
    return checkUserBytes(name, cnst::toCp1251(password));
}

// The result starts as Refused and changes only once a step has succeeded, so an error that ends
// the guarded block early still refuses.
LoginCheck LoginService::checkUserBytes(const QString& name, const std::string& password) {
    // Forgets a user left pending by an earlier check; otherwise a new password could be set for
    // the wrong account.
    m_pending.reset();
    LoginCheck result = LoginCheck::Refused;
    const std::string upperName = cnst::toCp1251(name.toUpper());
    // Code page 1251 uses one byte per character, so the byte count is also the character count.
    if (upperName.size() > cnst::kUserNameWidth)
        return result; // no user has such a name; asking the database would only fail on its width
    m_dataModule.guarded([&] {
        db::Statement query(m_dataModule.trRead(),
                            "select id_user, C(name) as name, C(pass) as pass, group_user, date_begin_work, "
                            "date_last_login, supervisor from users where UPPER(name) = ?");
        query.bind(upperName);
        // The comparison ignores case, so names such as "Admin" and "ADMIN" can both match; rows
        // are tried in turn until one accepts the password.
        for (const db::Row& row : query.open().fetchAll()) {
            const std::string stored = row.asString("pass");
            // A NULL group counts as ordinary staff.
            Found found{row.asInt("id_user"),
                        static_cast<int>(row.optInt64("group_user").value_or(GroupStaff))};
            if (stored.empty()) {
                // A user created without a password (the first administrator of a new database):
                // the empty password lets in only as far as setting a real one.
                if (password.empty()) {
                    // Nobody is logged in yet: the id, group and typed name wait here for
                    // completeWithNewPassword.
                    m_pending = found;
                    m_pendingName = name;
                    result = LoginCheck::PasswordRequired;
                    return;
                }
                continue;
            }
            bool needsUpgrade = false;
            if (!auth::verifyPassword(stored, password, needsUpgrade))
                continue;
            // The typed password is at hand only now, so this is the moment to replace the stored
            // form. The change is committed on its own, before the login is completed.
            if (needsUpgrade) {
                db::TransactionGuard guard(m_dataModule.trUpdate());
                db::Statement upgrade(m_dataModule.trUpdate(), "update users set pass=? where id_user=?");
                upgrade.bind(auth::hashPassword(password), found.userId);
                upgrade.execute();
                guard.commit();
            }
            completeLogin(found, name, password);
            result = LoginCheck::Allowed;
            return;
        }
    });
    return result;
}

// Works only directly after a check that answered PasswordRequired; without a pending user it
// returns false and leaves the database alone.
bool LoginService::completeWithNewPassword(const QString& newPassword) {
    if (!m_pending || newPassword.isEmpty())
        return false;
    const Found found = *m_pending;
    const std::string password = cnst::toCp1251(newPassword);
    const bool done = m_dataModule.guarded([&] {
        db::TransactionGuard guard(m_dataModule.trUpdate());
        db::Statement update(m_dataModule.trUpdate(), "update users set pass=? where id_user=?");
        update.bind(auth::hashPassword(password), found.userId);
        update.execute();
        // Committed before completeLogin, which puts its own guard on the same update transaction.
        guard.commit();
        completeLogin(found, m_pendingName, password);
    });
    // On failure the pending user is kept, so the caller can try again with another password.
    if (done)
        m_pending.reset();
    return done;
}

// Rights are loaded and the login stamped before setCurrentUser, so an error in either step leaves
// the current user as it was.
void LoginService::completeLogin(const Found& found, const QString& name, const std::string& password) {
    CurrentUser user;
    user.userId = found.userId;
    // The name as typed, not as stored: whoever logs in as "admin" must unlock with "admin" even
    // if the table holds "ADMIN".
    user.userName = name;
    // Hashed afresh from the typed password, so unlocking depends on this session's password and
    // not on later changes in the table.
    user.passwordHash = auth::hashPassword(password);
    user.group = found.group;
    user.rights = loadRights(found.userId);

    db::TransactionGuard guard(m_dataModule.trUpdate());
    db::Statement stamp(m_dataModule.trUpdate(),
                        "update users set date_last_login=current_timestamp where id_user=?");
    stamp.bind(found.userId);
    stamp.execute();
    guard.commit();

    m_dataModule.setCurrentUser(std::move(user));
}

// Starts from default rights and applies the rows one after another; a user without matching rows
// keeps the defaults.
UserRights LoginService::loadRights(int userId) {
    db::Statement query(m_dataModule.trRead(),
                        "SELECT Id_Security,Description,Key_str,Parametr,Kind,Key_num "
                        "FROM Security WHERE Id_User=? and Kind>0 order by Description");
    query.bind(userId);
    UserRights rights;
    for (const db::Row& row : query.open().fetchAll())
        rights.apply(row.optInt64("Kind"), row.optInt64("Key_num"), row.optString("Parametr"));
    return rights;
}

bool LoginService::unlockCheck(const QString& name, const QString& password) const {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    if (!user || name != user->userName)
        return false;
    bool needsUpgrade = false;
    // The hash form is required first because verifyPassword also accepts plain stored passwords.
    // needsUpgrade is ignored, as this hash lives only in memory.
    return auth::isPasswordHash(user->passwordHash) &&
           auth::verifyPassword(user->passwordHash, cnst::toCp1251(password), needsUpgrade);
}

// Returns false when the prompt is cancelled, the attempts run out or the application is ending.
bool runLogin(DataModule& dataModule, LoginPrompt& prompt, RememberedUser& remembered) {
    LoginService login(dataModule);
    const ClientCommandLine& commandLine = dataModule.commandLine();
    const std::string& autoLoginPass = dataModule.settings().AutoLogin_Pass;

    // LOGIN_USER without any password falls through to the dialog. With one, a refusal is final:
    // no dialog follows, and the remembered name is not changed.
    if (commandLine.SwitchPresent(switches::LOGIN_USER) &&
        (commandLine.SwitchPresent(switches::LOGIN_PASS) || !autoLoginPass.empty())) {
        const QString name = commandLine.SwitchValue(switches::LOGIN_USER);
        // A password from the command line wins over the stored one; it is converted here because
        // the stored one is already in bytes.
        const std::string password = commandLine.SwitchPresent(switches::LOGIN_PASS)
                                         ? cnst::toCp1251(commandLine.SwitchValue(switches::LOGIN_PASS))
                                         : autoLoginPass;
        const LoginCheck check = login.checkUserBytes(name, password);
        if (check == LoginCheck::PasswordRequired)
            std::fputs("AtsRingtally: the user has no password yet; log in interactively once to set one\n",
                       stderr);
        return check == LoginCheck::Allowed;
    }

    QString lastName = remembered.load();
    for (int attempt = 1; attempt <= kLoginAttempts && !dataModule.isEnding(); ++attempt) {
        const std::optional<Credentials> credentials = prompt.askCredentials(lastName, attempt);
        if (!credentials)
            return false;
        // The next prompt offers the name just typed, even if it was refused.
        lastName = credentials->name;
        LoginCheck check = login.checkUser(credentials->name, credentials->password);
        if (check == LoginCheck::PasswordRequired) {
            dataModule.showMessage(errors::MessageKind::Information,
                                   dataModule.message(msg::RSSetPasswordRequired).arg(credentials->name));
            // Declining to set a password, or entering an empty one, counts as a refused attempt
            // and the loop goes on.
            if (const std::optional<QString> newPassword = prompt.askNewPassword(credentials->name))
                check =
                    login.completeWithNewPassword(*newPassword) ? LoginCheck::Allowed : LoginCheck::Refused;
            else
                check = LoginCheck::Refused;
        }
        if (check == LoginCheck::Allowed) {
            remembered.save(credentials->name);
            return true;
        }
    }
    return false;
}

} // namespace ats::client
