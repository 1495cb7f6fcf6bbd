// UTF-8 to UTF-16 and back at the Windows API, and the system's words for errors.
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "res/texts.h"

namespace pelmor {
namespace {

// Sends captions through both conversions, compares one with its exact UTF-16 units, and then
// checks what broken input and system errors turn into.
TEST(WideText, JapaneseCaptionsSurviveTheRoundTrip) {
    for (const char* text : {kAboutCaption, kOnTopCaption, kTrayCaption, kMenuExitCaption}) {
        EXPECT_EQ(win32::toUtf8(win32::toWide(text)), text);
    }
    EXPECT_EQ(win32::toWide(kTrayCaption),
              L"\xFF84\xFF9A\xFF72\x306B\xFF71\xFF72\xFF7A\xFF9D"
              L"\x3092\x8868\x793A\x3059\x308B");
    EXPECT_EQ(win32::toWide(""), L"");
}

TEST(WideText, InvalidUtf8BecomesReplacementCharacters) {
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    // The byte FF never occurs in valid UTF-8.
    const std::wstring wide = win32::toWide(
        "a\xFF"
        "b");
    EXPECT_EQ(wide.front(), L'a');
    EXPECT_EQ(wide.back(), L'b');
    EXPECT_NE(wide.find(L'\xFFFD'), std::wstring::npos);
}

TEST(WideText, ErrorsAreDescribedInWordsWithTheirCode) {
    const std::string text = win32::systemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_NE(text.find("(error 5)"), std::string::npos) << text;
    // Being longer than the bare code shows that there are words as well.
    EXPECT_GT(text.size(), std::string("(error 5)").size()) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

}  // namespace
}  // namespace pelmor
