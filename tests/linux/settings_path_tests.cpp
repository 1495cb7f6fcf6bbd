// Where pelm.ini is put: beside a portable copy's executable first, else (and always for an
// installed program) in the configuration folder.
#include "platform/linux/settings_path.h"

#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pelmor {
namespace {

namespace fs = std::filesystem;

// Checks which path settingsFilePath picks for pelm.ini and which folders it makes on the way,
// then the helpers that judge the executable's folder. The path tests pass in the place, the
// executable's folder, the XDG value and the home folder, and most also pass a writability check,
// so the real environment does not decide the outcome. The fixture gives each test its own bin and
// home folders under a temporary root. The later tests turn to the real writability check and the
// real location of the test program.
constexpr SettingsPlace kPortable = SettingsPlace::BesideExecutable;
constexpr SettingsPlace kInstalled = SettingsPlace::ConfigurationFolder;

bool alwaysWritable(const std::string&) {
    return true;
}
bool neverWritable(const std::string&) {
    return false;
}

class SettingsPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        exeDir_ = root_ + "/bin";
        home_ = root_ + "/home";
        fs::create_directory(exeDir_);
        fs::create_directory(home_);
    }
    // Must stay declared before root_, whose initialiser reads tmp_.path(); members are
    // initialised in the order they are declared.
    test::TemporaryDirectory tmp_;
    std::string root_ = tmp_.path().string();
    std::string exeDir_;
    std::string home_;
};

TEST_F(SettingsPathTest, ExistingFileBesideTheExecutableIsUsedEvenWhenTheFolderIsReadOnly) {
    std::ofstream(exeDir_ + "/pelm.ini") << "[Setup]\n";
    // The check answers no, so only the file already being there can lead to this path: existence
    // is decided before writability.
    EXPECT_EQ(settingsFilePath(kPortable, exeDir_, nullptr, home_.c_str(), neverWritable),
              exeDir_ + "/pelm.ini");
    EXPECT_FALSE(fs::exists(home_ + "/.config"));
}

TEST_F(SettingsPathTest, WritableExecutableFolderGetsTheNewFile) {
    EXPECT_EQ(settingsFilePath(kPortable, exeDir_, nullptr, home_.c_str(), alwaysWritable),
              exeDir_ + "/pelm.ini");
    EXPECT_FALSE(fs::exists(home_ + "/.config")) << "no configuration folder is made needlessly";
}

TEST_F(SettingsPathTest, ReadOnlyExecutableFolderSendsTheFileToTheConfigurationFolder) {
    const std::string xdg = root_ + "/xdg";
    const std::string homeConfig = home_ + "/.config/pelmor/pelm.ini";
    struct Case {
        const char* xdgConfigHome;
        std::string expected;
    };
    // The XDG value counts only when it is an absolute path. Unset, empty and relative values all
    // lead to .config in the home folder.
    const Case cases[] = {
        {xdg.c_str(), xdg + "/pelmor/pelm.ini"},
        {nullptr, homeConfig},
        {"", homeConfig},
        {"relative/config", homeConfig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdgConfigHome == nullptr ? "(unset)" : c.xdgConfigHome);
        EXPECT_EQ(
            settingsFilePath(kPortable, exeDir_, c.xdgConfigHome, home_.c_str(), neverWritable),
            c.expected);
        // The path comes back with its folder already made, so the caller can create the file
        // straight away.
        EXPECT_TRUE(fs::is_directory(fs::path(c.expected).parent_path()));
    }
}

TEST_F(SettingsPathTest, MissingConfigurationFoldersAreMadePrivate) {
    const std::string xdg = root_ + "/not/there/yet";
    ASSERT_EQ(settingsFilePath(kPortable, exeDir_, xdg.c_str(), nullptr, neverWritable),
              xdg + "/pelmor/pelm.ini");
    for (const std::string& made : {root_ + "/not", xdg, xdg + "/pelmor"}) {
        SCOPED_TRACE(made);
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        // The mask keeps the group and other bits: 0700 leaves 0, while 0755 would leave 0055 and
        // fail.
        EXPECT_EQ(info.st_mode & 0077, 0u);
    }
}

TEST_F(SettingsPathTest, WithoutAnyConfigurationFolderTheFileStaysBesideTheExecutable) {
    // The cast gives the braced list one element type; a bare nullptr beside string literals would
    // not deduce.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home == nullptr ? "(unset)" : home);
        // With nowhere else to go, the path beside the executable is returned even though the
        // folder takes no new files.
        EXPECT_EQ(settingsFilePath(kPortable, exeDir_, nullptr, home, neverWritable),
                  exeDir_ + "/pelm.ini");
    }
    EXPECT_EQ(settingsFilePath(kPortable, "", nullptr, nullptr, alwaysWritable), "");
    EXPECT_EQ(settingsFilePath(kPortable, "", nullptr, home_.c_str(), alwaysWritable),
              home_ + "/.config/pelmor/pelm.ini")
        << "an unknown executable folder is never tried";
}

TEST_F(SettingsPathTest, ExecutableInTheRootFolderGetsNoDoubleSlash) {
    EXPECT_EQ(settingsFilePath(kPortable, "/", nullptr, nullptr, alwaysWritable), "/pelm.ini");
}

// /usr/bin/pelmor run as root must not leave /usr/bin/pelm.ini behind, a file no package owns:
// an installed program never even looks beside itself.
TEST_F(SettingsPathTest, InstalledProgramUsesTheConfigurationFolderWhateverItsOwnFolderAllows) {
    // For a portable copy this file would win, so passing it over shows that the place is decided
    // first.
    std::ofstream(exeDir_ + "/pelm.ini") << "[Setup]\n";
    // Fails the test if it is called at all. It returns true so that a wrong call would also steer
    // the result towards the executable's folder.
    const DirectoryCheck mustNotBeAsked = [](const std::string& dir) {
        ADD_FAILURE() << "asked whether " << dir << " takes new files";
        return true;
    };
    EXPECT_EQ(settingsFilePath(kInstalled, exeDir_, nullptr, home_.c_str(), mustNotBeAsked),
              home_ + "/.config/pelmor/pelm.ini");
    EXPECT_TRUE(fs::is_directory(home_ + "/.config/pelmor"));
    const std::string xdg = root_ + "/xdg";
    EXPECT_EQ(settingsFilePath(kInstalled, exeDir_, xdg.c_str(), home_.c_str(), mustNotBeAsked),
              xdg + "/pelmor/pelm.ini");
}

TEST_F(SettingsPathTest, InstalledProgramWithoutAnyConfigurationFolderKeepsNoFile) {
    // An empty path means that no file is kept. A portable copy falls back to its own folder here
    // instead.
    EXPECT_EQ(settingsFilePath(kInstalled, exeDir_, nullptr, nullptr, alwaysWritable), "");
    EXPECT_EQ(settingsFilePath(kInstalled, exeDir_, "relative", "relative", alwaysWritable), "");
}

TEST(SettingsPlaceTest, BuildsForInstallationAndSystemFoldersCountAsInstalled) {
    struct Case {
        const char* exeDir;
        bool builtForInstallation;
        SettingsPlace expected;
    };
    // System folders match by whole components from the start of the path: /usr itself counts, but
    // /usrlocal/bin, /optional and /tmp/unpacked/usr/bin do not. A build made for installation
    // counts as installed wherever it lies.
    const Case cases[] = {
        {"/usr/bin", false, kInstalled},
        {"/usr/local/bin", false, kInstalled},
        {"/usr", false, kInstalled},
        {"/bin", false, kInstalled},
        {"/sbin", false, kInstalled},
        {"/opt/pelmor", false, kInstalled},
        {"/home/me/.local/bin", true, kInstalled},
        {"/home/me/pelmor/build", false, kPortable},
        {"/tmp/unpacked/usr/bin", false, kPortable},
        {"/usrlocal/bin", false, kPortable},
        {"/optional", false, kPortable},
        {"/", false, kPortable},
        {"", false, kPortable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exeDir) + (c.builtForInstallation ? " (installed build)" : ""));
        EXPECT_EQ(settingsPlaceFor(c.exeDir, c.builtForInstallation), c.expected);
    }
}

// The real check, not an injected one: /proc takes no new files even for root, which a
// permission-bit check such as access(W_OK) would miss.
TEST_F(SettingsPathTest, RealWritabilityCheckTriesToMakeAFile) {
    EXPECT_TRUE(canCreateFilesIn(exeDir_));
    EXPECT_TRUE(fs::is_empty(exeDir_)) << "the probe file is removed again";
    EXPECT_FALSE(canCreateFilesIn("/proc"));
    EXPECT_FALSE(canCreateFilesIn(root_ + "/missing"));

    // No check is passed here, so the real one decides.
    EXPECT_EQ(settingsFilePath(kPortable, "/proc", nullptr, home_.c_str()),
              home_ + "/.config/pelmor/pelm.ini");
    EXPECT_EQ(settingsFilePath(kPortable, exeDir_, nullptr, home_.c_str()), exeDir_ + "/pelm.ini");
}

TEST(ExecutableDirectoryTest, IsTheAbsoluteFolderHoldingThisTestProgram) {
    const std::string dir = executableDirectory();
    // Stops the test here on an empty string, for which front() and back() are undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_NE(dir.back(), '/');
    // Tied to the name of the test binary: renaming the build target means changing this too.
    EXPECT_TRUE(fs::is_regular_file(dir + "/settings_path_tests"));
}

}  // namespace
}  // namespace pelmor
