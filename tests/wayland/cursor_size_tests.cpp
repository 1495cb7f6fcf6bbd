// XCURSOR_SIZE, as the desktop sets it or gets it wrong.
#include "platform/wayland/cursor_size.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

// Runs cursorSizeFrom over a table of setting strings: 1 and 512 are the accepted ends of the
// range and a leading space is allowed, while trailing text, 0, 513 and an overflowing number give
// 24.
TEST(CursorSize, TakenFromXcursorSizeWhenItIsAWholeNumberInRangeElse24) {
    struct Case {
        const char* value;
        int size;
    };
    const Case cases[] = {{nullptr, 24}, {"", 24},     {"32", 32},   {"48", 48},  {"1", 1},
                          {"512", 512},  {"0", 24},    {"-16", 24},  {"513", 24}, {"32px", 24},
                          {" 32", 32},   {"abc", 24},  {"99999999999999999999", 24}};
    for (const Case& c : cases) {
        EXPECT_EQ(cursorSizeFrom(c.value), c.size) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace pelmor
