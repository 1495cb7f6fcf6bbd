// The kernel's announcements that a power supply changed (a charger plugged in or pulled out,
// a battery's state or charge), as udev passes them on.
#pragma once

#include <memory>

struct udev;
struct udev_monitor;

namespace pelmor {

class PowerSupplyEvents {
public:
    // A listener for the power_supply subsystem, or nothing where udev's announcements cannot
    // be had (no netlink socket, as in some containers): the timer then does all the sampling.
    static std::unique_ptr<PowerSupplyEvents> open();

    ~PowerSupplyEvents();
    PowerSupplyEvents(const PowerSupplyEvents&) = delete;
    PowerSupplyEvents& operator=(const PowerSupplyEvents&) = delete;

    // Becomes readable when announcements wait; never blocks a read.
    int fd() const;
    // Reads every waiting announcement; whether any was about a power supply.
    bool drain();

private:
    PowerSupplyEvents(udev* context, udev_monitor* monitor);

    udev* context_;
    udev_monitor* monitor_;
};

}  // namespace pelmor
