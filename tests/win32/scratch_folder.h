// A fresh folder for one Windows test, removed with everything in it at the end (read-only
// files included).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace pelmor::test {

class ScratchFolder {
public:
    // `leaf` may hold any letters, to try paths beyond the system's code page.
    explicit ScratchFolder(const std::wstring& leaf = L"pelmor-test") {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                (leaf + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter));
        std::filesystem::create_directories(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::wstring wide(const wchar_t* name) const { return (path_ / name).wstring(); }
    // The UTF-8 form the core uses for paths.
    std::string utf8(const wchar_t* name) const {
        const std::u8string text = (path_ / name).u8string();
        return {text.begin(), text.end()};
    }
    std::size_t entries() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path_)) {
            ++count;
        }
        return count;
    }

private:
    std::filesystem::path path_;
};

}  // namespace pelmor::test
