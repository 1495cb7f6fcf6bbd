// The version each global is bound at, and which ones too old make the window a plain one.
#include "platform/wayland/global_versions.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

TEST(GlobalVersions, HighestKnownWhereTheLowestNeededIsOfferedElseWithoutOrPlainWindow) {
    struct Case {
        const char* interface;
        std::uint32_t offered;
        std::optional<std::uint32_t> bound;
        bool fallBack;
    };
    const Case cases[] = {
        {"wl_compositor", 6, 4, false},
        {"wl_compositor", 4, 4, false},
        {"wl_compositor", 3, std::nullopt, true},  // no damage_buffer
        {"wl_output", 4, 3, false},
        {"wl_output", 2, 2, false},            // destroyed rather than released when it goes
        {"wl_output", 1, std::nullopt, true},  // no done to close a report
        {"wl_seat", 9, 5, false},
        {"wl_seat", 2, 2, false},  // its devices destroyed rather than released
        {"zwlr_layer_shell_v1", 5, 4, false},
        {"zwlr_layer_shell_v1", 1, 1, false},  // made again to change its layer
        {"xdg_wm_base", 6, 2, false},
        {"wl_shm", 2, 1, false},
        {"zxdg_output_manager_v1", 3, 3, false},
        {"zwp_relative_pointer_manager_v1", 1, 1, false},
        {"zwlr_foreign_toplevel_manager_v1", 3, 2, false},
        // Version 1 tells no fullscreen state: fullscreen windows stay unseen.
        {"zwlr_foreign_toplevel_manager_v1", 1, std::nullopt, false},
        {"wp_viewporter", 1, std::nullopt, false},  // not used
    };
    for (const Case& c : cases) {
        const GlobalBinding binding = bindingFor(c.interface, c.offered);
        EXPECT_EQ(binding.version, c.bound) << c.interface << " " << c.offered;
        EXPECT_EQ(binding.fallBack, c.fallBack) << c.interface << " " << c.offered;
    }
}

}  // namespace
}  // namespace pelmor
