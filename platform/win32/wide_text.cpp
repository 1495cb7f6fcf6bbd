// Conversions between the core's UTF-8 and the UTF-16 of the W functions.
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace pelmor::win32 {

std::wstring toWide(std::string_view utf8) {
    // The API takes its length as an int and treats a length of 0 as an error. Oversized text
    // gives an empty result as well.
    if (utf8.empty() || utf8.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The first call only measures, the second fills. With the size passed explicitly, no
    // terminator is counted and embedded nulls are converted like other characters.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    // The last two arguments, default character and its flag, must be null for CP_UTF8.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string systemErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Copied before the buffer is freed; a failed lookup gives an empty string.
    std::wstring words = length > 0 && text ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    // The system's messages end with a line break (and often a full stop) of their own.
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                              words.back() == L' ' || words.back() == L'.')) {
        words.pop_back();
    }
    // A code without a message still yields text, such as "error 12345".
    if (words.empty()) {
        return "error " + std::to_string(code);
    }
    return toUtf8(words) + " (error " + std::to_string(code) + ")";
}

}  // namespace pelmor::win32
