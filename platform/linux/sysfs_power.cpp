// Reads the kernel's power-supply class and turns it into the system power status.
#include "platform/linux/sysfs_power.h"

#include "platform/linux/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

// How the read of one attribute file went.
enum class Outcome { Read, Missing, Failed };

// The trimmed text of an open attribute file, read from its start: sysfs answers every read
// from the start with the attribute's value as it is now, so a file kept open serves each
// query. The kernel answers reads of some attributes with an error (ENODATA, EIO, ENXIO) when
// the hardware cannot tell; that counts as a missing value, but not as a missing file.
Outcome readFromStart(int fd, std::optional<std::string>& text) {
    text.reset();
    // Attribute values are a word or a number; a page is the most sysfs ever returns.
    std::array<char, 256> buffer{};
    std::size_t length = 0;
    while (length < buffer.size()) {
        const std::size_t wanted = buffer.size() - length;
        const ssize_t count =
            ::pread(fd, buffer.data() + length, wanted, static_cast<off_t>(length));
        if (count < 0) {
            return Outcome::Failed;
        }
        length += static_cast<std::size_t>(count);
        // sysfs gives the whole value to one read, a regular file all it holds: a read that
        // comes back short has reached the end, and no further read is needed to tell.
        if (static_cast<std::size_t>(count) < wanted) {
            break;
        }
    }
    text = std::string(trimmed({buffer.data(), length}));
    return Outcome::Read;
}

int openAttribute(int dir, const char* name) {
    return ::openat(dir, name, O_RDONLY | O_CLOEXEC);
}

// The trimmed text of the attribute file `name` in the supply's directory `dir`.
Outcome readAttribute(int dir, const char* name, std::optional<std::string>& text) {
    text.reset();
    const FileDescriptor fd(openAttribute(dir, name));
    if (fd.get() < 0) {
        return errno == ENOENT ? Outcome::Missing : Outcome::Failed;
    }
    return readFromStart(fd.get(), text);
}

// Reads a file kept open since the listing. In a tree of ordinary files (a copy, a test bed) a
// file can be removed or replaced by a new one, which the old descriptor no longer shows: a
// file left without a name fails, and the supplies are listed again. A supply that leaves
// sysfs fails its reads.
Outcome readKept(const FileDescriptor& kept, std::optional<std::string>& text) {
    struct stat info {};
    if (::fstat(kept.get(), &info) != 0 || info.st_nlink == 0) {
        text.reset();
        return Outcome::Failed;
    }
    return readFromStart(kept.get(), text);
}

// A number that is not a whole integer counts as missing, though its file was read.
std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, number);
    if (error != std::errc{} || rest != end) {
        return std::nullopt;
    }
    return number;
}

Outcome readInteger(int dir, const char* name, std::optional<std::int64_t>& value) {
    std::optional<std::string> text;
    const Outcome outcome = readAttribute(dir, name, text);
    value = wholeNumber(text);
    return outcome;
}

using TextMember = std::optional<std::string> PowerSupplyAttributes::*;
using NumberMember = std::optional<std::int64_t> PowerSupplyAttributes::*;

struct TextFile {
    const char* name;
    TextMember member;
};
struct NumberFile {
    const char* name;
    NumberMember member;
};

constexpr std::array kTextFiles{
    TextFile{"type", &PowerSupplyAttributes::type},
    TextFile{"scope", &PowerSupplyAttributes::scope},
    TextFile{"status", &PowerSupplyAttributes::status},
};
constexpr std::array kNumberFiles{
    NumberFile{"online", &PowerSupplyAttributes::online},
    NumberFile{"present", &PowerSupplyAttributes::present},
    NumberFile{"capacity", &PowerSupplyAttributes::capacity},
    NumberFile{"energy_now", &PowerSupplyAttributes::energyNow},
    NumberFile{"energy_full", &PowerSupplyAttributes::energyFull},
    NumberFile{"charge_now", &PowerSupplyAttributes::chargeNow},
    NumberFile{"charge_full", &PowerSupplyAttributes::chargeFull},
    NumberFile{"voltage_max_design", &PowerSupplyAttributes::voltageMaxDesign},
    NumberFile{"voltage_min_design", &PowerSupplyAttributes::voltageMinDesign},
    NumberFile{"voltage_now", &PowerSupplyAttributes::voltageNow},
};

// The files of one supply that a listing found there (read, or there but failing).
struct FoundFiles {
    std::vector<const TextFile*> texts;
    std::vector<const NumberFile*> numbers;
};

PowerSupplyAttributes readAllAttributes(int dir, FoundFiles& found) {
    PowerSupplyAttributes supply;
    for (const TextFile& file : kTextFiles) {
        if (readAttribute(dir, file.name, supply.*file.member) != Outcome::Missing) {
            found.texts.push_back(&file);
        }
    }
    for (const NumberFile& file : kNumberFiles) {
        if (readInteger(dir, file.name, supply.*file.member) != Outcome::Missing) {
            found.numbers.push_back(&file);
        }
    }
    return supply;
}

// The supply's directory, followed through its link; -1 when it cannot be opened.
int openSupplyDirectory(const std::filesystem::path& dir) {
    return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
    const FileDescriptor fd(openSupplyDirectory(dir));
    FoundFiles found;
    return fd.get() < 0 ? PowerSupplyAttributes{} : readAllAttributes(fd.get(), found);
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

namespace {

bool isListedBattery(const PowerSupplyAttributes& supply) {
    return isBatteryType(supply) && !isDeviceScope(supply);
}

bool isValueFile(const TextFile* file) {
    return file->member == &PowerSupplyAttributes::status;
}

// Which of the found number files the status needs of this supply: a device's none, an
// adapter's `online`, a battery's `present` and `capacity`, its energy or charge figures where
// the capacity did not answer, and with several batteries the full figures and voltages that
// weigh them.
bool needsNumber(const PowerSupplyAttributes& supply, NumberMember member, bool weighed) {
    using A = PowerSupplyAttributes;
    if (isDeviceScope(supply)) {
        return false;
    }
    if (!isBatteryType(supply)) {
        return member == &A::online;
    }
    if (member == &A::present || member == &A::capacity) {
        return true;
    }
    const bool capacityAnswers = supply.capacity && *supply.capacity >= 0;
    const bool percentFigure = member == &A::energyNow || member == &A::energyFull ||
                               member == &A::chargeNow || member == &A::chargeFull;
    const bool weightFigure = member == &A::energyFull || member == &A::chargeFull ||
                              member == &A::voltageMaxDesign || member == &A::voltageMinDesign ||
                              member == &A::voltageNow;
    return (percentFigure && !capacityAnswers) || (weightFigure && weighed);
}

}  // namespace

// A supply as the last listing found it: its kind, and the files of the values to read, open.
struct SysfsPowerSource::KnownSupply {
    template <class File>
    struct KeptFile {
        const File* file;
        FileDescriptor fd;  // -1 when it could no longer be opened: the next query lists again
    };

    PowerSupplyAttributes kind;  // type and scope
    std::vector<KeptFile<TextFile>> texts;
    std::vector<KeptFile<NumberFile>> numbers;
    // The capacity answered at the listing, so the energy and charge figures are left unread:
    // a capacity that stops answering lists the supplies again.
    bool needsCapacity = false;

    // Keeps the kind of the supply just read, and opens the files the queries read again.
    void plan(int dir, const PowerSupplyAttributes& read, const FoundFiles& files, bool weighed) {
        kind.type = read.type;
        kind.scope = read.scope;
        const bool battery = isListedBattery(read);
        for (const TextFile* file : files.texts) {
            if (battery && isValueFile(file)) {
                texts.push_back({file, FileDescriptor(openAttribute(dir, file->name))});
            }
        }
        for (const NumberFile* file : files.numbers) {
            if (needsNumber(read, file->member, weighed)) {
                numbers.push_back({file, FileDescriptor(openAttribute(dir, file->name))});
            }
        }
        needsCapacity = battery && read.capacity && *read.capacity >= 0;
    }

    // Reads the kept files into `values`; false when one failed.
    bool read(PowerSupplyAttributes& values) const {
        values = kind;
        for (const auto& [file, fd] : texts) {
            if (readKept(fd, values.*file->member) != Outcome::Read) {
                return false;
            }
        }
        std::optional<std::string> text;
        for (const auto& [file, fd] : numbers) {
            if (readKept(fd, text) != Outcome::Read) {
                return false;
            }
            values.*file->member = wholeNumber(text);
        }
        // Without its capacity the charge comes from the figures left unread.
        return !needsCapacity || (values.capacity && *values.capacity >= 0);
    }
};

SysfsPowerSource::SysfsPowerSource(std::filesystem::path root) : root_(std::move(root)) {}

SysfsPowerSource::~SysfsPowerSource() = default;

SystemPowerStatus SysfsPowerSource::query() {
    if (keep_ && listed_) {
        if (const std::optional<SystemPowerStatus> status = readKnown()) {
            return *status;
        }
    }
    return listAndRead();
}

SystemPowerStatus SysfsPowerSource::listAndRead() {
    known_.clear();
    listed_ = false;
    std::error_code error;
    std::filesystem::directory_iterator entry(root_, error);
    if (error) {
        return {true, 1, kUnknown};
    }
    std::vector<PowerSupplyAttributes> supplies;
    std::vector<FileDescriptor> dirs;
    std::vector<FoundFiles> files;
    // An error part way through ends the listing; the supplies read so far still count.
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // Supplies are symlinks to their device directories; anything else is not a supply.
        FileDescriptor dir(openSupplyDirectory(entry->path()));
        if (dir.get() < 0) {
            continue;
        }
        files.emplace_back();
        supplies.push_back(readAllAttributes(dir.get(), files.back()));
        dirs.push_back(std::move(dir));
    }
    const SystemPowerStatus status = summarisePowerSupplies(supplies);
    if (!keep_ || error) {
        return status;
    }

    const bool weighed = std::count_if(supplies.begin(), supplies.end(), isListedBattery) > 1;
    known_.resize(supplies.size());
    for (std::size_t i = 0; i < supplies.size(); ++i) {
        known_[i].plan(dirs[i].get(), supplies[i], files[i], weighed);
    }
    values_.resize(known_.size());
    listed_ = true;
    return status;
}

std::optional<SystemPowerStatus> SysfsPowerSource::readKnown() {
    for (std::size_t i = 0; i < known_.size(); ++i) {
        if (!known_[i].read(values_[i])) {
            return std::nullopt;
        }
    }
    return summarisePowerSupplies(values_);
}

}  // namespace pelmor
