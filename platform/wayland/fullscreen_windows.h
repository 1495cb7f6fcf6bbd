// Which outputs show a fullscreen window of another program, from what the foreign toplevel
// protocol tells of each window.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace pelmor {

class FullscreenWindows {
public:
    // A window's handle and an output, each known by its address.
    using Window = std::uintptr_t;
    using Output = std::uintptr_t;

    // What the compositor tells of a window; each takes effect at the window's next done.
    void outputEntered(Window window, Output output);
    void outputLeft(Window window, Output output);
    void stateTold(Window window, bool fullscreen, bool minimized);

    // Each of these returns whether the outputs that show a fullscreen window changed.
    bool done(Window window);
    bool closed(Window window);
    // The output went: no window is on it any more, whatever a window's done says.
    bool outputRemoved(Output output);
    // The compositor tells of no window any more.
    bool clear();

    // Whether a fullscreen window covers the output; one on no output known covers every one.
    bool fullscreenOn(Output output) const;

private:
    struct State {
        std::vector<Output> outputs;
        bool fullscreen = false;
        bool minimized = false;
    };
    struct Told {
        State pending;  // told since the last done
        State current;  // as of the last done
    };
    // The outputs that show a fullscreen window, each once, in order.
    std::vector<Output> covered() const;
    template <typename Change>
    bool changes(Change change);

    std::map<Window, Told> windows_;
};

}  // namespace pelmor
