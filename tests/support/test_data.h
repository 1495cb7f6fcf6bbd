// Where the test fixtures are: in the source tree, or beside the test programs on Windows,
// where the build copies them so that the tests run the same on any Windows machine.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace pelmor::test {

inline std::string testDataDirectory() {
#ifdef _WIN32
    // The narrow (ANSI) form on purpose: the fixtures are opened through narrow file streams.
    char exe[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe, length);
    return path.substr(0, path.find_last_of("\\/")) + "\\data";
#else
    return PELMOR_TEST_DATA;
#endif
}

}  // namespace pelmor::test
