// Classification of power query results into charge, state and status text.
#include "monitor/power_status.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

struct Case {
    bool ok;
    int acLine;
    int percent;
    const char* text;
    int state;   // -1: no state (failed query)
    int charge;  // -1: no charge
};

class ClassifyPower : public testing::TestWithParam<Case> {};

TEST_P(ClassifyPower, GivesTextStateAndCharge) {
    const Case c = GetParam();
    const PowerReading r = classifyPower(
        {c.ok, static_cast<std::uint8_t>(c.acLine), static_cast<std::uint8_t>(c.percent)});
    EXPECT_EQ(r.text.view(), c.text);
    EXPECT_EQ(r.state ? static_cast<int>(*r.state) : -1, c.state);
    EXPECT_EQ(r.charge ? *r.charge : -1, c.charge);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClassifyPower,
    testing::Values(
        // External power is psOnLine at any charge.
        Case{true, 1, 85, "A 85%", psOnLine, 85}, Case{true, 1, 5, "A  5%", psOnLine, 5},
        Case{true, 1, 0, "A  0%", psOnLine, 0}, Case{true, 1, 100, "A100%", psOnLine, 100},
        // Battery thresholds are strict: 20 is low, 40 middle, 60 high.
        Case{true, 0, 19, "B 19%", psCritical, 19}, Case{true, 0, 20, "B 20%", psLow, 20},
        Case{true, 0, 39, "B 39%", psLow, 39}, Case{true, 0, 40, "B 40%", psMiddle, 40},
        Case{true, 0, 59, "B 59%", psMiddle, 59}, Case{true, 0, 60, "B 60%", psHigh, 60},
        Case{true, 0, 0, "B  0%", psCritical, 0},
        // Unknown line status counts as battery; so does any value other than exactly 1.
        Case{true, 255, 45, "B 45%", psMiddle, 45}, Case{true, 2, 45, "B 45%", psMiddle, 45},
        // Unknown charge (255), and anything above 100, is shown and logged as 100.
        Case{true, 0, 255, "B100%", psHigh, 100}, Case{true, 1, 255, "A100%", psOnLine, 100},
        Case{true, 0, 101, "B100%", psHigh, 100},
        // A failed query has no state and no charge.
        Case{false, 1, 50, "????", -1, -1}));

}  // namespace
}  // namespace pelmor
