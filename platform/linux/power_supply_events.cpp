// Power-supply announcements through libudev's monitor. Its "udev" source carries the events
// once udev has handled them, the same messages a test bed (umockdev) sends, and its
// subsystem filter runs in the kernel, so announcements about other devices never wake the
// program.
#include "platform/linux/power_supply_events.h"

#include <libudev.h>

namespace pelmor {

std::unique_ptr<PowerSupplyEvents> PowerSupplyEvents::open() {
    udev* context = udev_new();
    if (!context) {
        return nullptr;
    }
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "power_supply", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0) {
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::unique_ptr<PowerSupplyEvents>(new PowerSupplyEvents(context, monitor));
}

PowerSupplyEvents::PowerSupplyEvents(udev* context, udev_monitor* monitor)
    : context_(context), monitor_(monitor) {}

PowerSupplyEvents::~PowerSupplyEvents() {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
}

int PowerSupplyEvents::fd() const {
    return udev_monitor_get_fd(monitor_);
}

bool PowerSupplyEvents::drain() {
    // The monitor's socket does not block: this ends when nothing more waits.
    bool any = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        any = true;
        udev_device_unref(device);
    }
    return any;
}

}  // namespace pelmor
