// Where the program's named icons are found: a build tree's themes, an installation's, none.
#include "platform/linux/icon_theme_place.h"

#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pelmor {
namespace {

namespace fs = std::filesystem;

// The file is not a real image; the tests compare only paths, so its being there is enough.
void makeStatusIcon(const fs::path& themes) {
    const fs::path folder = themes / "hicolor" / "16x16" / "status";
    fs::create_directories(folder);
    std::ofstream(folder / "pelmor-sun.png") << "png";
}

TEST(IconThemesBeside, FindsABuildTreesThemesThenAnInstallationsAndNoneElsewhere) {
    test::TemporaryDirectory root;
    const fs::path build = root.path() / "build";
    const fs::path bin = root.path() / "opt" / "bin";
    const fs::path copy = root.path() / "copy";
    fs::create_directories(build);
    fs::create_directories(bin);
    // An "icons" folder with a hicolor theme is not enough to be chosen: without the status icons
    // the answer is none.
    fs::create_directories(copy / "icons" / "hicolor" / "16x16" / "apps");  // no status icons
    makeStatusIcon(build / "icons");
    // The installation's themes are not inside "bin" but in "share/icons" next to it, so the
    // search has to go up one level.
    makeStatusIcon(root.path() / "opt" / "share" / "icons");

    EXPECT_EQ(iconThemesBeside(build.string()), (build / "icons").string());
    EXPECT_EQ(iconThemesBeside(bin.string()), (root.path() / "opt" / "share" / "icons").string());
    EXPECT_EQ(iconThemesBeside(copy.string()), std::nullopt);
    EXPECT_EQ(iconThemesBeside(""), std::nullopt);
}

TEST(IconThemeSearchPath, IsEmptyForAFolderHostsSearchAnyway) {
    struct Case {
        const char* themes;
        // Null stands for a variable that is not set, as opposed to one set to nothing.
        const char* xdgDataDirs;
        const char* expected;
    };
    for (const auto& [themes, dataDirs, expected] : {
             // Unset and empty both fall back to the standard folders "/usr/local/share" and
             // "/usr/share". A trailing slash in the list makes no difference. The last row sets a
             // list without "/usr/share", so even the system's own icons folder has to be named.
             Case{"/usr/share/icons", nullptr, ""},
             Case{"/usr/local/share/icons", "", ""},
             Case{"/usr/share/icons", "/opt/a/share:/usr/share/", ""},
             Case{"/opt/pelmor/share/icons", nullptr, "/opt/pelmor/share/icons"},
             Case{"/home/u/build/icons", "/usr/share", "/home/u/build/icons"},
             Case{"/usr/share/icons", "/opt/a/share", "/usr/share/icons"},
         }) {
        EXPECT_EQ(iconThemeSearchPath(themes, dataDirs), expected)
            << themes << " with " << (dataDirs ? dataDirs : "(unset)");
    }
}

}  // namespace
}  // namespace pelmor
