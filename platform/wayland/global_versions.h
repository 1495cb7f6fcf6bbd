// Which version of each of the compositor's globals the program binds, and which it cannot do
// with at the version offered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor {

struct GlobalBinding {
    // The version to bind the global at; nothing for a global the program does not use, or
    // one too old to be of use.
    std::optional<std::uint32_t> version;
    // Why the layer-shell window gives way to the plain window, where the global is too old for
    // it ("wl_compositor 3, 4 needed"); empty otherwise.
    std::string fallBack;
};

// The binding of the global named `interface` when the compositor offers it at `offered`: the
// highest version the program knows, as long as the compositor has the lowest one it needs.
GlobalBinding bindingFor(std::string_view interface, std::uint32_t offered);

}  // namespace pelmor
