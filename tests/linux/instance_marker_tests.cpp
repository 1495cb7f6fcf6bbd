// The instance marker: the first copy owns it, later copies run on, a bad path refuses it.
#include "platform/linux/instance_marker.h"

#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelmor {
namespace {

namespace fs = std::filesystem;

// Both suites below are aliases of this fixture. GoogleTest builds a new fixture object for each
// test, so a test starts with its own directory and meets no lock left by the one before. The
// tests play several program copies by calling create more than once on that directory, and
// compare who owns the marker.
class TemporaryDirectory : public ::testing::Test {
protected:
    // Repeats the name that create is expected to give its lock file. The refusal tests plant
    // things at this path, so it has to match. If it did not, create would find nothing in its way
    // there; the lstat in the first test confirms the match.
    std::string lockPath() const { return dir_ + "/" + std::string(kInstanceMarkerName) + ".lock"; }

    test::TemporaryDirectory tmp_;
    // Initialised from tmp_, so it has to stay declared after it: members are built in declaration
    // order.
    std::string dir_ = tmp_.path().string();
};

using InstanceMarkerTest = TemporaryDirectory;

TEST_F(InstanceMarkerTest, FirstCopyOwnsAPrivateRegularFile) {
    auto marker = InstanceMarker::create(kInstanceMarkerName, dir_);
    ASSERT_TRUE(marker.has_value());
    EXPECT_TRUE(marker->owner());

    struct stat info {};
    // lstat looks at the name itself. With stat, a symbolic link to a regular file would pass the
    // check below.
    ASSERT_EQ(::lstat(lockPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // 0077 picks the group and other bits: 0600 leaves 0, while 0644 would leave 044 and fail.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may open the lock file";
}

TEST_F(InstanceMarkerTest, SecondCopyIsCreatedWithoutOwning) {
    auto first = InstanceMarker::create(kInstanceMarkerName, dir_);
    // Both markers live in one process, so the lock has to conflict there too. One that belongs to
    // the process as a whole, as classic fcntl record locks do, would let both own it.
    auto second = InstanceMarker::create(kInstanceMarkerName, dir_);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(first->owner());
    EXPECT_FALSE(second->owner());
}

TEST_F(InstanceMarkerTest, SecondCopyInAnotherProcessIsCreatedWithoutOwning) {
    auto first = InstanceMarker::create(kInstanceMarkerName, dir_);
    ASSERT_TRUE(first.has_value() && first->owner());

    // The values stay clear of 0 and 1, so an ordinary exit of the child cannot pass for an
    // answer.
    enum ChildResult { kNotOwner = 10, kOwner = 11, kFailed = 12 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors. Its inherited copies of first and
    // of the fixture are therefore not torn down while the parent still relies on the lock and the
    // directory.
    if (child == 0) {
        const auto marker = InstanceMarker::create(kInstanceMarkerName, dir_);
        ::_exit(!marker ? kFailed : marker->owner() ? kOwner : kNotOwner);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kNotOwner);
}

TEST_F(InstanceMarkerTest, OnlyTheOwnersReleaseFreesTheMarker) {
    auto first = InstanceMarker::create(kInstanceMarkerName, dir_);
    auto second = InstanceMarker::create(kInstanceMarkerName, dir_);
    ASSERT_TRUE(first && second);

    second->release();  // a non-owner's release has no effect
    // This probe is a temporary that ends with the statement, so it holds nothing by the time the
    // next create runs.
    EXPECT_FALSE(InstanceMarker::create(kInstanceMarkerName, dir_)->owner());

    first->release();
    EXPECT_FALSE(first->owner());
    EXPECT_TRUE(InstanceMarker::create(kInstanceMarkerName, dir_)->owner());
}

TEST_F(InstanceMarkerTest, EndingTheOwnerFreesTheMarker) {
    {
        // The inner block ends the owner's life without a call to release, so the destructor alone
        // has to free the lock.
        auto first = InstanceMarker::create(kInstanceMarkerName, dir_);
        ASSERT_TRUE(first && first->owner());
    }
    EXPECT_TRUE(InstanceMarker::create(kInstanceMarkerName, dir_)->owner());
}

TEST_F(InstanceMarkerTest, MovedMarkerKeepsTheLockUntilItsLastHolderEnds) {
    auto first = InstanceMarker::create(kInstanceMarkerName, dir_);
    ASSERT_TRUE(first && first->owner());
    InstanceMarker moved(std::move(*first));
    first.reset();  // the moved-from object must not close the moved descriptor
    EXPECT_TRUE(moved.owner());
    EXPECT_FALSE(InstanceMarker::create(kInstanceMarkerName, dir_)->owner());

    // A different name in the same directory is a separate lock, so it can be owned while moved
    // still holds the first.
    auto other = InstanceMarker::create("another-name", dir_);
    ASSERT_TRUE(other && other->owner());
    moved = std::move(*other);  // drops the first lock, takes over the second
    EXPECT_TRUE(InstanceMarker::create(kInstanceMarkerName, dir_)->owner());
    EXPECT_FALSE(InstanceMarker::create("another-name", dir_)->owner());
}

TEST_F(InstanceMarkerTest, CreationFailsWhenTheLockPathIsNoRegularFileOfOurs) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. What they need
        // comes in as arguments, with dir there for link targets that lie beside the lock path.
        void (*prepare)(const std::string& lockPath, const std::string& dir);
    };
    const std::vector<Case> cases = {
        {"a directory",
         [](const std::string& path, const std::string&) { fs::create_directory(path); }},
        {"a symbolic link to a regular file",
         [](const std::string& path, const std::string& dir) {
             // The unnamed stream closes at the end of the statement, so the target is complete
             // before the link is made.
             std::ofstream(dir + "/target") << "x";
             fs::create_symlink(dir + "/target", path);
         }},
        {"a dangling symbolic link",
         [](const std::string& path, const std::string& dir) {
             fs::create_symlink(dir + "/nowhere", path);
         }},
        {"a FIFO", [](const std::string& path,
                      const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case planted. remove_all deletes a link, not what it points to,
        // so the target needs its own removal below. Neither call minds that the name is absent.
        fs::remove_all(lockPath());
        fs::remove(dir_ + "/target");
        c.prepare(lockPath(), dir_);
        EXPECT_FALSE(InstanceMarker::create(kInstanceMarkerName, dir_).has_value());
    }
}

TEST_F(InstanceMarkerTest, CreationFailsWhenTheLockFileBelongsToAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file away needs root";
    }
    std::ofstream(lockPath()) << "";
    // The effective user is 0 here, so any other number makes the file foreign. The type is still
    // a regular file, which leaves the owner as the reason to refuse.
    ASSERT_EQ(::chown(lockPath().c_str(), 12345, 12345), 0);
    EXPECT_FALSE(InstanceMarker::create(kInstanceMarkerName, dir_).has_value());
}

TEST_F(InstanceMarkerTest, CreationFailsWhenTheDirectoryCannotBeOpened) {
    std::ofstream(dir_ + "/plain-file") << "x";
    for (const std::string& directory : {dir_ + "/missing", dir_ + "/plain-file", std::string()}) {
        SCOPED_TRACE(directory);
        EXPECT_FALSE(InstanceMarker::create(kInstanceMarkerName, directory).has_value());
    }
}

using InstanceMarkerDirectoryTest = TemporaryDirectory;

TEST_F(InstanceMarkerDirectoryTest, UsesAPrivateRuntimeDirectory) {
    // The fallback base is a different path, so getting dir_ back shows that the runtime directory
    // itself was chosen.
    EXPECT_EQ(instanceMarkerDirectory(kInstanceMarkerName, dir_.c_str(), dir_ + "/unused"), dir_);
}

TEST_F(InstanceMarkerDirectoryTest, FallsBackToAPrivateFolderForUnusableRuntimeDirectories) {
    // The fallback folder carries the effective user's number: for user 1000 it ends in "-1000",
    // so users sharing one base do not collide.
    const std::string expected =
        dir_ + "/" + std::string(kInstanceMarkerName) + "-" + std::to_string(::geteuid());
    const std::string shared = dir_ + "/shared";
    fs::create_directory(shared);
    // Set by chmod because the umask may take bits from the mode that create_directory asks for.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    std::ofstream(dir_ + "/file") << "x";

    // These strings outlive the loop, which keeps the c_str() pointers in its list valid.
    const std::string sharedValue = shared;
    const std::string fileValue = dir_ + "/file";
    const std::string missingValue = dir_ + "/missing";
    for (const char* runtimeDir : {static_cast<const char*>(nullptr), "", "relative/run",
                                   sharedValue.c_str(), fileValue.c_str(), missingValue.c_str()}) {
        SCOPED_TRACE(runtimeDir == nullptr ? "(unset)" : runtimeDir);
        // The first pass has to make the folder and the later ones find it there, so this also
        // checks that an existing private folder is accepted.
        EXPECT_EQ(instanceMarkerDirectory(kInstanceMarkerName, runtimeDir, dir_), expected);
    }

    struct stat info {};
    ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);
    EXPECT_TRUE(InstanceMarker::create(kInstanceMarkerName, expected).has_value());
}

TEST_F(InstanceMarkerDirectoryTest, RefusesAFallbackNameThatIsNotOurPrivateFolder) {
    const std::string fallback =
        dir_ + "/" + std::string(kInstanceMarkerName) + "-" + std::to_string(::geteuid());
    const std::string privateTarget = dir_ + "/private";
    fs::create_directory(privateTarget);
    // The link's target is private and ours, so the link case can be refused for nothing but being
    // a link.
    ASSERT_EQ(::chmod(privateTarget.c_str(), 0700), 0);

    struct Case {
        const char* what;
        void (*plant)(const std::string& fallback, const std::string& privateTarget);
    };
    const std::vector<Case> cases = {
        {"a symbolic link to a private folder",
         [](const std::string& path, const std::string& target) {
             fs::create_directory_symlink(target, path);
         }},
        {"a folder others can write",
         [](const std::string& path, const std::string&) {
             fs::create_directory(path);
             ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
         }},
        {"a regular file",
         [](const std::string& path, const std::string&) { std::ofstream(path) << "x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a planted link but not its target, so privateTarget survives from case to case.
        fs::remove_all(fallback);
        c.plant(fallback, privateTarget);
        // An empty string is how the function says that no usable directory exists.
        EXPECT_EQ(instanceMarkerDirectory(kInstanceMarkerName, nullptr, dir_), "");
    }
}

TEST_F(InstanceMarkerDirectoryTest, RefusesFoldersOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder away needs root";
    }
    const std::string foreignRuntime = dir_ + "/run";
    // The suffix is 0 because the skip above lets just effective user 0 get here.
    const std::string fallback = dir_ + "/" + std::string(kInstanceMarkerName) + "-0";
    // Both candidates are given away, so neither the runtime directory nor the fallback is left to
    // choose. Mode 0700 rules out the permissions as the reason.
    for (const std::string& path : {foreignRuntime, fallback}) {
        fs::create_directory(path);
        ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
        ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
    }
    EXPECT_EQ(instanceMarkerDirectory(kInstanceMarkerName, foreignRuntime.c_str(), dir_), "");
}

}  // namespace
}  // namespace pelmor
