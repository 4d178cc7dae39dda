/*
 * Checks a login against the users table. The lookup uses the read transaction; the write
 * transaction comes in only when a verified password has to be stored again as a new hash. An
 * unknown name, a user without the logger right and a wrong password all give the same false.
 */
#include "collector/service/CollectorLogin.h"

#include "shared/auth/PasswordHash.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

namespace ats::collector {

CollectorLogin::CollectorLogin(db::Transaction& read, db::Transaction& write)
    : m_read(read), m_write(write) {}

bool CollectorLogin::check(const std::string& userName, const std::string& password) {
    // size() counts bytes, which equals characters in code page 1251.
    if (userName.size() > cnst::kUserNameWidth)
        return false; // no user has such a name; asking the database would only fail on its width
    db::Statement query(m_read,
                        "select id_user, C(name) as name, C(pass) as pass, group_user, date_begin_work, "
                        "date_last_login, supervisor from users where UPPER(name) = UPPER(?) and "
                        "open_logger=1");
    query.bind(userName);
    db::ResultSet rows = query.open();
    // Only the first matching row is tried, so names differing just in case would not each get a
    // turn.
    if (!rows.next())
        return false;
    const db::Row user = rows.row();
    rows.close();

    bool needsUpgrade = false;
    if (!auth::verifyPassword(user.asString("PASS"), password, needsUpgrade))
        return false;
    // Reached only after the password verified, since the new hash is made from what was typed;
    // storing it earlier would let a wrong entry replace the password.
    if (needsUpgrade) {
        db::TransactionGuard guard(m_write);
        db::Statement(m_write, "update users set pass = ? where id_user = ?")
            .bind(auth::hashPassword(password), user.asInt("ID_USER"))
            .execute();
        guard.commit();
    }
    return true;
}

} // namespace ats::collector
