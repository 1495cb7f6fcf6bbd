// Moves and presses a pointer on a Wayland compositor for the end-to-end tests, through the
// compositor's protocol for input from other programs: a virtual pointer (wlroots) or fake
// input (KWin). Reads commands from standard input, one a line, and answers "ok" to each once
// the compositor has handled it:
//   at X Y         puts the pointer at X, Y on the layout
//   move X Y       moves it there in relative steps of at most 10 pixels
//   jump X Y       moves it there in one relative motion
//   press B / release B   B: left, right
//   key K          presses and releases key K: a, x, esc (KWin only)
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// Turns text commands into pointer and key input on a running compositor. At startup main collects
// the globals announced by the registry into this struct and builds a Pointer on them, which uses
// the virtual pointer if there is one and fake input otherwise. Each command then becomes one or
// more requests, followed by a roundtrip before the answer is printed. The Pointer keeps its own
// idea of the position, so a script should start with "at" before it moves.
struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* virtualPointers = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
};

// Called for each global during the first roundtrip in main; data is the Globals given to
// wl_registry_add_listener. Interfaces not matched here are ignored.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto& g = *static_cast<Globals*>(data);
    // Only the first seat is taken; on a compositor with several, later ones are left unbound.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g.seat) {
        g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        g.virtualPointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        // Binding above the version offered is a protocol error that ends the connection, so the
        // smaller of the offer and 4 is used.
        g.fakeInput = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
            registry, name, &org_kde_kwin_fake_input_interface, std::min(version, 4U)));
    }
}
// Has to exist although it does nothing, since libwayland calls through the listener's entry when
// a global goes away.
void globalRemoved(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{global, globalRemoved};

// Milliseconds cut to the 32 bits the protocol carries, so the value wraps after about 49.7 days;
// only differences between stamps have a meaning.
std::uint32_t now() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class Pointer {
public:
    // Needs at least one of the two input globals, which main checks first. Fake input asks for
    // authentication here, ahead of any input request.
    explicit Pointer(Globals& g) : g_(g) {
        if (g_.virtualPointers) {
            pointer_ =
                zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_.virtualPointers, g_.seat);
        } else {
            org_kde_kwin_fake_input_authenticate(g_.fakeInput, "pelmor tests", "end-to-end tests");
        }
    }
    // The virtual pointer takes whole, non-negative positions as a share of width by height, so
    // those must be the layout's real size: with 1280 told for a layout 2560 wide, x 640 would
    // land at 1280. Fake input takes the position directly and ignores the size.
    void at(double x, double y, std::uint32_t width, std::uint32_t height) {
        if (pointer_) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer_, now(), static_cast<std::uint32_t>(x),
                                                    static_cast<std::uint32_t>(y), width, height);
            // A frame closes a group of pointer events that belong together; each action here is a
            // group of its own.
            zwlr_virtual_pointer_v1_frame(pointer_);
        } else {
            org_kde_kwin_fake_input_pointer_motion_absolute(g_.fakeInput, wl_fixed_from_double(x),
                                                            wl_fixed_from_double(y));
        }
        // Nothing reports the pointer's position back, so it is recorded here for move to work out
        // its steps from.
        x_ = x;
        y_ = y;
    }
    void moveBy(double dx, double dy) {
        if (pointer_) {
            zwlr_virtual_pointer_v1_motion(pointer_, now(), wl_fixed_from_double(dx),
                                           wl_fixed_from_double(dy));
            zwlr_virtual_pointer_v1_frame(pointer_);
        } else {
            org_kde_kwin_fake_input_pointer_motion(g_.fakeInput, wl_fixed_from_double(dx),
                                                   wl_fixed_from_double(dy));
        }
        x_ += dx;
        y_ += dy;
    }
    // From 0, 0 to 30, 40 with step 10 the distance is 50, which gives 5 motions of 6, 8. At least
    // one step is made, so a move to the present position does not divide by zero but sends a
    // motion of 0, 0.
    void move(double x, double y, double step) {
        const double distance = std::hypot(x - x_, y - y_);
        const int steps = std::max(1, static_cast<int>(std::ceil(distance / step)));
        const double dx = (x - x_) / steps;
        const double dy = (y - y_) / steps;
        for (int i = 0; i < steps; ++i) {
            moveBy(dx, dy);
        }
    }
    // Presses and releases in one go. False means nothing was sent, and main then answers "no
    // keyboard" instead of "ok".
    bool key(std::uint32_t code) {
        if (pointer_) {
            return false;  // a keyboard of the tests' own would need a keymap of its own
        }
        org_kde_kwin_fake_input_keyboard_key(g_.fakeInput, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        org_kde_kwin_fake_input_keyboard_key(g_.fakeInput, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        return true;
    }
    void button(std::uint32_t code, bool pressed) {
        if (pointer_) {
            zwlr_virtual_pointer_v1_button(
                pointer_, now(), code,
                pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer_);
        } else {
            org_kde_kwin_fake_input_button(
                g_.fakeInput, code,
                pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        }
    }

private:
    // Held by reference, so the Globals must outlive the Pointer.
    Globals& g_;
    // Null means fake input is in use; every method picks its protocol by this.
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    double x_ = 0;
    double y_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The layout's size, for the virtual pointer's absolute positions.
    const std::uint32_t width = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[1])) : 1280;
    // The size counts only when both arguments are given; a single one is ignored and 1280x720
    // applies.
    const std::uint32_t height = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : 720;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_input: no compositor\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &g);
    // Globals arrive as events, so nothing in g is set until this roundtrip has dispatched them.
    wl_display_roundtrip(display);
    if (!g.virtualPointers && !g.fakeInput) {
        std::fprintf(stderr, "wayland_input: the compositor takes no input from programs\n");
        return 1;
    }
    Pointer pointer(g);
    // Lets the compositor handle the setup requests before "ready" tells the caller to start.
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        double x = 0;
        double y = 0;
        // If a number is missing or malformed, the condition fails, no later branch matches, and
        // the line is answered as unknown.
        if (command == "at" && words >> x >> y) {
            pointer.at(x, y, width, height);
        } else if ((command == "move" || command == "jump") && words >> x >> y) {
            // A step of 1e9 exceeds any distance on a layout, so a jump comes out as a single
            // motion.
            pointer.move(x, y, command == "move" ? 10.0 : 1e9);
        } else if (std::string name; command == "key" && words >> name) {
            // Any name other than a or x acts as esc.
            const std::uint32_t code = name == "a" ? KEY_A : name == "x" ? KEY_X : KEY_ESC;
            if (!pointer.key(code)) {
                std::cout << "no keyboard: " << line << std::endl;
                continue;
            }
        } else if (command == "press" || command == "release") {
            std::string which;
            words >> which;
            // Any word but "right", even none, means the left button.
            pointer.button(which == "right" ? BTN_RIGHT : BTN_LEFT, command == "press");
        } else {
            std::cout << "unknown: " << line << std::endl;
            continue;
        }
        // Sends the queued requests and waits until the compositor has processed them, which is
        // what "ok" promises. A negative result means the connection failed, and the program ends
        // without an answer.
        if (wl_display_roundtrip(display) < 0) {
            return 1;
        }
        // std::endl flushes, so a caller waiting on a pipe sees the answer at once.
        std::cout << "ok" << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
