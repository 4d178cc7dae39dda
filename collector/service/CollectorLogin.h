#pragma once

#include <string>

namespace ats::db {
class Transaction;
}

namespace ats::collector {

// Whether a person may open or close the collector or close its link: a user with OPEN_LOGGER = 1
// whose password verifies. A plain password left by an older schema is replaced by its hash on
// the first successful login.
class CollectorLogin final {
public:
    CollectorLogin(db::Transaction& read, db::Transaction& write);

    // Name compared without case (text in code page 1251), password exactly.
    bool check(const std::string& userName, const std::string& password);

private:
    db::Transaction& m_read;
    db::Transaction& m_write;
};

} // namespace ats::collector
