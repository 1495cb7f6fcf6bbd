// The history's append and trimming rule.
#include "monitor/history_log.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

TEST(HistoryLog, AppendBelowLimitKeepsEverything) {
    LogBuffer data{};
    std::int32_t count = 0;
    for (int i = 0; i < 179; ++i) {
        appendToLog(data, count, i % 101);
    }
    EXPECT_EQ(count, 179);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[178], 178 % 101);
}

TEST(HistoryLog, TheAppendThatReaches180Leaves150) {
    LogBuffer data{};
    std::int32_t count = 0;
    for (int i = 0; i < 179; ++i) {
        appendToLog(data, count, 1000 + i);  // distinct values to follow each entry
    }
    appendToLog(data, count, 77);
    ASSERT_EQ(count, 150);
    EXPECT_EQ(data[0], 1030);    // the former entry 30
    EXPECT_EQ(data[148], 1178);  // the former entry 178
    EXPECT_EQ(data[149], 77);    // the new sample
}

TEST(HistoryLog, TrimmedCountRepeatsTheRuleUntilBelow180) {
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 0}, {179, 179}, {180, 150}, {209, 179}, {210, 150}, {250, 160}, {1000, 160}};
    for (auto [count, expected] : cases) {
        EXPECT_EQ(trimmedCount(count), expected) << count;
    }
}

}  // namespace
}  // namespace pelmor
