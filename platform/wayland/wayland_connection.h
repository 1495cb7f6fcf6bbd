// The program's own connection to the Wayland compositor, for the layer-shell main window and
// its menu: the globals it binds, at versions it can work with, and the dispatch of their
// events on Qt's loop. The outputs, the seat and other programs' windows keep their own files.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/wayland/foreign_toplevels.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/wayland_outputs.h"
#include "platform/wayland/wayland_seat.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct xdg_activation_v1;
struct wl_surface;

namespace pelmor {

class WaylandConnection : public QObject {
    Q_OBJECT

public:
    // Connects to the compositor that WAYLAND_DISPLAY names; nothing when it cannot be reached,
    // offers no layer shell, or offers a global the window needs below the version it needs,
    // and then what stood in the way in `problem`.
    static std::unique_ptr<WaylandConnection> open(std::string& problem);
    ~WaylandConnection() override;

    wl_display* display() const { return display_.get(); }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    std::uint32_t layerShellVersion() const { return layerShellVersion_; }
    xdg_wm_base* wmBase() const { return wmBase_; }

    const WaylandOutputs& outputs() const { return outputs_; }
    WaylandSeat& seat() { return seat_; }
    // Whether the program can tell which outputs show a fullscreen window of another program,
    // and whether `output` does: by sway's own tree where sway runs, which knows the workspace
    // each output shows; else by the foreign toplevel protocol, which tells a fullscreen window
    // on its output also while its workspace is not shown.
    bool seesFullscreen() const;
    bool showsFullscreen(const WaylandOutputs::Output& output) const;

    // Asks the compositor to activate `surface` with `token`, an activation token the desktop
    // handed out (xdg-activation); nothing where the compositor offers no activation.
    void activate(const std::string& token, wl_surface* surface);

    // Sends what the program asked for so far.
    void flush();

signals:
    void outputsChanged();
    void fullscreenChanged();
    // The compositor went away or ended the connection.
    void lost();

private:
    explicit WaylandConnection(wl_display* display);
    void offered(std::uint32_t name, std::string_view interface, std::uint32_t version);
    void removed(std::uint32_t name);
    void dispatch();
    // Whether the display has failed, by a call's `result` or its error: then the connection
    // is lost for good.
    bool failed(int result);
    void lose();
    std::string missing() const;

    friend struct ConnectionListeners;

    // First, so that it is disconnected last, after all that is drawn on it.
    struct Disconnect {
        void operator()(wl_display* display) const;
    };
    std::unique_ptr<wl_display, Disconnect> display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    std::uint32_t layerShellVersion_ = 0;
    xdg_wm_base* wmBase_ = nullptr;
    xdg_activation_v1* activation_ = nullptr;
    std::string tooOld_;  // a global the window needs, below the version it needs
    WaylandOutputs outputs_;
    WaylandSeat seat_;
    ForeignToplevels toplevels_;
    std::unique_ptr<SwayIpc> sway_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool lost_ = false;
};

}  // namespace pelmor
