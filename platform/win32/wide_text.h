// UTF-8 inside the program, UTF-16 at the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace pelmor::win32 {

// Invalid UTF-8 becomes U+FFFD rather than failing.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// The system's own words for a Win32 error code, as one line of UTF-8.
std::string systemErrorText(unsigned long code);

}  // namespace pelmor::win32
