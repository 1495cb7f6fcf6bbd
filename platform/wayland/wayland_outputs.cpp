// Each output's report is gathered event by event and taken as a whole at its done, whatever
// order its parts came in.
#include "platform/wayland/wayland_outputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <utility>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace pelmor {

// Tracks the compositor's outputs and turns their events into a logical area and a scale for each.
// The listeners write into the report of the Output passed as their data, and a done event makes
// the owner compute the published values and run the changed callback. An output and the
// xdg-output manager may be announced in either order: add and setManager both call watch, which
// creates the logical half once both are there. Pointers returned by find and holding stay valid
// until remove erases that output.
struct OutputListeners {
    static WaylandOutputs::Output& of(void* data) {
        return *static_cast<WaylandOutputs::Output*>(data);
    }
    static void geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*,
                         std::int32_t transform) {
        OutputReport& r = of(data).report;
        r.x = x;
        r.y = y;
        r.transform = transform;
    }
    static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                     std::int32_t height, std::int32_t) {
        // An output may announce several modes; those not in use must not overwrite the current
        // size.
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            of(data).report.modeWidth = width;
            of(data).report.modeHeight = height;
        }
    }
    static void done(void* data, wl_output*) { of(data).owner->done(of(data)); }
    static void scale(void* data, wl_output*, std::int32_t factor) {
        of(data).report.scale = factor;
    }
    // Handlers with nothing to do are still needed, because libwayland aborts when an event
    // reaches a null entry in the listener.
    static void name(void*, wl_output*, const char*) {}
    static void description(void*, wl_output*, const char*) {}

    static void logicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        of(data).report.logicalX = x;
        of(data).report.logicalY = y;
    }
    static void logicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        of(data).report.logicalWidth = width;
        of(data).report.logicalHeight = height;
    }
    // Sent by xdg-output before version 3; from then on the wl_output's done closes a report.
    static void logicalDone(void* data, zxdg_output_v1*) { done(data, nullptr); }
    static void logicalName(void*, zxdg_output_v1*, const char*) {}
    static void logicalDescription(void*, zxdg_output_v1*, const char*) {}

    // The entries are matched to events by position, so their order must follow the generated
    // listener struct.
    static constexpr wl_output_listener kOutput{geometry, mode, done, scale, name, description};
    static constexpr zxdg_output_v1_listener kLogical{logicalPosition, logicalSize, logicalDone,
                                                      logicalName, logicalDescription};
};

WaylandOutputs::WaylandOutputs(std::function<void()> changed) : changed_(std::move(changed)) {}

WaylandOutputs::~WaylandOutputs() = default;  // the proxies go with the display

void WaylandOutputs::add(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->owner = this;
    output->name = name;
    output->version = version;
    output->output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, version));
    // The listener keeps this raw address. It survives the move into outputs_ and the vector's
    // growth because the Output itself lives on the heap.
    wl_output_add_listener(output->output, &OutputListeners::kOutput, output.get());
    watch(*output);
    outputs_.push_back(std::move(output));
}

void WaylandOutputs::setManager(zxdg_output_manager_v1* manager) {
    manager_ = manager;
    // Catches up on outputs announced before the manager; later ones are watched from add.
    for (auto& output : outputs_) {
        watch(*output);
    }
}

void WaylandOutputs::watch(Output& output) {
    // The check on `logical` keeps an output from getting a second xdg_output.
    if (manager_ && !output.logical) {
        output.logical = zxdg_output_manager_v1_get_xdg_output(manager_, output.output);
        zxdg_output_v1_add_listener(output.logical, &OutputListeners::kLogical, &output);
    }
}

const WaylandOutputs::Output* WaylandOutputs::find(std::uint32_t name) const {
    const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                    [name](const auto& o) { return o->name == name; });
    return found == outputs_.end() ? nullptr : found->get();
}

void WaylandOutputs::remove(std::uint32_t name) {
    const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                   [name](const auto& o) { return o->name == name; });
    if (gone == outputs_.end()) {
        return;
    }
    // The xdg_output was made from the wl_output, so it is destroyed first.
    if ((*gone)->logical) {
        zxdg_output_v1_destroy((*gone)->logical);
    }
    // From version 3 on, the compositor frees its side of the output only when told so.
    if ((*gone)->version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release((*gone)->output);
    } else {
        wl_output_destroy((*gone)->output);
    }
    // Erased once its proxies are gone, as their listeners point into this Output. The callback
    // then runs with the list already without it.
    outputs_.erase(gone);
    changed_();
}

void WaylandOutputs::done(Output& output) {
    // The report is not cleared afterwards. If a later round brings only a new scale, the area is
    // computed again from the position and size told before.
    output.area = logicalArea(output.report);
    output.scale = outputScale(output.report.scale);
    changed_();
}

std::vector<OutputArea> WaylandOutputs::areas() const {
    std::vector<OutputArea> areas;
    for (const auto& output : outputs_) {
        areas.push_back(output->area);
    }
    return areas;
}

const WaylandOutputs::Output* WaylandOutputs::holding(WindowPosition position) const {
    if (outputs_.empty()) {
        return nullptr;
    }
    // The index from outputFor fits outputs_ because areas() lists the areas in the same order.
    // The check above keeps an empty list from being indexed.
    return outputs_[outputFor(position, areas())].get();
}

bool WaylandOutputs::holds(const Output* output) const {
    // Compares addresses only and never follows `output`, so a null pointer simply gives false.
    return std::any_of(outputs_.begin(), outputs_.end(),
                       [output](const auto& o) { return o.get() == output; });
}

}  // namespace pelmor
