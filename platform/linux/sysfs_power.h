// The power status on Linux, read from the kernel's power-supply class in sysfs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "monitor/power_status.h"

namespace pelmor {

// The attributes of one power supply that the status is built from. An empty value means the
// file is missing, cannot be read, or (for numbers) does not hold a whole integer.
struct PowerSupplyAttributes {
    std::optional<std::string> type;    // "Battery", "Mains", "USB", ...
    std::optional<std::string> scope;   // "System", "Device" or "Unknown"
    std::optional<std::string> status;  // "Charging", "Discharging", "Full", "Not charging", ...
    std::optional<std::int64_t> online;
    std::optional<std::int64_t> present;
    std::optional<std::int64_t> capacity;          // percent
    std::optional<std::int64_t> energyNow;         // µWh
    std::optional<std::int64_t> energyFull;        // µWh
    std::optional<std::int64_t> chargeNow;         // µAh
    std::optional<std::int64_t> chargeFull;        // µAh
    std::optional<std::int64_t> voltageMaxDesign;  // µV
    std::optional<std::int64_t> voltageMinDesign;  // µV
    std::optional<std::int64_t> voltageNow;        // µV
};

// Reads the attributes of the supply whose directory is `dir`; never throws.
PowerSupplyAttributes readPowerSupply(const std::filesystem::path& dir);

// Combines the supplies found in one reading into the answer of the power query.
//
// Supplies of scope "Device" (mice, keyboards, pens) are left out. Line power is any other
// supply that is not a battery and has a readable `online`. A system battery is a "Battery"
// whose `present` is not 0 and whose `status` can be read.
//
// ACLineStatus: 1 without a system battery or with any line power online; 0 when line power
// exists and all of it is offline; otherwise from the batteries' status: any "Discharging"
// gives 0, else any "Charging", "Full" or "Not charging" gives 1, else 255.
//
// BatteryLifePercent: 255 without a system battery or without any usable charge figure. The
// charge of one battery is its `capacity` when that is 0 or more (clamped to 100), else
// now over full in energy or, failing that, in charge units. With several batteries the
// result is weighted by their full energy (charge converted by the design voltage, else the
// present voltage, else 10 V); if any battery with a charge lacks a full figure, it is the
// plain mean instead. The result is rounded once, at the end.
//
// The query fails (ok false) only when the supplies give no answer: there is no system
// battery, yet some battery (not of device scope, not marked absent) is there whose status
// cannot be read, and no line power reports online. Reporting external power then could hide
// a battery that is running down, so the status is left unknown; a capacity that such a
// battery still gives is not used.
SystemPowerStatus summarisePowerSupplies(std::span<const PowerSupplyAttributes> supplies);

// Reads /sys/class/power_supply (or another root with the same layout).
//
// At first it lists the supplies and reads all their attributes on every query. Once told
// that every change of the supplies is announced to it (keepSupplies), it keeps the list and
// each supply's kind between queries, and keeps open, and reads again from the start, only the
// files of the values the status is built from: the adapter's `online`, a battery's `status`,
// `present` and `capacity` (its energy or charge figures where it gives no capacity, their
// full figures and voltages where several batteries are weighed). A kept file that fails to
// read or has lost its name, a capacity that turns unusable, or lookAgain() makes the query
// list the supplies again.
class SysfsPowerSource final : public PowerSource {
public:
    explicit SysfsPowerSource(std::filesystem::path root = "/sys/class/power_supply");
    ~SysfsPowerSource() override;
    SysfsPowerSource(const SysfsPowerSource&) = delete;
    SysfsPowerSource& operator=(const SysfsPowerSource&) = delete;

    // A root that cannot be opened counts as a desktop without a battery: external power and
    // an unknown charge.
    SystemPowerStatus query() override;

    // Keeps the list between queries from now on; lookAgain() must then follow every
    // announcement of a supply's change and every resume.
    void keepSupplies() { keep_ = true; }
    // A supply may have come, gone or changed its kind: the next query lists them again.
    void lookAgain() { listed_ = false; }

private:
    struct KnownSupply;

    SystemPowerStatus listAndRead();
    std::optional<SystemPowerStatus> readKnown();

    std::filesystem::path root_;
    bool keep_ = false;
    bool listed_ = false;
    std::vector<KnownSupply> known_;
    std::vector<PowerSupplyAttributes> values_;  // reused, so a tick allocates little
};

}  // namespace pelmor
