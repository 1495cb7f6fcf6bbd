// The program's own connection to the Wayland compositor, for the layer-shell main window and
// its menu: the globals it binds, the outputs, the pointer, and the dispatch on Qt's loop.
#pragma once

#include <QObject>
#include <QPointF>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wayland/layer_placement.h"
#include "platform/wayland/output_geometry.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_output;
struct wl_surface;
struct wl_cursor_theme;
struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwp_relative_pointer_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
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
    // The pointer's motion on the layout, also where it is over no surface of the program's.
    virtual void pointerMovedBy(double dx, double dy) = 0;
    // `button` is a Linux input event code (BTN_LEFT, BTN_RIGHT, ...).
    virtual void pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                               bool pressed) = 0;
    // `key` is a Linux input event code (KEY_ESC, ...); `character` what it types on the
    // keyboard's layout, 0 for none.
    virtual void keyPressed(std::uint32_t key, char32_t character) = 0;
};

class WaylandConnection : public QObject {
    Q_OBJECT

public:
    struct Output {
        WaylandConnection* owner = nullptr;
        std::uint32_t name = 0;  // the global's
        std::uint32_t version = 0;  // the wl_output's, as bound
        wl_output* output = nullptr;
        zxdg_output_v1* logical = nullptr;
        OutputReport report;  // as told so far; `area` and `scale` follow it at each done
        OutputArea area{};
        std::int32_t scale = 1;
    };

    // Connects to the compositor that WAYLAND_DISPLAY names; nothing when it cannot be reached
    // or offers no layer shell.
    static std::unique_ptr<WaylandConnection> open();
    ~WaylandConnection() override;

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    wl_seat* seat() const { return seat_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    std::uint32_t layerShellVersion() const { return layerShellVersion_; }
    xdg_wm_base* wmBase() const { return wmBase_; }

    const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
    std::vector<OutputArea> outputAreas() const;
    // Whether `output` is one of the outputs there are now.
    bool holds(const Output* output) const;

    // Whether the compositor tells which windows are fullscreen, and whether one is on
    // `output`.
    bool seesFullscreen() const { return toplevelManager_ != nullptr; }
    bool fullscreenOn(const wl_output* output) const;

    void setInputSink(InputSink* sink) { sink_ = sink; }
    // Shows the desktop's arrow (XCURSOR_THEME, XCURSOR_SIZE) over the surface that the
    // pointer entered with `serial`, drawn for an output of `scale`.
    void showArrowCursor(std::uint32_t serial, int scale);

    // Sends what the program asked for so far.
    void flush();

signals:
    void outputsChanged();
    void fullscreenChanged();
    // The compositor went away or ended the connection.
    void lost();

private:
    explicit WaylandConnection(wl_display* display);
    void dispatch();
    void checkError();
    void addOutput(std::uint32_t name, std::uint32_t version);
    void watchOutput(Output& output);
    void removeOutput(std::uint32_t name);
    void outputDone(Output& output);
    void seatCapabilities(std::uint32_t capabilities);
    // Another program's window, as the foreign toplevel protocol tells of it.
    struct Toplevel {
        WaylandConnection* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::vector<wl_output*> outputs;
        bool fullscreen = false;         // as of its last done
        bool fullscreenPending = false;  // as told since
    };
    void toplevelDone(Toplevel& toplevel);
    void toplevelClosed(Toplevel& toplevel);
    void takeKeymap(int fd, std::uint32_t size);
    char32_t characterOf(std::uint32_t key) const;

    friend struct WaylandListeners;

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* keyState_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    std::uint32_t layerShellVersion_ = 0;
    xdg_wm_base* wmBase_ = nullptr;
    zxdg_output_manager_v1* outputManager_ = nullptr;
    zwp_relative_pointer_manager_v1* relativePointers_ = nullptr;
    zwp_relative_pointer_v1* relativePointer_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    zwlr_foreign_toplevel_manager_v1* toplevelManager_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    wl_cursor_theme* cursorTheme_ = nullptr;
    int cursorThemeScale_ = 0;  // what the theme was loaded for
    wl_surface* cursorSurface_ = nullptr;
    InputSink* sink_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool lost_ = false;
};

}  // namespace pelmor
