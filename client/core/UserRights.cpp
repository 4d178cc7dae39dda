/*
 * Turns security rows into bits of the rights mask; bits are only added, so the order of the rows
 * does not matter.
 */
#include "client/core/UserRights.h"

namespace ats::client {

void UserRights::apply(std::optional<std::int64_t> kind, std::optional<std::int64_t> keyNum,
                       const std::optional<std::string>& parametr) {
    if (kind != kRightsKind || !keyNum || *keyNum < 1 || *keyNum > kRightCount)
        return;
    if (parametr != "01")
        return;
    m_mask = static_cast<std::uint16_t>(m_mask | (1U << (*keyNum - 1)));
}

} // namespace ats::client
