/*
 * Checks that boxText turns \n\r, \r\n, a lone \r and a lone \n into one \n each.
 */
#include "shared/widgets/BoxText.h"

#include <gtest/gtest.h>

namespace {

TEST(BoxText, EveryWrittenLineBreakBecomesOneLineFeed) {
    // Only two different characters pair up: \n\r\n\r is two breaks, and \n\n stays two.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Error!\n\rThe record may be in use.", "Error!\nThe record may be in use."},
        {"ATTENTION! Error:\n\r\n\rdetails", "ATTENTION! Error:\n\ndetails"},
        {"a\r\nb", "a\nb"},
        {"a\rb\nc", "a\nb\nc"},
        {"a\n\nb", "a\n\nb"},
        {"end\n\r", "end\n"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ats::widgets::boxText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

} // namespace
