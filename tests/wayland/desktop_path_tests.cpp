// The choice of the main window's path from what the displays offer and QT_QPA_PLATFORM.
#include "platform/wayland/desktop_path.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

struct Case {
    const char* variable;
    WaylandReach wayland;
    bool x11;
    DesktopPath path;
    const char* qtPlatform;
    bool notice;
};

TEST(DesktopPath, FollowsWhatTheDisplaysOfferWhateverADesktopPlatformIsPreferred) {
    using enum DesktopPath;
    const Case cases[] = {
        // a compositor with a layer shell: native, also with XWayland there and xcb preferred
        {"", WaylandReach::LayerShell, true, LayerShell, "wayland", false},
        {"xcb", WaylandReach::LayerShell, true, LayerShell, "wayland", false},
        // none: XWayland, also where all Qt programs are told to run natively
        {"wayland", WaylandReach::Plain, true, X11, "xcb", true},
        {"wayland-egl;xcb", WaylandReach::Plain, true, X11, "xcb", true},
        {"", WaylandReach::Plain, true, X11, "xcb", true},
        // an X11 session is the full path
        {"", WaylandReach::None, true, X11, "xcb", false},
        {"xcb:nograb", WaylandReach::None, true, X11, "xcb", false},
        // neither: a plain native window, said so
        {"", WaylandReach::Plain, false, Plain, "wayland", true},
        {"xcb", WaylandReach::Plain, false, Plain, "wayland", true},
        // no display at all: Qt's own choice and its own message
        {"", WaylandReach::None, false, Plain, "", false},
        // a platform that is no desktop's is a choice for this run and wins
        {"offscreen", WaylandReach::LayerShell, true, Plain, "", false},
        {"wayland;vnc", WaylandReach::LayerShell, true, Plain, "", false},
    };
    for (const Case& c : cases) {
        const PathChoice choice = chooseDesktopPath(
            c.variable, [&] { return c.wayland; }, [&] { return c.x11; });
        const std::string what = std::string("QT_QPA_PLATFORM=") + c.variable + " wayland " +
                                 std::to_string(static_cast<int>(c.wayland)) + " x11 " +
                                 std::to_string(c.x11);
        EXPECT_EQ(choice.path, c.path) << what;
        EXPECT_EQ(choice.qtPlatform, c.qtPlatform) << what;
        EXPECT_EQ(!choice.notice.empty(), c.notice) << what;
        EXPECT_EQ(choice.notice.find('\n'), std::string::npos) << what;
    }
}

TEST(DesktopPath, ProbesOnlyTheDisplaysItNeeds) {
    int waylandProbes = 0;
    int x11Probes = 0;
    const auto wayland = [&](WaylandReach reach) {
        return [&waylandProbes, reach] {
            ++waylandProbes;
            return reach;
        };
    };
    const auto x11 = [&x11Probes] {
        ++x11Probes;
        return true;
    };
    chooseDesktopPath("", wayland(WaylandReach::LayerShell), x11);
    EXPECT_EQ(x11Probes, 0) << "an X server may be started on demand; not needed here";
    chooseDesktopPath("minimal", wayland(WaylandReach::LayerShell), x11);
    EXPECT_EQ(waylandProbes, 1);
    EXPECT_EQ(x11Probes, 0);
}

}  // namespace
}  // namespace pelmor
