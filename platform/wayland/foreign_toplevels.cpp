// Each event of a window goes to the fullscreen bookkeeping as it comes; a done or a close may
// change what covers an output.
#include "platform/wayland/foreign_toplevels.h"

#include <wayland-client.h>

#include <algorithm>
#include <bit>
#include <utility>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace pelmor {

namespace {

// Feeds the events of other programs' windows into the fullscreen bookkeeping and runs the
// callback when what covers an output changed. Once the manager is bound, the compositor announces
// each window with a handle, which gets its own listener and stays in handles_ until the window
// closes or the manager finishes. Outputs and states are only collected as they come; the window's
// done puts them into effect. Windows and outputs serve the bookkeeping as addresses alone, so an
// entry has to go before its proxy does.
FullscreenWindows::Window windowOf(const zwlr_foreign_toplevel_handle_v1* handle) {
    return std::bit_cast<FullscreenWindows::Window>(handle);
}

FullscreenWindows::Output outputOf(const wl_output* output) {
    return std::bit_cast<FullscreenWindows::Output>(output);
}

}  // namespace

struct ToplevelListeners {
    static ForeignToplevels& of(void* data) { return *static_cast<ForeignToplevels*>(data); }

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                         zwlr_foreign_toplevel_handle_v1* handle) {
        // Added within the event that brings the handle, before the handle's own events are
        // dispatched, so its first outputs and states are not missed. Passing `data` on makes them
        // reach the same ForeignToplevels.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandle, data);
        of(data).handles_.push_back(handle);
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1*) { of(data).finished(); }

    static void title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void appId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void outputEnter(void* data, zwlr_foreign_toplevel_handle_v1* handle,
                            wl_output* output) {
        of(data).fullscreen_.outputEntered(windowOf(handle), outputOf(output));
    }
    static void outputLeave(void* data, zwlr_foreign_toplevel_handle_v1* handle,
                            wl_output* output) {
        of(data).fullscreen_.outputLeft(windowOf(handle), outputOf(output));
    }
    static void state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
        // The array's size is in bytes: 8 bytes hold two states. Each event carries the whole set,
        // so a state missing from it no longer holds, and an empty array clears both flags.
        const auto* begin = static_cast<const std::uint32_t*>(states->data);
        const auto* end = begin + states->size / sizeof(std::uint32_t);
        const auto has = [begin, end](std::uint32_t state) {
            return std::find(begin, end, state) != end;
        };
        of(data).fullscreen_.stateTold(windowOf(handle),
                                       has(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN),
                                       has(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED));
    }
    static void done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        of(data).report(of(data).fullscreen_.done(windowOf(handle)));
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        of(data).closed(handle);
    }

    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager{toplevel, finished};
    // The handlers stand in the order of the protocol's events. Version 3 of the protocol adds a
    // parent event, which has no handler here, and libwayland aborts on an event without one;
    // bindingFor() caps this global at version 2.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandle{
        title, appId, outputEnter, outputLeave, state, done, closed};
};

ForeignToplevels::ForeignToplevels(std::function<void()> changed) : changed_(std::move(changed)) {}

ForeignToplevels::~ForeignToplevels() = default;  // the proxies go with the display

void ForeignToplevels::bind(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    if (manager_) {
        return;
    }
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, version));
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &ToplevelListeners::kManager, this);
}

bool ForeignToplevels::fullscreenOn(const wl_output* output) const {
    return fullscreen_.fullscreenOn(outputOf(output));
}

void ForeignToplevels::outputRemoved(const wl_output* output) {
    report(fullscreen_.outputRemoved(outputOf(output)));
}

void ForeignToplevels::closed(zwlr_foreign_toplevel_handle_v1* handle) {
    // The entry is erased while the handle still exists, since a later proxy may get the same
    // address. The report comes last, so the callback already finds the window gone.
    const bool changed = fullscreen_.closed(windowOf(handle));
    std::erase(handles_, handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    report(changed);
}

void ForeignToplevels::finished() {
    // The compositor tells of no window any more and has let go of the manager: fullscreen
    // windows cannot be seen from now on.
    zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    // From here seesFullscreen() is false, and bind() would accept a manager announced later.
    manager_ = nullptr;
    for (zwlr_foreign_toplevel_handle_v1* handle : handles_) {
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
    handles_.clear();
    fullscreen_.clear();
    // Reported whatever clear() returns: even if no window was fullscreen, whether such windows
    // can be seen has changed.
    report(true);
}

void ForeignToplevels::report(bool changed) {
    if (changed) {
        changed_();
    }
}

}  // namespace pelmor
