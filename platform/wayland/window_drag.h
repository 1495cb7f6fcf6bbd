// The drag of the window by its strip, as a state of its own: which button events end it, which
// it keeps from the rest of the window, and where the window is while it lasts.
#pragma once

#include <optional>
#include <span>

#include "monitor/window_ops.h"
#include "platform/wayland/layer_placement.h"

namespace pelmor {

class WindowDrag {
public:
    // What becomes of a button event while the window may be dragged.
    enum class Step {
        Deliver,          // not the drag's: the window (or its menu) handles it
        Swallow,          // the drag's own, or another button while it lasts: nobody sees it
        End,              // the left button let go: the drag ends, the window stays where it is
        EndThenDeliver,   // a new left press: its release went where the program could not see
                          // it, so the drag ended there; the press is handled as usual
    };

    bool active() const { return drag_.has_value(); }

    // A left press on the drag zone starts a drag of the window at `window`, the pointer at
    // `pointer` on the layout.
    void start(WindowPosition window, LayoutPoint pointer);
    // Where a button event goes; ends the drag when that is its step.
    Step button(bool left, bool pressed);
    // The window's position after the pointer moved by (dx, dy) on `outputs`; nothing without
    // a drag.
    std::optional<WindowPosition> movedBy(double dx, double dy,
                                          std::span<const OutputArea> outputs);
    // Where the pointer is on the layout, while a drag lasts.
    std::optional<LayoutPoint> pointer() const;
    // The pointer went to a surface of another program: its motion and its buttons reach the
    // window no more, so the window stays where it is, and whatever the window sees next of
    // the pointer's buttons ends the drag.
    void pointerLost() { lost_ = active(); }
    // The window went away under the pointer (hidden, closed by the compositor).
    void cancel();

private:
    std::optional<PointerDrag> drag_;
    bool lost_ = false;
};

}  // namespace pelmor
