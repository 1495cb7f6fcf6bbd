// Where pelm.ini is put on Windows: beside the executable first, else %APPDATA%\Pelmor.
#include "platform/win32/settings_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/win32/scratch_folder.h"

namespace pelmor {
namespace {

// Checks which path settingsFilePath() picks when it is given an executable folder and a way to
// ask for the application data folder. The fixture makes both folders afresh under one scratch
// folder for each test. The second folder is handed over as a callback that counts its calls, so a
// test can tell whether it was asked for at all. The last test leaves the fixture aside and uses
// the folder the test program really runs from.
class SettingsPathTest : public ::testing::Test {
protected:
    test::ScratchFolder root_{L"pelmor-\x8a2d\x5b9a"};  // a folder with Japanese letters
    // Members are initialised in the order they are declared, so root_ has to stay above the paths
    // built from it.
    std::wstring exeDir_ = root_.wide(L"bin");
    std::wstring appData_ = root_.wide(L"Roaming");
    int appDataAsked_ = 0;
    std::function<std::wstring()> appData = [this] {
        ++appDataAsked_;
        return appData_;
    };

    void SetUp() override {
        CreateDirectoryW(exeDir_.c_str(), nullptr);
        CreateDirectoryW(appData_.c_str(), nullptr);
    }
};

TEST_F(SettingsPathTest, WritableExecutableFolderGetsTheFile) {
    EXPECT_EQ(win32::settingsFilePath(exeDir_, appData), exeDir_ + L"\\pelm.ini");
    EXPECT_EQ(appDataAsked_, 0) << "the user's folder is not touched needlessly";
    // Even the Pelmor folder is not made while the first choice works.
    EXPECT_EQ(GetFileAttributesW((appData_ + L"\\Pelmor").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(root_.entries(), 2U) << "the probe file is gone";
}

TEST_F(SettingsPathTest, FolderThatTakesNoFilesSendsItToTheUsersApplicationData) {
    // A folder that cannot take a new file: here one that is not there at all.
    const std::wstring gone = root_.wide(L"Program Files\\Pelmor");
    EXPECT_FALSE(win32::canCreateFilesIn(gone));
    EXPECT_EQ(win32::settingsFilePath(gone, appData), appData_ + L"\\Pelmor\\pelm.ini");
    const DWORD made = GetFileAttributesW((appData_ + L"\\Pelmor").c_str());
    ASSERT_NE(made, INVALID_FILE_ATTRIBUTES) << "the Pelmor folder is made";
    EXPECT_NE(made & FILE_ATTRIBUTE_DIRECTORY, 0U);
}

TEST_F(SettingsPathTest, ExistingFileBesideTheExecutableWins) {
    std::ofstream(std::filesystem::path(exeDir_) / L"pelm.ini") << "[Setup]\r\n";
    SetFileAttributesW(exeDir_.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(win32::settingsFilePath(exeDir_, appData), exeDir_ + L"\\pelm.ini");
    EXPECT_EQ(appDataAsked_, 0);
}

TEST_F(SettingsPathTest, NoApplicationDataFolderKeepsThePathBesideTheExecutable) {
    const std::wstring gone = root_.wide(L"missing");
    // An empty string from the callback means there is no such folder. The path beside the
    // executable is then returned although that folder does not exist.
    EXPECT_EQ(win32::settingsFilePath(gone, [] { return std::wstring(); }), gone + L"\\pelm.ini");
}

TEST(SettingsPath, ThisProgramsFolderIsWhereItRuns) {
    wchar_t self[MAX_PATH];
    const std::wstring exe(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    // The folder comes without a closing backslash, which is why callers add one before the file
    // name.
    EXPECT_EQ(win32::executableDirectory(), exe.substr(0, exe.find_last_of(L'\\')));
    EXPECT_EQ(win32::settingsFilePath(), win32::executableDirectory() + L"\\pelm.ini")
        << "the test programs' folder takes new files";
}

}  // namespace
}  // namespace pelmor
