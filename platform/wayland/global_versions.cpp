// The lowest version of each global is the first with every request and event the program
// relies on; below it, a global the window cannot do without makes it a plain window, and an
// optional one is left unbound, so the program goes without what it gives.
#include "platform/wayland/global_versions.h"

#include <algorithm>
#include <array>

namespace pelmor {

namespace {

struct GlobalVersions {
    std::string_view interface;
    std::uint32_t lowest;
    std::uint32_t highest;
    bool needed;  // by the layer-shell window
};

constexpr std::array kGlobals{
    // damage_buffer, which the pictures are damaged by, from version 4.
    GlobalVersions{"wl_compositor", 4, 4, true},
    GlobalVersions{"wl_shm", 1, 1, true},
    // set_layer from version 2; before it, a surface is made again on its new layer.
    GlobalVersions{"zwlr_layer_shell_v1", 1, 4, true},
    GlobalVersions{"xdg_wm_base", 1, 2, true},
    // done, which closes each report of an output, from version 2; release from version 3.
    GlobalVersions{"wl_output", 2, 3, true},
    // A seat before version 3 has its pointer and keyboard destroyed rather than released.
    GlobalVersions{"wl_seat", 1, 5, false},
    GlobalVersions{"zxdg_output_manager_v1", 1, 3, false},
    GlobalVersions{"zwp_relative_pointer_manager_v1", 1, 1, false},
    // Only used to see fullscreen windows, whose state is told from version 2.
    GlobalVersions{"zwlr_foreign_toplevel_manager_v1", 2, 2, false},
    // Only used to pass on the token a notification area hands over with a click.
    GlobalVersions{"xdg_activation_v1", 1, 1, false},
};

}  // namespace

GlobalBinding bindingFor(std::string_view interface, std::uint32_t offered) {
    const auto* global = std::find_if(kGlobals.begin(), kGlobals.end(), [interface](const auto& g) {
        return g.interface == interface;
    });
    if (global == kGlobals.end()) {
        return {};
    }
    if (offered < global->lowest) {
        if (!global->needed) {
            return {};
        }
        return {std::nullopt, std::string(interface) + " " + std::to_string(offered) + ", " +
                                  std::to_string(global->lowest) + " needed"};
    }
    return {std::min(offered, global->highest), {}};
}

}  // namespace pelmor
