// The tray icon's tooltip: repeats ignored, texts longer than the icon holds refused.
#include "monitor/tray_tooltip.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor {
namespace {

TEST(TrayTooltipTest, TakesNewTextsAndIgnoresRepeats) {
    TrayTooltip tooltip;
    EXPECT_FALSE(tooltip.set(""));  // empty at first, as the icon starts
    EXPECT_TRUE(tooltip.set("B 85%"));
    EXPECT_FALSE(tooltip.set("B 85%"));
    EXPECT_TRUE(tooltip.set("A100%"));
    EXPECT_EQ(tooltip.text(), "A100%");
}

TEST(TrayTooltipTest, RefusesTextsOf64UnitsOrMoreAndKeepsThePreviousOne) {
    TrayTooltip tooltip;
    tooltip.set("????");
    const std::string kana = "ﾄ";   // three UTF-8 bytes, one UTF-16 unit
    const std::string emoji = "🔋";  // four UTF-8 bytes, two UTF-16 units
    struct Case {
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {std::string(63, 'x'), true},
        {std::string(64, 'x'), false},
        {[&] {
             std::string s;
             for (int i = 0; i < 63; ++i) {
                 s += kana;
             }
             return s;
         }(),
         true},
        {std::string(62, 'x') + emoji, false},
        {std::string(61, 'x') + emoji, true},
    };
    for (const Case& c : cases) {
        const std::string before = tooltip.text();
        EXPECT_EQ(tooltip.set(c.text), c.taken) << utf16Length(c.text) << " units";
        EXPECT_EQ(tooltip.text(), c.taken ? c.text : before);
    }
}

}  // namespace
}  // namespace pelmor
