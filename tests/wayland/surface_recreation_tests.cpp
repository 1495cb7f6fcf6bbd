// The pauses before the window's surface is made again, when a compositor keeps closing it.
#include "platform/wayland/surface_recreation.h"

#include <vector>

#include <gtest/gtest.h>

namespace pelmor {
namespace {

using std::chrono::milliseconds;

// Drives SurfaceRecreation with made-up surface lifetimes, so no test has to wait. Each closed
// call takes how long the surface lived and returns the pause before the next one, or nothing once
// it gives up.
TEST(SurfaceRecreation, PauseDoublesWhileSurfacesAreClosedSoonThenGivesUp) {
    SurfaceRecreation recreation;
    std::vector<long long> pauses;
    // The loop tests whether there is a pause, not its length, so the first pause of 0 does not
    // end it.
    while (const auto pause = recreation.closed(milliseconds(10))) {
        pauses.push_back(pause->count());
        ASSERT_LT(pauses.size(), 20U) << "never gives up";
    }
    EXPECT_EQ(pauses, (std::vector<long long>{0, 100, 200, 400, 800, 1600, 3200, 6400}));
    EXPECT_FALSE(recreation.closed(milliseconds(10)).has_value());  // stays given up
}

TEST(SurfaceRecreation, SurfaceThatLivedLongOrANewOutputStartsTheCountAgain) {
    SurfaceRecreation recreation;
    recreation.closed(milliseconds(10));
    recreation.closed(milliseconds(10));
    EXPECT_EQ(recreation.closed(SurfaceRecreation::kLongLife)->count(), 0);
    EXPECT_EQ(recreation.closed(milliseconds(10))->count(), 100);
    // Six of these ten use up the pauses from 200 to 6400; the rest find it given up.
    for (int i = 0; i < 10; ++i) {
        recreation.closed(milliseconds(10));
    }
    EXPECT_EQ(recreation.closed(SurfaceRecreation::kLongLife)->count(), 0);  // even given up
    recreation.reset();
    EXPECT_EQ(recreation.closed(milliseconds(10))->count(), 0);
}

}  // namespace
}  // namespace pelmor
