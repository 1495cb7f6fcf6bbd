// Other programs' windows, as the foreign toplevel protocol tells of them: which outputs show a
// fullscreen one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/wayland/fullscreen_windows.h"

struct wl_output;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace pelmor {

class ForeignToplevels {
public:
    // `changed` runs whenever the outputs that show a fullscreen window changed, or whether
    // they can be seen at all.
    explicit ForeignToplevels(std::function<void()> changed);
    ~ForeignToplevels();
    ForeignToplevels(const ForeignToplevels&) = delete;
    ForeignToplevels& operator=(const ForeignToplevels&) = delete;

    // The manager, bound at a version that tells which windows are fullscreen.
    void bind(wl_registry* registry, std::uint32_t name, std::uint32_t version);

    // Whether the compositor tells which windows are fullscreen, and whether one is on
    // `output`.
    bool seesFullscreen() const { return manager_ != nullptr; }
    bool fullscreenOn(const wl_output* output) const;
    // The output went, before its proxy does.
    void outputRemoved(const wl_output* output);

private:
    friend struct ToplevelListeners;
    void finished();
    void closed(zwlr_foreign_toplevel_handle_v1* handle);
    void report(bool changed);

    std::function<void()> changed_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<zwlr_foreign_toplevel_handle_v1*> handles_;
    FullscreenWindows fullscreen_;
};

}  // namespace pelmor
