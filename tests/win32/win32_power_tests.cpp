// GetSystemPowerStatus's answers, as Windows reports them, through the program's reading.
#include "platform/win32/win32_power.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor {
namespace {

SYSTEM_POWER_STATUS recorded(BYTE acLine, BYTE flag, BYTE percent) {
    SYSTEM_POWER_STATUS status{};
    status.ACLineStatus = acLine;
    status.BatteryFlag = flag;
    status.BatteryLifePercent = percent;
    // Windows uses all bits set for a battery time it doesn't know, so no row here supplies a
    // remaining time.
    status.BatteryLifeTime = 0xFFFFFFFF;
    status.BatteryFullLifeTime = 0xFFFFFFFF;
    return status;
}

TEST(Win32Power, RecordedStatusesGiveTextAndState) {
    struct Case {
        const char* situation;
        SYSTEM_POWER_STATUS status;
        const char* text;
        int state;
    };
    // The percentage is padded to three places, so 5 gives "B  5%". An unknown percentage, 255, is
    // expected as 100, and an unknown line status, also 255, as battery power: "B100%" with
    // psHigh.
    const Case cases[] = {
        {"on line, full", recorded(1, 1, 100), "A100%", psOnLine},
        {"on line, charging", recorded(1, 8, 47), "A 47%", psOnLine},
        {"battery high", recorded(0, 1, 85), "B 85%", psHigh},
        {"battery low flag", recorded(0, 2, 31), "B 31%", psLow},
        {"battery critical", recorded(0, 4, 5), "B  5%", psCritical},
        {"no system battery", recorded(1, 128, 255), "A100%", psOnLine},
        {"all unknown", recorded(255, 255, 255), "B100%", psHigh},
    };
    for (const Case& c : cases) {
        const PowerReading reading = classifyPower(win32::fromSystemPowerStatus(true, c.status));
        EXPECT_EQ(std::string(reading.text.view()), c.text) << c.situation;
        // This must be an ASSERT, since the next check dereferences the optional. A row without a
        // state ends the test, and later rows don't run.
        ASSERT_TRUE(reading.state.has_value()) << c.situation;
        EXPECT_EQ(*reading.state, c.state) << c.situation;
    }
}

// The status passed in is a good one that would read "A100%" if the call had succeeded, so only
// the false flag can produce the unknown reading.
TEST(Win32Power, FailedCallIsTheUnknownStatus) {
    const PowerReading reading =
        classifyPower(win32::fromSystemPowerStatus(false, recorded(1, 1, 100)));
    EXPECT_EQ(std::string(reading.text.view()), "????");
    EXPECT_FALSE(reading.state.has_value());
    EXPECT_FALSE(reading.charge.has_value());
}

TEST(Win32Power, RealQueryAndClockAnswer) {
    // Whatever this machine has, the answer is one of the program's texts and minutes.
    const PowerReading reading = classifyPower(win32::Win32PowerSource().query());
    // Known readings have five characters: a letter, three places for the number and a percent
    // sign.
    EXPECT_TRUE(reading.text.view() == "????" || reading.text.view().size() == 5);
    const int minute = win32::LocalClock().minuteOfHour();
    EXPECT_GE(minute, 0);
    EXPECT_LE(minute, 59);
}

}  // namespace
}  // namespace pelmor
