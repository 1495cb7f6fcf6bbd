// Clicks on the tray icon come out the same from both kinds of notification-area host.
#include "platform/qt/tray_click_filter.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

using Action = TrayClickFilter::Action;

TEST(TrayClickFilter, DBusHostTwoActivationsWithinTheIntervalAreADoubleClick) {
    TrayClickFilter filter(400);
    EXPECT_EQ(filter.activated(1000), Action::Click);
    EXPECT_EQ(filter.activated(1300), Action::DoubleClick);
    // A third click starts afresh instead of making a second double click.
    EXPECT_EQ(filter.activated(1500), Action::Click);
}

TEST(TrayClickFilter, DBusHostSlowClicksStaySingle) {
    TrayClickFilter filter(400);
    EXPECT_EQ(filter.activated(1000), Action::Click);
    EXPECT_EQ(filter.activated(1401), Action::Click);
    EXPECT_EQ(filter.activated(2000), Action::Click);
}

TEST(TrayClickFilter, X11HostReportsTheDoubleClickAfterOneActivation) {
    TrayClickFilter filter(400);
    EXPECT_EQ(filter.activated(1000), Action::Click);
    EXPECT_EQ(filter.doubleClicked(), Action::DoubleClick);
    // The next activation, even soon after, is a fresh click.
    EXPECT_EQ(filter.activated(1200), Action::Click);
}

}  // namespace
}  // namespace pelmor
