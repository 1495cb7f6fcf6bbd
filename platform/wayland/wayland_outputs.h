// The compositor's outputs: where each lies on the layout and at which scale, from wl_output
// and, where the compositor offers it, xdg-output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "monitor/window_ops.h"
#include "platform/wayland/layer_placement.h"
#include "platform/wayland/output_geometry.h"

struct wl_output;
struct wl_registry;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace pelmor {

class WaylandOutputs {
public:
    struct Output {
        WaylandOutputs* owner = nullptr;
        std::uint32_t name = 0;     // the global's
        std::uint32_t version = 0;  // the wl_output's, as bound
        wl_output* output = nullptr;
        zxdg_output_v1* logical = nullptr;
        OutputReport report;  // as told so far; `area` and `scale` follow it at each done
        OutputArea area{};
        std::int32_t scale = 1;  // the pictures', within kLargestOutputScale
    };

    // `changed` runs whenever an output came, went, or told all of a change.
    explicit WaylandOutputs(std::function<void()> changed);
    ~WaylandOutputs();
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    void add(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // The output of the global `name`, if it is one.
    const Output* find(std::uint32_t name) const;
    void remove(std::uint32_t name);
    // Asks every output, now and later, for its logical place and size.
    void setManager(zxdg_output_manager_v1* manager);

    const std::vector<std::unique_ptr<Output>>& all() const { return outputs_; }
    std::vector<OutputArea> areas() const;
    // The output that holds `position`, else the nearest; nothing without outputs.
    const Output* holding(WindowPosition position) const;
    // Whether `output` is one of the outputs there are now.
    bool holds(const Output* output) const;

private:
    friend struct OutputListeners;
    void watch(Output& output);
    void done(Output& output);

    std::function<void()> changed_;
    zxdg_output_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace pelmor
