// Which presses on the layer-shell window make a double click.
#include "platform/wayland/double_click.h"

#include <vector>

#include <gtest/gtest.h>

namespace pelmor {
namespace {

// Plays short lists of presses, each through a fresh DoubleClick, and compares the answer to every
// press with the expected one. Time is an exclusive limit, so presses 400 apart do not pair, and
// distance an inclusive one, so presses 4 apart do.
constexpr DoubleClick::Limits kLimits{400, 4};

struct Press {
    std::uint32_t time;
    double x, y;
    bool forgetFirst = false;  // a drag started in between
};

TEST(DoubleClick, TwoPressesCloseInTimeAndPlaceAndNeverThreeInARow) {
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<bool> doubles;
    };
    // Distance is judged on each axis: the edge case moves 4 on both, about 5.7 in a straight
    // line, and still pairs. Across the wrap, 0x10 - 0xFFFFFF00 in 32 unsigned bits is 0x110, or
    // 272, under 400.
    const Case cases[] = {
        {"two quick presses", {{1000, 50, 10}, {1200, 51, 11}}, {false, true}},
        {"too slow", {{1000, 50, 10}, {1400, 50, 10}}, {false, false}},
        {"moved too far", {{1000, 50, 10}, {1100, 55, 10}}, {false, false}},
        {"at the distance's edge", {{1000, 50, 10}, {1100, 54, 6}}, {false, true}},
        {"a third press starts a new pair, the fourth ends it",
         {{1000, 50, 10}, {1100, 50, 10}, {1200, 50, 10}, {1300, 50, 10}},
         {false, true, false, true}},
        {"a slow second press starts its own pair",
         {{1000, 50, 10}, {2000, 50, 10}, {2100, 50, 10}},
         {false, false, true}},
        {"across the wrap of the compositor's clock",
         {{0xFFFFFF00, 50, 10}, {0x00000010, 50, 10}},
         {false, true}},
        {"a drag in between", {{1000, 50, 10}, {1100, 50, 10, true}}, {false, false}},
    };
    for (const Case& c : cases) {
        DoubleClick click;
        std::vector<bool> doubles;
        for (const Press& p : c.presses) {
            if (p.forgetFirst) {
                click.forget();
            }
            doubles.push_back(click.press(p.time, p.x, p.y, kLimits));
        }
        EXPECT_EQ(doubles, c.doubles) << c.name;
    }
}

}  // namespace
}  // namespace pelmor
