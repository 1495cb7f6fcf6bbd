// The seat: the pointer (with its relative motion and its cursor) and the keyboard, whose
// events go to the program's surfaces through one sink.
#pragma once

#include <QPointF>
#include <cstdint>

struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_surface;
struct wl_cursor_theme;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace pelmor {

// Receives the pointer's and the keyboard's events, whichever of the program's surfaces has
// them.
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void pointerEntered(wl_surface* surface, std::uint32_t serial, QPointF at) = 0;
    virtual void pointerLeft(wl_surface* surface) = 0;
    virtual void pointerMoved(QPointF at) = 0;
    // The pointer's motion on the layout, also where it is over no surface of the program's;
    // only where the compositor tells relative motion.
    virtual void pointerMovedBy(double dx, double dy) = 0;
    // `button` is a Linux input event code (BTN_LEFT, BTN_RIGHT, ...).
    virtual void pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                               bool pressed) = 0;
    // `key` is a Linux input event code (KEY_ESC, ...); `character` what it types on the
    // keyboard's layout, 0 for none.
    virtual void keyPressed(std::uint32_t key, char32_t character) = 0;
};

class WaylandSeat {
public:
    WaylandSeat() = default;
    ~WaylandSeat();
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    // The first seat the compositor offers.
    void bind(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // What the cursor is drawn with.
    void drawCursorWith(wl_compositor* compositor, wl_shm* shm);
    bool bound() const { return seat_ != nullptr; }
    void setRelativePointers(zwp_relative_pointer_manager_v1* manager);

    wl_seat* seat() const { return seat_; }
    // Whether the pointer's motion is told also away from the program's surfaces.
    bool tellsRelativeMotion() const { return relativePointer_ != nullptr; }

    void setInputSink(InputSink* sink) { sink_ = sink; }
    // Shows the desktop's arrow (XCURSOR_THEME, XCURSOR_SIZE) over the surface that the
    // pointer entered with `serial`, drawn for an output of `scale`.
    void showArrowCursor(std::uint32_t serial, int scale);

private:
    friend struct SeatListeners;
    void capabilities(std::uint32_t capabilities);
    void followRelativeMotion();
    void takeKeymap(int fd, std::uint32_t size);
    char32_t characterOf(std::uint32_t key) const;

    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t version_ = 0;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    zwp_relative_pointer_manager_v1* relativePointers_ = nullptr;
    zwp_relative_pointer_v1* relativePointer_ = nullptr;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* keyState_ = nullptr;
    wl_cursor_theme* cursorTheme_ = nullptr;
    int cursorThemeScale_ = 0;  // what the theme was loaded for
    wl_surface* cursorSurface_ = nullptr;
    InputSink* sink_ = nullptr;
};

}  // namespace pelmor
