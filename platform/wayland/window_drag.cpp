// A drag ends only when the button that started it is let go, whatever happens meanwhile.
#include "platform/wayland/window_drag.h"

namespace pelmor {

void WindowDrag::start(WindowPosition window, LayoutPoint pointer) {
    drag_.emplace(window, pointer);
    lost_ = false;
}

WindowDrag::Step WindowDrag::button(bool left, bool pressed) {
    if (!drag_) {
        return Step::Deliver;
    }
    if (!left && !lost_) {
        // Another button neither opens the menu nor reaches an open one while dragging.
        return Step::Swallow;
    }
    // The left button let go, or pressed anew, or any button seen again after the pointer was
    // lost: its release happened or may have happened out of sight.
    cancel();
    return pressed ? Step::EndThenDeliver : Step::End;
}

void WindowDrag::cancel() {
    drag_.reset();
    lost_ = false;
}

std::optional<WindowPosition> WindowDrag::movedBy(double dx, double dy,
                                                  std::span<const OutputArea> outputs) {
    if (!drag_ || lost_) {
        return std::nullopt;
    }
    return drag_->follow(dx, dy, outputs);
}

std::optional<LayoutPoint> WindowDrag::pointer() const {
    if (!drag_) {
        return std::nullopt;
    }
    return drag_->pointer();
}

}  // namespace pelmor
