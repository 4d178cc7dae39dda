#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ats::client {

// The nine yes/no rights of a user as a mask: right n (Key_num n of a SECURITY row) is bit n - 1.
class UserRights final {
public:
    enum Right : int {
        EditCO = 0,         // settings page "CO линии", popup "CO-линии в справочнике"
        EditEXT = 1,        // page "EXT линии", popup "EXT-линии в справочнике"
        EditTariff = 2,     // page "Тариф"
        EditTariffPlan = 3, // page "Тарифный план", popup "Тарифного плана"
        EditAccountCode = 4, // page "Коды доступа", popup "Кода доступа", the account-code column
        EditAddSettings = 5, // page "Дополнительные настройки"
        DesignReports = 6,   // "Редактировать отчёты" at the foot of both report menus
        EditEvents = 7,      // editing of the watched-numbers list
        DeleteLogRecord = 8, // popup "Удалить текущую запись из базы..."
    };
    static constexpr int kRightCount = 9;
    static constexpr int kRightsKind = 2; // SECURITY.KIND of the rights rows

    UserRights() = default;
    explicit UserRights(std::uint16_t mask) : m_mask(mask & kAllBits) {}

    bool has(Right right) const noexcept { return (m_mask >> right) & 1U; }
    std::uint16_t mask() const noexcept { return m_mask; }

    // Applies one SECURITY row: a row of kind 2 with Key_num 1..9 and Parametr exactly "01" grants
    // bit Key_num - 1; every other row grants nothing.
    void apply(std::optional<std::int64_t> kind, std::optional<std::int64_t> keyNum,
               const std::optional<std::string>& parametr);

    friend bool operator==(const UserRights&, const UserRights&) = default;

private:
    static constexpr std::uint16_t kAllBits = (1U << kRightCount) - 1;
    std::uint16_t m_mask = 0;
};

// The user groups of USERS.GROUP_USER.
enum UserGroup : int { GroupAdministrators = 0, GroupManagers = 1, GroupStaff = 2 };

// The logged-in user, filled by a successful login and kept for the whole run.
struct CurrentUser {
    int userId = 0;
    QString userName; // exactly as typed (or as given on the command line)
    // The password used at login is not kept in the clear: the unlock check verifies against this
    // salted hash of it.
    std::string passwordHash;
    int group = GroupStaff;
    UserRights rights;

    bool isAdministrator() const noexcept { return group == GroupAdministrators; }
};

} // namespace ats::client
