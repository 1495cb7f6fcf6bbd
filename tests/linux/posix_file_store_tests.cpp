// Whole-file reads and crash-safe replacement on the real file system.
#include "platform/linux/posix_file_store.h"

#include "tests/support/temporary_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelmor {
namespace {

namespace fs = std::filesystem;

using test::TemporaryDirectory;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

const std::string kOld = "[log]\r\n0=50\r\n1=\r\n";
const std::string kNew = "[log]\r\n0=50\r\n1=51\r\n2=\r\n";

TEST(PosixFileStore, ReadsWholeFileOrTellsWhyNot) {
    TemporaryDirectory dir;
    PosixFileStore store;

    const std::string bytes =
        std::string("\xEF\xBB\xBF[a]\r\nk=v\0x\n", 14) + std::string(40000, 'z');
    writeFile(dir.file("pelm.ini"), bytes);
    const auto ok = store.read(dir.file("pelm.ini"));
    EXPECT_EQ(ok.status, FileStore::Status::Ok);
    EXPECT_EQ(ok.bytes, bytes);

    EXPECT_EQ(store.read(dir.file("absent.ini")).status, FileStore::Status::Missing);

    // A directory can be opened but not read, whoever runs the test.
    const auto failed = store.read(dir.path().string());
    EXPECT_EQ(failed.status, FileStore::Status::Failed);
    EXPECT_EQ(failed.error, "Is a directory");
}

TEST(PosixFileStore, ReplaceWritesExactBytesAndLeavesNoTemporaryFile) {
    TemporaryDirectory dir;
    PosixFileStore store;
    const std::string path = dir.file("pelm.ini");

    ASSERT_EQ(store.replace(path, kOld), "");
    EXPECT_EQ(contentOf(path), kOld);
    EXPECT_EQ(modeOf(path), 0644u);

    ::chmod(path.c_str(), 0600);
    const std::string large(1 << 20, 'x');
    ASSERT_EQ(store.replace(path, large), "");
    EXPECT_EQ(contentOf(path), large);
    EXPECT_EQ(modeOf(path), 0600u);  // a replaced file keeps its permissions

    EXPECT_EQ(dir.names(), std::vector<std::string>{"pelm.ini"});
}

TEST(PosixFileStore, ReplaceOfBareFileNameUsesCurrentDirectory) {
    TemporaryDirectory dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    PosixFileStore store;
    const std::string error = store.replace("pelm.ini", kNew);
    fs::current_path(previous);
    EXPECT_EQ(error, "");
    EXPECT_EQ(contentOf(dir.file("pelm.ini")), kNew);
}

TEST(PosixFileStore, ReplaceThroughASymbolicLinkKeepsTheLink) {
    TemporaryDirectory dir;
    fs::create_directory(dir.path() / "dotfiles");
    const std::string target = dir.file("dotfiles/pelm.ini");
    writeFile(target, "old");
    fs::create_symlink(target, dir.path() / "pelm.ini");

    PosixFileStore store;
    EXPECT_EQ(store.replace(dir.file("pelm.ini"), "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "pelm.ini"));
    EXPECT_EQ(contentOf(target), "new");
}

TEST(PosixFileStore, FailedRenameRemovesTemporaryFile) {
    TemporaryDirectory dir;
    PosixFileStore store;
    // A non-empty directory in the way: the rename fails even for a privileged user.
    const std::string path = dir.file("pelm.ini");
    fs::create_directory(path);
    writeFile(dir.file("pelm.ini/keep"), "x");

    const std::string error = store.replace(path, kNew);
    EXPECT_NE(error.find("rename"), std::string::npos) << error;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pelm.ini"});
    EXPECT_EQ(contentOf(dir.file("pelm.ini/keep")), "x");
}

// Dies where a crash would hurt most: the new content is complete, the rename not yet done.
class CrashBeforeRename : public PosixFileStore {
protected:
    void beforeRename(const std::string& /*temporaryPath*/) override { std::_Exit(3); }
};

TEST(PosixFileStoreDeathTest, CrashBeforeRenameLeavesOldFileIntact) {
    TemporaryDirectory dir;
    const std::string path = dir.file("pelm.ini");
    writeFile(path, kOld);

    CrashBeforeRename store;
    EXPECT_EXIT(store.replace(path, kNew), testing::ExitedWithCode(3), "");

    EXPECT_EQ(contentOf(path), kOld);
    // What the crash leaves behind is the complete new content under another name.
    const auto names = dir.names();
    ASSERT_EQ(names.size(), 2u);
    const std::string leftover = names[0] == "pelm.ini" ? names[1] : names[0];
    EXPECT_EQ(leftover.rfind(".pelm.ini.", 0), 0u) << leftover;
    EXPECT_EQ(contentOf(dir.file(leftover.c_str())), kNew);
}

// Runs replace in a child that cannot write to the directory (dropping root's privilege,
// which would override the permissions) and exits 0 when replace reported an error.
void replaceWithoutWritePermission(const std::string& path) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) {
        std::fputs("cannot drop privileges", stderr);
        std::_Exit(2);
    }
    PosixFileStore store;
    const std::string error = store.replace(path, kNew);
    std::fputs(error.c_str(), stderr);
    std::_Exit(error.empty() ? 1 : 0);
}

TEST(PosixFileStoreDeathTest, UnwritableDirectoryReportsErrorAndKeepsOldFile) {
    TemporaryDirectory dir;
    const std::string path = dir.file("pelm.ini");
    writeFile(path, kOld);
    ::chmod(path.c_str(), 0644);
    ::chmod(dir.path().c_str(), 0555);

    EXPECT_EXIT(replaceWithoutWritePermission(path), testing::ExitedWithCode(0),
                "cannot create a temporary file: Permission denied");

    EXPECT_EQ(contentOf(path), kOld);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pelm.ini"});
}

}  // namespace
}  // namespace pelmor
