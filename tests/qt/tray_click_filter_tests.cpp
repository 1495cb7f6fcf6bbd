// Clicks on the tray icon come out the same from both kinds of notification-area host.
#include "platform/qt/tray_click_filter.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

using Action = TrayClickFilter::Action;
constexpr bool kShown = false;
constexpr bool kHidden = true;

TEST(TrayClickFilter, DBusHostTwoActivationsWithinTheIntervalAreADoubleClick) {
    TrayClickFilter filter(400);
    EXPECT_EQ(filter.activated(1000, kShown), Action::Click);
    EXPECT_EQ(filter.activated(1300, kShown), Action::DoubleClick);
    // A third click starts afresh instead of making a second double click.
    EXPECT_EQ(filter.activated(1500, kShown), Action::Click);
}

TEST(TrayClickFilter, DBusHostSlowClicksStaySingle) {
    TrayClickFilter filter(400);
    EXPECT_EQ(filter.activated(1000, kShown), Action::Click);
    EXPECT_EQ(filter.activated(1401, kShown), Action::Click);
    EXPECT_EQ(filter.activated(2000, kShown), Action::Click);
}

TEST(TrayClickFilter, DBusHostOneActivationBringsAHiddenWindowBack) {
    TrayClickFilter filter(400);
    // Alone, as a host that sends one activation for a double click does.
    EXPECT_EQ(filter.activated(1000, kHidden), Action::DoubleClick);
    // The window is shown now: the second activation of a double click only brings it to the
    // front, and starts a new pair rather than completing one that hides the window again.
    EXPECT_EQ(filter.activated(1200, kShown), Action::Click);
    EXPECT_EQ(filter.activated(1300, kShown), Action::DoubleClick);
}

TEST(TrayClickFilter, DBusHostClickBeforeTheWindowWasHiddenDoesNotPairWithTheNext) {
    TrayClickFilter filter(400);
    EXPECT_EQ(filter.activated(1000, kShown), Action::Click);
    // Hidden meanwhile (by a double click on the graph): the next activation shows it, and
    // the one after that is a fresh click.
    EXPECT_EQ(filter.activated(1100, kHidden), Action::DoubleClick);
    EXPECT_EQ(filter.activated(1200, kShown), Action::Click);
}

TEST(TrayClickFilter, X11HostReportsTheDoubleClickAfterOneActivation) {
    TrayClickFilter filter(400);
    EXPECT_EQ(filter.activated(1000, kShown), Action::Click);
    EXPECT_EQ(filter.doubleClicked(), Action::DoubleClick);
    // The next activation, even soon after, is a fresh click.
    EXPECT_EQ(filter.activated(1200, kShown), Action::Click);
}

}  // namespace
}  // namespace pelmor
