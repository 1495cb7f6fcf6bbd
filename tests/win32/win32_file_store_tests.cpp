// The settings file on the Windows file API: exact bytes, crash-safe replacement, and a file
// that is read-only, held open by another program, too large or missing.
#include "platform/win32/win32_file_store.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/win32/folder_flush.h"
#include "platform/win32/wide_text.h"
#include "tests/support/other_copy.h"
#include "tests/support/saved_settings.h"
#include "tests/win32/scratch_folder.h"

namespace pelmor {
namespace {

using win32::toWide;

// Binary mode keeps CR LF as it is on the disk. A file that cannot be opened gives an empty
// string, not an error.
std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is written and closed by the end of the statement and no
// handle of ours gets in the way of the store. An existing file is cut to nothing first.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string kOld = "[log]\r\n0=50\r\n1=\r\n";
const std::string kNew = "[log]\r\n0=50\r\n1=49\r\n2=\r\n[Setup]\r\nontop=1\r\n";

// Gives each test an empty folder, a store and one file path in two forms: ini_ for the test's own
// calls and path_, in UTF-8, for the store. The folder is declared first because the paths are
// built from it, and it is destroyed last, after the store is gone.
class FileStoreTest : public ::testing::Test {
protected:
    test::ScratchFolder folder_{L"pelmor-\x30c6\x30b9\x30c8"};  // Japanese letters on the way
    win32::Win32FileStore store_;
    std::filesystem::path ini_ = folder_.path() / L"pelm.ini";
    std::string path_ = folder_.utf8(L"pelm.ini");
};

TEST_F(FileStoreTest, MissingFileIsMissingNotAnError) {
    const auto result = store_.read(path_);
    EXPECT_EQ(result.status, FileStore::Status::Missing);
    // A folder that is not there counts as a missing file too.
    EXPECT_EQ(store_.read(folder_.utf8(L"no folder\\pelm.ini")).status, FileStore::Status::Missing);
}

TEST_F(FileStoreTest, ReplaceWritesExactBytesAndReadGivesThemBack) {
    const std::string bytes = kNew + std::string("\x83\x65\r\n\n\r", 5);  // CR, LF, Shift-JIS
    EXPECT_EQ(store_.replace(path_, bytes), "");  // no old file: moved into place
    EXPECT_EQ(contentOf(ini_), bytes);
    // kOld is shorter than what it replaces, so a tail left from the longer content would show.
    EXPECT_EQ(store_.replace(path_, kOld), "");  // old file: replaced
    EXPECT_EQ(contentOf(ini_), kOld);
    const auto result = store_.read(path_);
    EXPECT_EQ(result.status, FileStore::Status::Ok);
    EXPECT_EQ(result.bytes, kOld);
    EXPECT_EQ(folder_.entries(), 1U) << "no temporary file is left";
}

TEST_F(FileStoreTest, ReplaceKeepsTheOldFilesAttributes) {
    writeFile(ini_, kOld);
    // The new content arrives in a file of its own, so the old file's attributes survive only if
    // they are carried over.
    SetFileAttributesW(ini_.c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(store_.replace(path_, kNew), "");
    EXPECT_EQ(contentOf(ini_), kNew);
    EXPECT_NE(GetFileAttributesW(ini_.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
}

// The file's access list in its text form ("D:P(A;;FA;;;WD)"), or "" when it cannot be read.
std::wstring accessListOf(const std::filesystem::path& path) {
    DWORD size = 0;
    // Called without a buffer, this only reports the size needed, so its failure is expected. A
    // size still at 0 means that the list cannot be read at all.
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> descriptor(size);
    LPWSTR text = nullptr;
    // The order matters: the descriptor is converted only after it has been read. `text` is
    // allocated only when the last call succeeds, so the early return has nothing to free.
    if (size == 0 ||
        !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size,
                          &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return {};
    }
    std::wstring list = text;
    // The converted text is allocated by the system and is freed here once it has been copied.
    LocalFree(text);
    return list;
}

TEST_F(FileStoreTest, ReplaceKeepsTheOldFilesPermissions) {
    writeFile(ini_, kOld);
    PSECURITY_DESCRIPTOR restricted = nullptr;
    // The text stands for a protected list with a single entry, full access for everyone. Being
    // protected, it takes nothing from the folder, so a new file that merely inherited its list
    // would differ from it.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &restricted, nullptr));
    ASSERT_TRUE(SetFileSecurityW(ini_.c_str(), DACL_SECURITY_INFORMATION, restricted));
    LocalFree(restricted);
    const std::wstring before = accessListOf(ini_);
    if (before.find(L"D:P") == std::wstring::npos) {
        GTEST_SKIP() << "this system keeps no access list of its own for a file";  // Wine
    }

    EXPECT_EQ(store_.replace(path_, kNew), "");
    EXPECT_EQ(contentOf(ini_), kNew);
    // Compared with what was read back before the save, not with the text above, as the system may
    // word the same list differently.
    EXPECT_EQ(accessListOf(ini_), before);
}

// Tells whether a save began to write its temporary file.
class WritingSeen : public win32::Win32FileStore {
public:
    // Set by the hook and not reset, so each test that asks makes its own store.
    bool wrote = false;

protected:
    void halfWritten(const std::wstring&) override { wrote = true; }
};

TEST_F(FileStoreTest, ReadOnlyFileIsLeftAsItWasWithAReasonBeforeAnythingIsMade) {
    writeFile(ini_, kOld);
    SetFileAttributesW(ini_.c_str(), FILE_ATTRIBUTE_READONLY);
    WritingSeen store;
    const std::string error = store.replace(path_, kNew);
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    // Counting the entries afterwards cannot show this: a temporary file that was made and deleted
    // again would leave the same count.
    EXPECT_FALSE(store.wrote) << "no temporary file that a kill could leave";
    EXPECT_EQ(contentOf(ini_), kOld);
    EXPECT_EQ(folder_.entries(), 1U) << "no temporary file is left";
}

TEST_F(FileStoreTest, FileHeldOpenWithoutSharingIsLeftAsItWas) {
    writeFile(ini_, kOld);
    // A share mode of 0 makes every other attempt to open the file for reading or writing fail
    // with error 32, a sharing violation, until the handle is closed.
    HANDLE held = CreateFileW(ini_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const auto read = store_.read(path_);
    EXPECT_EQ(read.status, FileStore::Status::Failed);
    EXPECT_NE(read.error.find("(error 32)"), std::string::npos) << read.error;
    WritingSeen store;
    const std::string error = store.replace(path_, kNew);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(store.wrote);
    // Closed before the content is checked, since contentOf() could not open the file either.
    CloseHandle(held);

    EXPECT_EQ(contentOf(ini_), kOld);
    EXPECT_EQ(folder_.entries(), 1U) << "no temporary file is left";
}

// Tries the rule on facts filled in by hand, so file systems that the test machine lacks are
// covered too. A row gives, in order: whether it is a disk file, its attributes, how many names it
// has, whether files have owners there, and whether the owner is us. The last one counts only if
// the one before it is true: {true, false} is refused, {false, false} is taken.
TEST(LeftoverRule, APlainFileWithOneNameIsTakenAndItsOwnerCountsWhereFilesHaveOwners) {
    struct Case {
        const char* what;
        win32::LeftoverFacts facts;
        bool taken;
    };
    const DWORD normal = FILE_ATTRIBUTE_ARCHIVE;
    const Case cases[] = {
        {"ours, on NTFS", {true, normal, 1, true, true}, true},
        {"another user's, on NTFS", {true, normal, 1, true, false}, false},
        {"on FAT32, exFAT or a share without owners", {true, normal, 1, false, false}, true},
        {"hidden and system, as a user may mark it",
         {true, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 1, true, true},
         true},
        {"a second name of another file", {true, normal, 2, true, true}, false},
        {"a second name, where files have no owners", {true, normal, 2, false, false}, false},
        {"read-only", {true, FILE_ATTRIBUTE_READONLY, 1, true, true}, false},
        {"read-only, where files have no owners",
         {true, FILE_ATTRIBUTE_READONLY, 1, false, false},
         false},
        {"a link", {true, FILE_ATTRIBUTE_REPARSE_POINT, 1, false, false}, false},
        {"a folder", {true, FILE_ATTRIBUTE_DIRECTORY, 1, true, true}, false},
        {"a device or a pipe", {false, normal, 1, false, false}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::mayTakeLeftover(c.facts), c.taken) << c.what;
    }
}

TEST_F(FileStoreTest, FolderThatIsNotThereFailsWithoutDebris) {
    const std::string error = store_.replace(folder_.utf8(L"gone\\pelm.ini"), kNew);
    // The temporary file is what cannot be made in a folder that is not there, so the reason names
    // it.
    EXPECT_NE(error.find("temporary file"), std::string::npos) << error;
    EXPECT_EQ(folder_.entries(), 0U);
}

TEST_F(FileStoreTest, FileFarLargerThanAnySettingsFileIsNotRead) {
    // 2 << 20 is 2,097,152 bytes, or 2 MiB.
    writeFile(ini_, std::string(2 << 20, 'x'));
    const auto result = store_.read(path_);
    EXPECT_EQ(result.status, FileStore::Status::Failed);
    EXPECT_EQ(result.error, kSettingsFileTooLarge);
}

TEST_F(FileStoreTest, FolderInPlaceOfTheFileIsAnError) {
    CreateDirectoryW(ini_.c_str(), nullptr);
    EXPECT_EQ(store_.read(path_).status, FileStore::Status::Failed);
    EXPECT_FALSE(store_.replace(path_, kNew).empty());
}

// Makes the Users group the file's owner; false where the system keeps no owner of a file's own.
bool giveToAnotherOwner(const std::filesystem::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BU", SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    // The result is kept, not returned at once, so that the descriptor is freed whether or not the
    // owner could be set.
    const bool set = SetFileSecurityW(path.c_str(), OWNER_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> now(size);
    LPWSTR text = nullptr;
    // The owner is read back because a successful call alone does not prove that the file system
    // kept it.
    if (!set || size == 0 ||
        !GetFileSecurityW(path.c_str(), OWNER_SECURITY_INFORMATION, now.data(), size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(
            now.data(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION, &text, nullptr)) {
        return false;
    }
    const bool taken = std::wstring(text) == L"O:BU";
    LocalFree(text);
    return taken;
}

TEST_F(FileStoreTest, FindsOurTemporariesAndTheReplacesBackupsButNothingElse) {
    writeFile(ini_, kOld);
    // A temporary is a dot, the file's name, a dot and six letters or digits. A backup is "rf",
    // one to four hex digits and ".tmp", in either case of letters: rf1a2b.tmp has four, RFA.TMP
    // has one.
    const std::set<std::wstring> found = {L".pelm.ini.A1B2C3", L".pelm.ini.00ff9z", L"rf1a2b.tmp",
                                          L"RFA.TMP"};
    // Each of these breaks the pattern in one place: five or seven characters instead of six, no
    // leading dot, a hyphen, another file's name, five hex digits, letters that are not hex, no
    // digits, or something before "rf".
    const wchar_t* others[] = {L".pelm.ini.A1B2C", L".pelm.ini.A1B2C3D", L"pelm.ini.A1B2C3",
                               L".pelm.ini.bak",   L".pelm.ini.A1-2C3",  L".other.ini.A1B2C3",
                               L"rf12345.tmp",     L"rfxyz.tmp",         L"rf.tmp",
                               L"xrf1.tmp"};
    for (const std::wstring& name : found) {
        writeFile(folder_.path() / name, kNew);
    }
    for (const wchar_t* name : others) {
        writeFile(folder_.path() / name, kNew);
    }
    // From here on the names do fit the pattern, and it is the thing itself that has to be
    // refused: a folder, a read-only file, a second name, another owner.
    CreateDirectoryW(folder_.wide(L".pelm.ini.FOLDER").c_str(), nullptr);
    writeFile(folder_.path() / L".pelm.ini.RDONLY", kNew);
    SetFileAttributesW(folder_.wide(L".pelm.ini.RDONLY").c_str(), FILE_ATTRIBUTE_READONLY);
    // Another name of someone's file, and a file of another owner.
    writeFile(folder_.path() / L"victim", kNew);
    // The link gives victim's data a second name. Taking it for a leftover would mean acting on a
    // file that is still in use under its own name.
    ASSERT_TRUE(CreateHardLinkW(folder_.wide(L".pelm.ini.HRDLNK").c_str(),
                                folder_.wide(L"victim").c_str(), nullptr));
    writeFile(folder_.path() / L".pelm.ini.OTHERS", kNew);
    // Remembered because two later checks depend on whether the change of owner worked.
    const bool otherOwner = giveToAnotherOwner(folder_.path() / L".pelm.ini.OTHERS");

    std::set<std::wstring> listed;
    for (const auto& leftover : store_.leftovers(path_)) {
        const std::wstring name = std::filesystem::path(toWide(leftover.path)).filename();
        listed.insert(name);
        EXPECT_EQ(leftover.kind, name.starts_with(L".") ? FileStore::Leftover::Kind::Temporary
                                                        : FileStore::Leftover::Kind::Backup);
    }
    if (!otherOwner) {
        // Erasing a name that was not listed does nothing, so this only evens out the two kinds of
        // system.
        listed.erase(L".pelm.ini.OTHERS");  // where owners cannot be set, it is ours after all
    }
    EXPECT_EQ(listed, found);

    // Deleting refuses all but what was listed: what a user made read-only, folders, links.
    for (const wchar_t* name : {L".pelm.ini.RDONLY", L".pelm.ini.FOLDER", L".pelm.ini.HRDLNK",
                                L".pelm.ini.OTHERS", L"rf1a2b.tmp"}) {
        // rf1a2b.tmp is the one name here that was listed, so it shows that discard() does delete;
        // the refusals alone would also pass if it did nothing.
        store_.discard(folder_.utf8(name));
    }
    for (const wchar_t* name :
         {L".pelm.ini.RDONLY", L".pelm.ini.FOLDER", L".pelm.ini.HRDLNK", L"victim"}) {
        EXPECT_TRUE(std::filesystem::exists(folder_.path() / name)) << win32::toUtf8(name);
    }
    // Kept if it belongs to someone else, deleted if the owner could not be changed.
    EXPECT_EQ(std::filesystem::exists(folder_.path() / L".pelm.ini.OTHERS"), otherOwner);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / L"rf1a2b.tmp"));
    EXPECT_EQ(contentOf(ini_), kOld);
}

// A start on real files, through the settings file's own rule.
class StartTest : public FileStoreTest {
protected:
    // Loads through a new SettingsFile each time, as a new run would, but on the fixture's store.
    // What it reports is added to errors_.
    StoredSettings start() {
        SettingsFile file(path_, store_,
                          [this](std::string_view line) { errors_.emplace_back(line); });
        return file.load({1920, 1080});
    }
    void writeAged(const wchar_t* name, const std::string& bytes, int hoursAgo) {
        // The time is set after writing, since writing would bring it back to the present.
        writeFile(folder_.path() / name, bytes);
        std::filesystem::last_write_time(
            folder_.path() / name,
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
    }
    std::vector<std::string> errors_;
};

TEST_F(StartTest, WhatAReplaceFileWCutShortLeftBecomesTheFileAgain) {
    // No file: the new one complete under its temporary name, the old one as the backup.
    writeAged(L"rf3c.tmp", test::savedSettingsFile(149), 2);
    // The temporary is the younger of the two and holds 150 where the backup holds 149, so the
    // count below tells which one was taken.
    writeAged(L".pelm.ini.0A1B2C", test::savedSettingsFile(150), 1);
    const StoredSettings settings = start();
    EXPECT_EQ(settings.LogCount, 150);
    EXPECT_EQ(settings.x, 300);
    EXPECT_EQ(contentOf(ini_), test::savedSettingsFile(150));
    EXPECT_EQ(folder_.entries(), 1U) << "neither the temporary nor the backup is left";
    ASSERT_EQ(errors_.size(), 1U);
    EXPECT_NE(errors_[0].find(".pelm.ini.0A1B2C"), std::string::npos) << errors_[0];
}

TEST_F(StartTest, HalfWrittenTemporaryGoesAndOneBeingWrittenStays) {
    writeAged(L"pelm.ini", test::savedSettingsFile(20), 2);
    const std::string whole = test::savedSettingsFile(150);
    // Its count is higher than the 20 in place, so only its being cut off can rule it out.
    writeAged(L".pelm.ini.0A1B2C", whole.substr(0, whole.size() / 2), 1);
    // An open handle without sharing stands for another copy in the middle of its save. The file
    // is also empty, so nothing but that handle keeps it from being cleared away like the
    // half-written one.
    HANDLE writing = CreateFileW(folder_.wide(L".pelm.ini.BUSY01").c_str(), GENERIC_WRITE, 0,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);
    EXPECT_EQ(start().LogCount, 20);
    CloseHandle(writing);
    EXPECT_EQ(contentOf(ini_), test::savedSettingsFile(20));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / L".pelm.ini.0A1B2C"));
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / L".pelm.ini.BUSY01"));
    // Clearing away a broken leftover is not reported when the file itself is whole.
    EXPECT_TRUE(errors_.empty());
}

TEST_F(StartTest, LeftoverIsHeldFromItsCheckUntilItIsSettled) {
    writeFile(folder_.path() / L".pelm.ini.0A1B2C", "checked");
    const std::wstring leftover = folder_.wide(L".pelm.ini.0A1B2C");
    // Listing does more than look: it reads each leftover and keeps it open, and that hold is what
    // the checks below run into.
    const auto found = store_.leftovers(path_);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].content.bytes, "checked");
    // Nobody else takes it, writes it, renames it or deletes it meanwhile.
    EXPECT_TRUE(win32::Win32FileStore().leftovers(path_).empty());
    EXPECT_FALSE(DeleteFileW(leftover.c_str()));
    EXPECT_FALSE(MoveFileExW(leftover.c_str(), ini_.c_str(), MOVEFILE_REPLACE_EXISTING));
    // This call offers every kind of sharing itself, so a refusal can only come from the handle
    // that the first store holds.
    EXPECT_EQ(CreateFileW(leftover.c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Let go of, it is found again; put in place, it is the file.
    store_.letGoOfLeftovers();
    // Listing again takes hold of the leftover once more, so restore() works on a file that is
    // held, as it is during a start.
    ASSERT_EQ(store_.leftovers(path_).size(), 1U);
    EXPECT_EQ(store_.restore(found[0].path, path_), "");
    EXPECT_EQ(contentOf(ini_), "checked");
    EXPECT_EQ(folder_.entries(), 1U);
}

// Another copy starts, and settles what saves left, while this one is about to rename.
class CopyStartsBeforeTheRename : public win32::Win32FileStore {
public:
    explicit CopyStartsBeforeTheRename(std::string path) : path_(std::move(path)) {}

protected:
    // Runs a whole start inside the save that called the hook. It uses a plain store, whose hook
    // does not start another copy, so this does not repeat itself.
    void beforeReplace(const std::wstring&) override {
        win32::Win32FileStore store;
        SettingsFile(path_, store, [](std::string_view) {}).load({1920, 1080});
    }

private:
    std::string path_;
};

// At the hook the folder holds the old file with 20 and a complete temporary with 21. To a
// starting copy that looks like a newer leftover; if it took it, the rename would find its source
// gone.
TEST_F(StartTest, TemporaryFileAboutToBeRenamedIsNotTakenByAStartingCopy) {
    writeAged(L"pelm.ini", test::savedSettingsFile(20), 1);
    CopyStartsBeforeTheRename saving(path_);
    const std::string next = test::savedSettingsFile(21, 300, 2);
    EXPECT_EQ(saving.replace(path_, next), "");
    EXPECT_EQ(contentOf(ini_), next);
    EXPECT_EQ(folder_.entries(), 1U);
}

// Stops the replacement at its most fragile moment, as a crash or a power cut would.
class CrashingStore : public win32::Win32FileStore {
protected:
    // The exception leaves replace() after the temporary file is complete and before the rename,
    // so the last step is never made.
    void beforeReplace(const std::wstring&) override { throw std::runtime_error("crash"); }
};

TEST_F(StartTest, CrashBeforeTheRenameLeavesTheOldFileWholeAndTheNextStartTakesTheNew) {
    writeAged(L"pelm.ini", test::savedSettingsFile(20), 1);
    // Set so that the check at the end can tell whether recovery keeps the old file's attributes,
    // as a normal save does.
    SetFileAttributesW(ini_.c_str(), FILE_ATTRIBUTE_HIDDEN);
    CrashingStore crashing;
    const std::string next = test::savedSettingsFile(21, 300, 2);  // the next save's count
    EXPECT_THROW(crashing.replace(path_, next), std::runtime_error);
    EXPECT_EQ(contentOf(ini_), test::savedSettingsFile(20));
    // The old file and the finished temporary, which the next start has to find.
    EXPECT_EQ(folder_.entries(), 2U);

    EXPECT_EQ(start().LogCount, 21);
    EXPECT_EQ(contentOf(ini_), next);
    EXPECT_NE(GetFileAttributesW(ini_.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
    EXPECT_EQ(folder_.entries(), 1U);
}

// Lets another copy do its work just before this one puts a file in place: the last moment of
// a save, or of a start that puts a leftover in the file's place.
class OtherCopyBeforeTheRename : public win32::Win32FileStore {
public:
    test::CopysWork work;
    test::OtherCopy<win32::Win32FileStore> other;

protected:
    void beforeReplace(const std::wstring&) override {
        if (work) {
            // `work` is emptied before the other copy starts, so a later rename through this store
            // does not start it a second time.
            other.start(std::exchange(work, nullptr));
        }
    }
};

TEST_F(StartTest, AnotherCopysSaveOrStartJustBeforeARenameLosesNoSave) {
    for (const test::LastMomentCase& c : test::kLastMomentCases) {
        SCOPED_TRACE(c.what);
        // Every case begins with a freshly written file. The single entry checked at the end of a
        // case also means that the next one finds no debris.
        writeFile(ini_, test::savedSettingsFile(3, 300, 7));
        if (c.leftover) {
            writeFile(folder_.path() / L".pelm.ini.0A1B2C", test::savedSettingsFile(150, 300, 8));
        }
        OtherCopyBeforeTheRename store;
        test::runLastMoment(c, path_, store);
        test::expectLastMomentResult(c, contentOf(ini_));
        EXPECT_EQ(folder_.entries(), 1U);
    }
}

// Sees whether a leftover is on the disk before it takes the file's place, and can fail that.
class LeftoverFlush : public win32::Win32FileStore {
public:
    // Takes the leftover's own path, so that the flush can check whether the file still has that
    // name, and whether the flush is to fail.
    LeftoverFlush(std::filesystem::path leftover, bool fails)
        : leftover_(std::move(leftover)), fails_(fails) {}
    bool flushedUnderItsOwnName = false;

protected:
    std::string flushToDisk(void* file) override {
        // Looked up during the flush itself: had the rename come first, the old name would be gone
        // and this would be false.
        flushedUnderItsOwnName = std::filesystem::exists(leftover_);
        // A text means failure and an empty string means success, so the made-up reason stops the
        // step without touching the disk.
        return fails_ ? "cannot flush it to the disk: the device is not ready"
                      : win32::Win32FileStore::flushToDisk(file);
    }

private:
    std::filesystem::path leftover_;
    bool fails_;
};

TEST_F(StartTest, LeftoverIsOnTheDiskBeforeItTakesTheFilesPlaceOrStaysWhereItIs) {
    const std::string older = test::savedSettingsFile(3, 300, 7);
    const std::string newer = test::savedSettingsFile(150, 300, 8);
    const std::filesystem::path leftover = folder_.path() / L".pelm.ini.0A1B2C";
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the flush fails" : "the flush works");
        writeFile(ini_, older);
        writeFile(leftover, newer);
        LeftoverFlush store(leftover, fails);
        std::vector<std::string> errors;
        SettingsFile file(path_, store,
                          [&errors](std::string_view line) { errors.emplace_back(line); });
        // The settings come from the leftover in both rounds, even where it could not be put in
        // place.
        EXPECT_EQ(file.load({1920, 1080}).LogCount, 150);
        EXPECT_TRUE(store.flushedUnderItsOwnName);
        EXPECT_EQ(contentOf(ini_), fails ? older : newer);
        // After a failed flush the newer settings stay under the leftover's name, so a later start
        // can still find them.
        EXPECT_EQ(std::filesystem::exists(leftover), fails);
        // Each round reports exactly one line, and only the failing one may name the flush.
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0].find("cannot flush it to the disk") != std::string::npos, fails)
            << errors[0];
        std::filesystem::remove(leftover);
    }
}

// Counts the folders flushed after renames and deletions that were not written through, and
// whether each was already done when its folder was flushed.
class FolderFlushes : public win32::Win32FileStore {
public:
    std::vector<std::wstring> flushed;  // the paths whose folder was flushed
    bool fails = false;

protected:
    std::string flushFolderOf(const std::wstring& path) override {
        // Noted before the flush is tried, so a flush that fails is listed as well.
        flushed.push_back(path);
        return fails ? "cannot flush the folder: the device is not ready"
                     : win32::Win32FileStore::flushFolderOf(path);
    }
};

TEST_F(StartTest, ACopyWithASectorThatNeverReachedTheDiskIsRefusedAndTheFolderFlushed) {
    // The temporary's length reached the disk, one sector in its middle did not.
    const std::string good = test::savedSettingsFile(175, 300, 7);
    std::string torn = test::savedSettingsFile(176, 300, 8);
    // Blanks bytes 512 to 1023 and leaves the length as it was, so a check of the length alone
    // would not notice.
    std::fill_n(torn.begin() + 512, 512, '\0');
    writeFile(ini_, good);
    writeFile(folder_.path() / L".pelm.ini.0A1B2C", torn);
    // The three copies carry 7, 8 and 9 as their last number. The torn one is newer than the file
    // in place, so it must be refused for its content, while the whole one with 9 wins.
    writeFile(folder_.path() / L".pelm.ini.0D1E2F", test::savedSettingsFile(177, 300, 9));
    FolderFlushes store;
    SettingsFile file(path_, store, [](std::string_view) {});
    EXPECT_EQ(file.load({1920, 1080}).LogCount, 177);
    EXPECT_EQ(contentOf(ini_), test::savedSettingsFile(177, 300, 9));
    EXPECT_EQ(folder_.entries(), 1U);
    // The deletion and the rename by handle are flushed; each flush works under a real folder.
    EXPECT_EQ(store.flushed, (std::vector<std::wstring>{folder_.wide(L".pelm.ini.0A1B2C"),
                                                        folder_.wide(L"pelm.ini")}));
    EXPECT_EQ(win32::flushFolder(folder_.path().wstring()), "");
    EXPECT_NE(win32::flushFolder(folder_.wide(L"missing")), "");

    // A copy in place whose folder cannot be flushed is recovered, and said to be in doubt.
    writeFile(folder_.path() / L".pelm.ini.0D1E2F", test::savedSettingsFile(178, 300, 10));
    // The same store goes on, now with every folder flush failing. The rename comes before that
    // flush, so the file is already in place when the failure is noticed.
    store.fails = true;
    std::vector<std::string> errors;
    SettingsFile again(path_, store,
                       [&errors](std::string_view line) { errors.emplace_back(line); });
    EXPECT_EQ(again.load({1920, 1080}).LogCount, 178);
    EXPECT_EQ(contentOf(ini_), test::savedSettingsFile(178, 300, 10));
    ASSERT_EQ(errors.size(), 1U);
    // A position of 0 means that the line begins with these words: it reports a recovery, with the
    // doubt added after it.
    EXPECT_EQ(errors[0].find("Settings recovered from"), 0U) << errors[0];
    EXPECT_NE(errors[0].find("a power cut may still undo it"), std::string::npos) << errors[0];

    // Alone beside no file, the torn copy is still no settings file.
    std::filesystem::remove(ini_);
    writeFile(folder_.path() / L".pelm.ini.0A1B2C", torn);
    // With nothing whole to load, the start falls back to a count of 0 and does not take the 176
    // from the torn copy.
    EXPECT_EQ(start().LogCount, 0);
    // The torn copy is deleted, and loading alone does not write a new settings file.
    EXPECT_EQ(folder_.entries(), 0U);
}

}  // namespace
}  // namespace pelmor
