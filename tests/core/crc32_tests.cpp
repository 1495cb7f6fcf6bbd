// The check value of a save: the CRC-32 every other tool computes.
#include "monitor/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor {
namespace {

TEST(Crc32, GivesTheStandardCheckValues) {
    EXPECT_EQ(crc32(""), 0x00000000U);
    EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
    EXPECT_EQ(crc32(std::string(512, '\0')), 0xB2AA7578U);
    EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339U);
}

}  // namespace
}  // namespace pelmor
