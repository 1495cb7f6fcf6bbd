// What one power query means: the charge, the power state and the status text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmor {

// Index of the tray image and the indicator colour.
enum PowerState : std::int32_t {
    psOnLine = 0,    // external power, any charge
    psHigh = 1,      // battery, 60 % or more
    psMiddle = 2,    // battery, 40 to 59 %
    psLow = 3,       // battery, 20 to 39 %
    psCritical = 4,  // battery, under 20 %
};

// The answer of the system's power query, with the values Windows uses.
struct SystemPowerStatus {
    bool ok = false;                        // false: the query gave no answer at all
    std::uint8_t ACLineStatus = 255;        // 1 external power, 0 battery, 255 unknown
    std::uint8_t BatteryLifePercent = 255;  // 0 to 100, 255 unknown
};

// Where the power status comes from; asked once per tick.
class PowerSource {
public:
    virtual ~PowerSource() = default;
    // Queries the power status now.
    virtual SystemPowerStatus query() = 0;
};

// The tooltip text: "A%3d%%", "B%3d%%" or "????", kept inline so a tick allocates nothing.
class StatusText {
public:
    StatusText() = default;
    explicit StatusText(std::string_view text);
    std::string_view view() const { return {chars_.data(), length_}; }
    friend bool operator==(const StatusText& a, const StatusText& b) {
        return a.view() == b.view();
    }

private:
    std::array<char, 8> chars_{};
    std::size_t length_ = 0;
};

struct PowerReading {
    StatusText text;
    std::optional<std::int32_t> charge;  // empty when the query failed
    std::optional<PowerState> state;     // empty when the query failed
};

// Charge in percent from BatteryLifePercent: above 100 (255 is "unknown") counts as 100.
std::int32_t chargeFromPercent(std::uint8_t batteryLifePercent);

// The state on battery for a charge of 0 to 100.
PowerState batteryState(std::int32_t charge);

// The whole classification of one query result.
PowerReading classifyPower(const SystemPowerStatus& status);

}  // namespace pelmor
