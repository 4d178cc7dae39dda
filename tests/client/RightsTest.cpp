/*
 * Checks how a user's rights become a bit mask, and how the menu, the log popup and the window
 * caption follow from group, mask and exchange type. Each mask case starts from an empty
 * UserRights and applies its security rows one after another, so bits add up from row to row. The
 * remaining tests hand ready masks and plain values to the rule functions and look at the returned
 * state, with no window or database opened.
 */
#include "client/core/MainWindowRules.h"
#include "client/core/UserRights.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ats::client::CurrentUser;
using ats::client::UserRights;

// Each column is optional because it may be NULL. A row sets bit keyNum - 1 only with kind 2,
// keyNum from 1 to 9 and the exact text "01"; a one-character "1" grants nothing.
struct SecurityRow {
    std::optional<std::int64_t> kind;
    std::optional<std::int64_t> keyNum;
    std::optional<std::string> parametr;
};

struct MaskCase {
    const char* name;
    std::vector<SecurityRow> rows;
    std::uint16_t mask;
};

// GoogleTest finds this through argument-dependent lookup and prints the case name instead of the
// bytes of the struct.
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

class RightsMask : public testing::TestWithParam<MaskCase> {};

TEST_P(RightsMask, BuiltFromSecurityRows) {
    UserRights rights;
    for (const SecurityRow& row : GetParam().rows)
        rights.apply(row.kind, row.keyNum, row.parametr);
    EXPECT_EQ(rights.mask(), GetParam().mask);
}

// In "mixed" right 5 gives 16 and right 9 gives 256, while 7 is not granted and 8 has another
// kind, so the mask is 272. The names become parts of test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsMask,
    testing::Values(
        MaskCase{"none", {}, 0}, MaskCase{"first", {{2, 1, "01"}}, 0b1},
        MaskCase{"ninth", {{2, 9, "01"}}, 0b1'0000'0000},
        MaskCase{"all",
                 {{2, 1, "01"},
                  {2, 2, "01"},
                  {2, 3, "01"},
                  {2, 4, "01"},
                  {2, 5, "01"},
                  {2, 6, "01"},
                  {2, 7, "01"},
                  {2, 8, "01"},
                  {2, 9, "01"}},
                 0b1'1111'1111},
        MaskCase{"not_granted", {{2, 3, "00"}}, 0}, MaskCase{"parametr_one_char", {{2, 3, "1"}}, 0},
        MaskCase{"parametr_null", {{2, 3, std::nullopt}}, 0}, MaskCase{"key_num_10", {{2, 10, "01"}}, 0},
        MaskCase{"key_num_0", {{2, 0, "01"}}, 0}, MaskCase{"key_num_null", {{2, std::nullopt, "01"}}, 0},
        MaskCase{"other_kind", {{1, 2, "01"}}, 0}, MaskCase{"kind_null", {{std::nullopt, 2, "01"}}, 0},
        MaskCase{"mixed", {{2, 5, "01"}, {2, 7, "00"}, {3, 8, "01"}, {2, 9, "01"}}, 0b1'0001'0000}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(MainMenuState, FollowsGroupAndRights) {
    // Group 0 alone opens the access settings and maintenance; it does not bring the entries that
    // depend on rights.
    CurrentUser administrator;
    administrator.group = 0;
    const auto adminState = ats::client::mainMenuState(administrator);
    EXPECT_TRUE(adminState.accessSettingsVisible);
    EXPECT_TRUE(adminState.maintenanceEnabled);
    EXPECT_FALSE(adminState.editReportsVisible);
    EXPECT_FALSE(adminState.deleteRecordVisible);
    EXPECT_FALSE(adminState.accountCodeColumn);

    CurrentUser staff;
    staff.group = 2;
    staff.rights = UserRights(0b1'0101'0000); // rights 5, 7 and 9
    const auto staffState = ats::client::mainMenuState(staff);
    EXPECT_FALSE(staffState.accessSettingsVisible);
    EXPECT_FALSE(staffState.maintenanceEnabled);
    EXPECT_TRUE(staffState.editReportsVisible);
    EXPECT_TRUE(staffState.deleteRecordVisible);
    EXPECT_TRUE(staffState.accountCodeColumn);
}

TEST(LogPopupState, NeedsRowsRightsAndAccountCode) {
    const UserRights all(0x1FF);
    const auto empty = ats::client::logPopupState(all, true, false);
    EXPECT_FALSE(empty.editCO || empty.editEXT || empty.editTariffPlan || empty.editAccountCode ||
                 empty.deleteRecord);

    const auto full = ats::client::logPopupState(all, false, false);
    EXPECT_TRUE(full.editCO && full.editEXT && full.editTariffPlan && full.editAccountCode &&
                full.deleteRecord);
    // The last flag takes account code editing away even from a full mask.
    EXPECT_FALSE(ats::client::logPopupState(all, false, true).editAccountCode);

    const auto some = ats::client::logPopupState(UserRights(0b1010), false, false); // rights 2 and 4
    EXPECT_FALSE(some.editCO);
    EXPECT_TRUE(some.editEXT);
    EXPECT_TRUE(some.editTariffPlan);
    EXPECT_FALSE(some.editAccountCode);
    EXPECT_FALSE(some.deleteRecord);
}

TEST(MainCaption, NamesExchangeAndInstallation) {
    using ats::client::mainCaption;
    EXPECT_EQ(mainCaption(22, QString()), QStringLiteral("ATS Ringtally [Samsung SKP-56/120HX]"));
    EXPECT_EQ(mainCaption(49, QStringLiteral("Офис")),
              QStringLiteral("ATS Ringtally [Siemens Hicom 120 (variant 1) - Офис]"));
    // Without a known exchange type the installation name is dropped too, and an unlisted number
    // such as 68 counts as unknown.
    EXPECT_EQ(mainCaption(std::nullopt, QStringLiteral("Офис")), QStringLiteral("ATS Ringtally"));
    EXPECT_EQ(mainCaption(68, QString()), QStringLiteral("ATS Ringtally"));
}

} // namespace
