// A window covers the outputs it is on as of its last done, whenever it is fullscreen there
// and not minimized: a window that is fullscreen from the start and enters its output later,
// or that moves to another output, is seen there as much as one that turns fullscreen. A
// fullscreen window on no output known covers every output: sway 1.10 names no output for a
// window that is fullscreen from the moment it maps.
#include "platform/wayland/fullscreen_windows.h"

#include <algorithm>

namespace pelmor {

namespace {
// Stands for every output in the list of covered ones; no output has this address.
constexpr FullscreenWindows::Output kEveryOutput = 0;
}  // namespace

template <typename Change>
bool FullscreenWindows::changes(Change change) {
    const std::vector<Output> before = covered();
    change();
    return covered() != before;
}

void FullscreenWindows::outputEntered(Window window, Output output) {
    std::vector<Output>& outputs = windows_[window].pending.outputs;
    if (std::find(outputs.begin(), outputs.end(), output) == outputs.end()) {
        outputs.push_back(output);
    }
}

void FullscreenWindows::outputLeft(Window window, Output output) {
    std::erase(windows_[window].pending.outputs, output);
}

void FullscreenWindows::stateTold(Window window, bool fullscreen, bool minimized) {
    State& pending = windows_[window].pending;
    pending.fullscreen = fullscreen;
    pending.minimized = minimized;
}

bool FullscreenWindows::done(Window window) {
    return changes([&] {
        Told& told = windows_[window];
        told.current = told.pending;
    });
}

bool FullscreenWindows::closed(Window window) {
    return changes([&] { windows_.erase(window); });
}

bool FullscreenWindows::outputRemoved(Output output) {
    return changes([&] {
        for (auto& [window, told] : windows_) {
            std::erase(told.pending.outputs, output);
            std::erase(told.current.outputs, output);
        }
    });
}

bool FullscreenWindows::clear() {
    return changes([&] { windows_.clear(); });
}

bool FullscreenWindows::fullscreenOn(Output output) const {
    const std::vector<Output> outputs = covered();
    return std::binary_search(outputs.begin(), outputs.end(), kEveryOutput) ||
           std::binary_search(outputs.begin(), outputs.end(), output);
}

std::vector<FullscreenWindows::Output> FullscreenWindows::covered() const {
    std::vector<Output> outputs;
    for (const auto& [window, told] : windows_) {
        if (!told.current.fullscreen || told.current.minimized) {
            continue;
        }
        if (told.current.outputs.empty()) {
            outputs.push_back(kEveryOutput);
        } else {
            outputs.insert(outputs.end(), told.current.outputs.begin(), told.current.outputs.end());
        }
    }
    std::sort(outputs.begin(), outputs.end());
    outputs.erase(std::unique(outputs.begin(), outputs.end()), outputs.end());
    return outputs;
}

}  // namespace pelmor
