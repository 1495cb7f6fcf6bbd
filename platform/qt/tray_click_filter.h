// Turns what a notification-area host reports into clicks and double clicks, the same way for
// every host: the X11 embedding protocol reports a double click itself, the D-Bus protocol only
// sends one activation per click.
#pragma once

#include <cstdint>

namespace pelmor {

class TrayClickFilter {
public:
    enum class Action {
        Click,        // one left-button release
        DoubleClick,  // the restore step, then the release that completes the double click
    };

    explicit TrayClickFilter(std::int64_t doubleClickMs) : doubleClickMs_(doubleClickMs) {}

    // A single activation (a click) at time `nowMs`; a second one soon after the first
    // completes a double click. These hosts report no double click of their own (GNOME's sends
    // one activation for it, and opens the menu on a plain click), so while the window is
    // hidden one activation already runs the restore step that brings it back; the next one is
    // then a fresh click, which cannot hide it again.
    Action activated(std::int64_t nowMs, bool windowHidden) {
        if (windowHidden) {
            pendingSince_ = -1;
            return Action::DoubleClick;
        }
        if (pendingSince_ >= 0 && nowMs - pendingSince_ <= doubleClickMs_) {
            pendingSince_ = -1;
            return Action::DoubleClick;
        }
        pendingSince_ = nowMs;
        return Action::Click;
    }

    // A double click that the host reported itself (its first click came as an activation).
    Action doubleClicked() {
        pendingSince_ = -1;
        return Action::DoubleClick;
    }

private:
    std::int64_t doubleClickMs_;
    std::int64_t pendingSince_ = -1;
};

}  // namespace pelmor
