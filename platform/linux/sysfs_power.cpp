// Reads the kernel's power-supply class and turns it into the system power status.
#include "platform/linux/sysfs_power.h"

#include "platform/linux/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace pelmor {

namespace {

constexpr std::uint8_t kUnknown = 255;
// Assumed when a battery reports charge in µAh but no voltage to convert it with.
constexpr double kFallbackVolts = 10.0;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// The trimmed text of an attribute file. The kernel answers reads of some attributes with an
// error (ENODATA, EIO, ENXIO) when the hardware cannot tell; that counts as a missing file.
std::optional<std::string> readAttribute(const std::filesystem::path& file) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    // Attribute values are a word or a number; a page is the most sysfs ever returns.
    std::array<char, 256> buffer{};
    std::size_t length = 0;
    while (length < buffer.size()) {
        const ssize_t count = ::read(fd.get(), buffer.data() + length, buffer.size() - length);
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        length += static_cast<std::size_t>(count);
    }
    return std::string(trimmed({buffer.data(), length}));
}

std::optional<std::int64_t> readInteger(const std::filesystem::path& file) {
    const auto text = readAttribute(file);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc{} || rest != end) {
        return std::nullopt;
    }
    return value;
}

bool isDeviceScope(const PowerSupplyAttributes& supply) {
    return supply.scope == "Device";
}

bool isBatteryType(const PowerSupplyAttributes& supply) {
    return supply.type == "Battery";
}

bool isLinePower(const PowerSupplyAttributes& supply) {
    return !isDeviceScope(supply) && !isBatteryType(supply) && supply.online.has_value();
}

// A battery of the system that is in its slot, whether or not its status can be read.
bool isInstalledBattery(const PowerSupplyAttributes& supply) {
    return isBatteryType(supply) && !isDeviceScope(supply) && supply.present.value_or(1) != 0;
}

bool isSystemBattery(const PowerSupplyAttributes& supply) {
    return isInstalledBattery(supply) && supply.status.has_value();
}

double clampPercent(double percent) {
    return std::clamp(percent, 0.0, 100.0);
}

// now over full in percent, when both figures are usable.
std::optional<double> ratioPercent(std::optional<std::int64_t> now,
                                   std::optional<std::int64_t> full) {
    if (!now || !full || *full <= 0) {
        return std::nullopt;
    }
    return clampPercent(100.0 * static_cast<double>(*now) / static_cast<double>(*full));
}

// A capacity of 0 stands even beside energy figures, so an empty battery shows as empty; only
// a negative capacity is treated as missing.
std::optional<double> batteryPercent(const PowerSupplyAttributes& battery) {
    if (battery.capacity && *battery.capacity >= 0) {
        return clampPercent(static_cast<double>(*battery.capacity));
    }
    if (auto energy = ratioPercent(battery.energyNow, battery.energyFull)) {
        return energy;
    }
    return ratioPercent(battery.chargeNow, battery.chargeFull);
}

double batteryVolts(const PowerSupplyAttributes& battery) {
    for (const auto& microvolts :
         {battery.voltageMaxDesign, battery.voltageMinDesign, battery.voltageNow}) {
        if (microvolts && *microvolts > 0) {
            return static_cast<double>(*microvolts) / 1e6;
        }
    }
    return kFallbackVolts;
}

// The energy the battery holds when full, in watt-hours, if it says.
std::optional<double> fullWattHours(const PowerSupplyAttributes& battery) {
    if (battery.energyFull && *battery.energyFull > 0) {
        return static_cast<double>(*battery.energyFull) / 1e6;
    }
    if (battery.chargeFull && *battery.chargeFull > 0) {
        return static_cast<double>(*battery.chargeFull) / 1e6 * batteryVolts(battery);
    }
    return std::nullopt;
}

struct BatteryCharge {
    double percent;
    std::optional<double> fullWh;
};

// Weighted by size when every battery gives its size, so a small spare battery does not count
// as much as the main one; the plain mean otherwise, so no battery's charge is dropped.
std::optional<double> combinedPercent(const std::vector<BatteryCharge>& charges) {
    if (charges.empty()) {
        return std::nullopt;
    }
    const bool allSized = std::all_of(charges.begin(), charges.end(),
                                      [](const BatteryCharge& c) { return c.fullWh.has_value(); });
    double weighted = 0.0;
    double total = 0.0;
    for (const auto& charge : charges) {
        const double weight = allSized ? *charge.fullWh : 1.0;
        weighted += charge.percent * weight;
        total += weight;
    }
    return weighted / total;
}

std::uint8_t roundedPercent(std::optional<double> percent) {
    if (!percent) {
        return kUnknown;
    }
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(*percent), 0, 100));
}

std::uint8_t lineStatusFromBatteries(const std::vector<const PowerSupplyAttributes*>& batteries) {
    bool anyOnExternalPower = false;
    for (const auto* battery : batteries) {
        const std::string& status = *battery->status;
        if (status == "Discharging") {
            return 0;
        }
        anyOnExternalPower = anyOnExternalPower || status == "Charging" || status == "Full" ||
                             status == "Not charging";
    }
    return anyOnExternalPower ? 1 : kUnknown;
}

std::uint8_t lineStatus(std::span<const PowerSupplyAttributes> supplies,
                        const std::vector<const PowerSupplyAttributes*>& batteries) {
    if (batteries.empty()) {
        return 1;
    }
    bool anyLinePower = false;
    for (const auto& supply : supplies) {
        if (isLinePower(supply)) {
            if (*supply.online != 0) {
                return 1;
            }
            anyLinePower = true;
        }
    }
    return anyLinePower ? 0 : lineStatusFromBatteries(batteries);
}

bool anyLinePowerOnline(std::span<const PowerSupplyAttributes> supplies) {
    return std::any_of(supplies.begin(), supplies.end(), [](const PowerSupplyAttributes& s) {
        return isLinePower(s) && *s.online != 0;
    });
}

bool anyUnreadableBattery(std::span<const PowerSupplyAttributes> supplies) {
    return std::any_of(supplies.begin(), supplies.end(), [](const PowerSupplyAttributes& s) {
        return isInstalledBattery(s) && !s.status.has_value();
    });
}

}  // namespace

PowerSupplyAttributes readPowerSupply(const std::filesystem::path& dir) {
    PowerSupplyAttributes supply;
    supply.type = readAttribute(dir / "type");
    supply.scope = readAttribute(dir / "scope");
    supply.status = readAttribute(dir / "status");
    supply.online = readInteger(dir / "online");
    supply.present = readInteger(dir / "present");
    supply.capacity = readInteger(dir / "capacity");
    supply.energyNow = readInteger(dir / "energy_now");
    supply.energyFull = readInteger(dir / "energy_full");
    supply.chargeNow = readInteger(dir / "charge_now");
    supply.chargeFull = readInteger(dir / "charge_full");
    supply.voltageMaxDesign = readInteger(dir / "voltage_max_design");
    supply.voltageMinDesign = readInteger(dir / "voltage_min_design");
    supply.voltageNow = readInteger(dir / "voltage_now");
    return supply;
}

SystemPowerStatus summarisePowerSupplies(std::span<const PowerSupplyAttributes> supplies) {
    std::vector<const PowerSupplyAttributes*> batteries;
    for (const auto& supply : supplies) {
        if (isSystemBattery(supply)) {
            batteries.push_back(&supply);
        }
    }
    if (batteries.empty() && anyUnreadableBattery(supplies) && !anyLinePowerOnline(supplies)) {
        return {};
    }

    std::vector<BatteryCharge> charges;
    for (const auto* battery : batteries) {
        if (const auto percent = batteryPercent(*battery)) {
            charges.push_back({*percent, fullWattHours(*battery)});
        }
    }
    SystemPowerStatus status;
    status.ok = true;
    status.ACLineStatus = lineStatus(supplies, batteries);
    status.BatteryLifePercent = roundedPercent(combinedPercent(charges));
    return status;
}

SysfsPowerSource::SysfsPowerSource(std::filesystem::path root) : root_(std::move(root)) {}

SystemPowerStatus SysfsPowerSource::query() {
    std::error_code error;
    std::filesystem::directory_iterator entry(root_, error);
    if (error) {
        return {true, 1, kUnknown};
    }
    std::vector<PowerSupplyAttributes> supplies;
    // An error part way through ends the listing; the supplies read so far still count.
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // Supplies are symlinks to their device directories; anything else is not a supply.
        std::error_code typeError;
        if (entry->is_directory(typeError)) {
            supplies.push_back(readPowerSupply(entry->path()));
        }
    }
    return summarisePowerSupplies(supplies);
}

}  // namespace pelmor
