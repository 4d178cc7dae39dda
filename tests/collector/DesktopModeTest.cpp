/*
 * Checks when a desktop counts as available, with a map standing in for the process environment.
 */
#include "collector/windows/DesktopMode.h"

#include <gtest/gtest.h>

#include <map>

namespace ats::collector {
namespace {

bool availableWith(const std::map<std::string, std::string>& variables) {
    // An absent name reads as an empty string, so a variable that is unset and one set to nothing
    // give the same answer.
    return desktopAvailable([&variables](const char* name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
    });
}

TEST(DesktopModeTest, NeedsADisplayOrAnExplicitPlatform) {
    EXPECT_FALSE(availableWith({}));
    EXPECT_FALSE(availableWith({{"DISPLAY", ""}, {"HOME", "/root"}}));
    EXPECT_TRUE(availableWith({{"DISPLAY", ":0"}}));
    EXPECT_TRUE(availableWith({{"WAYLAND_DISPLAY", "wayland-0"}}));
    EXPECT_TRUE(availableWith({{"QT_QPA_PLATFORM", "offscreen"}}));
}

} // namespace
} // namespace ats::collector
