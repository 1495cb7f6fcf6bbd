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
        const char* fallBack;
    };
    const Case cases[] = {
        {"wl_compositor", 6, 4, ""},
        {"wl_compositor", 4, 4, ""},
        {"wl_compositor", 3, std::nullopt, "wl_compositor 3, 4 needed"},  // no damage_buffer
        {"wl_output", 4, 3, ""},
        {"wl_output", 2, 2, ""},            // destroyed rather than released when it goes
        {"wl_output", 1, std::nullopt, "wl_output 1, 2 needed"},  // no done to close a report
        {"wl_seat", 9, 5, ""},
        {"wl_seat", 2, 2, ""},  // its devices destroyed rather than released
        {"zwlr_layer_shell_v1", 5, 4, ""},
        {"zwlr_layer_shell_v1", 1, 1, ""},  // made again to change its layer
        {"xdg_wm_base", 6, 2, ""},
        {"wl_shm", 2, 1, ""},
        {"zxdg_output_manager_v1", 3, 3, ""},
        {"zwp_relative_pointer_manager_v1", 1, 1, ""},
        {"zwlr_foreign_toplevel_manager_v1", 3, 2, ""},
        // Version 1 tells no fullscreen state: fullscreen windows stay unseen.
        {"zwlr_foreign_toplevel_manager_v1", 1, std::nullopt, ""},
        {"wp_viewporter", 1, std::nullopt, ""},  // not used
    };
    for (const Case& c : cases) {
        const GlobalBinding binding = bindingFor(c.interface, c.offered);
        EXPECT_EQ(binding.version, c.bound) << c.interface << " " << c.offered;
        EXPECT_EQ(binding.fallBack, c.fallBack) << c.interface << " " << c.offered;
    }
}

}  // namespace
}  // namespace pelmor
