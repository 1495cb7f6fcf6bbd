// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace pelmor::test {

// Owns a uniquely named directory under the system's temporary path for as long as the object
// lives. It cannot be copied, as two owners would both remove the same directory.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp replaces the X characters in place, so afterwards this string holds the real
        // name.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelmor-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // A test may have taken rights away from the directory, and without them its entries could
        // not be removed.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string file(const char* name) const { return (path_ / name).string(); }

    // The order is unspecified, so sort before comparing several names.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            result.push_back(entry.path().filename().string());
        }
        return result;
    }

private:
    std::filesystem::path path_;
};

}  // namespace pelmor::test
