// Whole-file reads and crash-safe replacement on the real file system.
#include "platform/linux/posix_file_store.h"

#include "monitor/settings_file.h"
#include "platform/linux/file_descriptor.h"
#include "tests/support/other_copy.h"
#include "tests/support/saved_settings.h"
#include "tests/support/temporary_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelmor {
namespace {

namespace fs = std::filesystem;

using test::TemporaryDirectory;

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Names starting with a dot, as temporary files do.
std::vector<std::string> hiddenNamesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.')) {
            names.push_back(name);
        }
    }
    // A directory iterator gives names in no fixed order, so they are sorted to be compared with a
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// The stream closes on return, so the bytes can be read back at once. Binary mode here and in
// contentOf keeps the comparison byte for byte.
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
    // Drops the file type bits and keeps the permissions with the set-id and sticky bits. As stat
    // follows links, a link reports its target's mode.
    return status.st_mode & 07777;
}

const std::string kOld = "[log]\r\n0=50\r\n1=\r\n";
// Differs from kOld in the middle as well as in length, so old, new and cut-off content can be
// told apart.
const std::string kNew = "[log]\r\n0=50\r\n1=51\r\n2=\r\n";

TEST(PosixFileStore, ReadsWholeFileOrTellsWhyNot) {
    TemporaryDirectory dir;
    PosixFileStore store;

    // The length is spelled out because the literal holds a NUL: 3 bytes of byte order mark, 8 up
    // to the end of "k=v", then the NUL, "x" and the newline make 14. Without it the string would
    // stop after 11. The 40000 bytes behind it check that reading goes on past the NUL.
    const std::string bytes =
        std::string("\xEF\xBB\xBF[a]\r\nk=v\0x\n", 14) + std::string(40000, 'z');
    writeFile(dir.file("pelm.ini"), bytes);
    const auto ok = store.read(dir.file("pelm.ini"));
    EXPECT_EQ(ok.status, FileStore::Status::Ok);
    EXPECT_EQ(ok.bytes, bytes);

    // A file that is not there has its own status, distinct from one that is there but cannot be
    // read.
    EXPECT_EQ(store.read(dir.file("absent.ini")).status, FileStore::Status::Missing);

    // A directory can be opened but not read, whoever runs the test.
    const auto failed = store.read(dir.path().string());
    EXPECT_EQ(failed.status, FileStore::Status::Failed);
    EXPECT_EQ(failed.error, "Is a directory");
}

// Reads in a child that an alarm ends, so a read that waits for ever fails the test instead of
// hanging it; the child prints the reason and exits 0 when the read failed.
void readAndExit(const std::string& path) {
    ::alarm(10);
    const auto result = PosixFileStore().read(path);
    // The parent matches this text against the expected reason. stderr is unbuffered, so _Exit
    // loses none of it although it flushes no streams.
    std::fputs(result.error.c_str(), stderr);
    // A failed read must also hand back no bytes; a partial result makes the child exit with 1.
    std::_Exit(result.status == FileStore::Status::Failed && result.bytes.empty() ? 0 : 1);
}

TEST(PosixFileStoreDeathTest, ReadRefusesAnythingButARegularFileWithoutWaiting) {
    TemporaryDirectory dir;
    // No writer ever opens this pipe, so a plain blocking open for reading would wait until the
    // alarm.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink(dir.file("fifo"), dir.path() / "to-fifo");
    fs::create_symlink("/dev/zero", dir.path() / "to-zero");  // endless
    fs::create_symlink("/dev/null", dir.path() / "to-null");

    struct Case {
        std::string path;
        // Used as a regular expression by EXPECT_EXIT, which is why the parentheses in the reasons
        // are escaped.
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("fifo"), "Is a named pipe \\(FIFO\\), not a regular file"},
        {dir.file("to-fifo"), "Is a named pipe \\(FIFO\\), not a regular file"},
        {dir.file("to-zero"), "Is a character device, not a regular file"},
        {dir.file("to-null"), "Is a character device, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EXIT(readAndExit(c.path), testing::ExitedWithCode(0), c.reason);
    }
}

TEST(PosixFileStore, ReadRefusesAFileOverTheSizeLimit) {
    TemporaryDirectory dir;
    PosixFileStore store;
    const std::string path = dir.file("pelm.ini");
    writeFile(path, "[log]\r\n");

    // Growing a file with truncate fills it with zero bytes, so the exact size is reached without
    // writing the content out. A file of exactly the limit is still accepted; the one byte more
    // further down is refused.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSettingsFileMaxBytes)), 0);
    const auto atLimit = store.read(path);
    EXPECT_EQ(atLimit.status, FileStore::Status::Ok);
    EXPECT_EQ(atLimit.bytes.size(), kSettingsFileMaxBytes);

    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSettingsFileMaxBytes) + 1), 0);
    const auto over = store.read(path);
    EXPECT_EQ(over.status, FileStore::Status::Failed);
    EXPECT_EQ(over.error, kSettingsFileTooLarge);
    EXPECT_TRUE(over.bytes.empty());
}

TEST(PosixFileStore, ReplaceWritesExactBytesAndLeavesNoTemporaryFile) {
    TemporaryDirectory dir;
    PosixFileStore store;
    const std::string path = dir.file("pelm.ini");

    // replace returns an empty string on success and the error text otherwise. There is no old
    // file here, so the mode checked next is the one a new file gets.
    ASSERT_EQ(store.replace(path, kOld), "");
    EXPECT_EQ(contentOf(path), kOld);
    EXPECT_EQ(modeOf(path), 0644u);

    ::chmod(path.c_str(), 0600);
    // 1 << 20 is 1048576 bytes, far more than the few bytes of kOld.
    const std::string large(1 << 20, 'x');
    ASSERT_EQ(store.replace(path, large), "");
    EXPECT_EQ(contentOf(path), large);
    EXPECT_EQ(modeOf(path), 0600u);  // a replaced file keeps its permissions

    // replace by itself makes no ".pelm.ini.lock" either. That file appears in the tests below
    // that go through SettingsFile.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pelm.ini"});
}

TEST(PosixFileStore, ReplaceOfBareFileNameUsesCurrentDirectory) {
    TemporaryDirectory dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    PosixFileStore store;
    const std::string error = store.replace("pelm.ini", kNew);
    // The current directory belongs to the whole process, so it is put back before the checks and
    // before dir ends its life. The error is held in a variable until then.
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
    // Renaming onto the path as given would have put a plain file where the link was, so the link
    // has to be resolved first.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "pelm.ini"));
    EXPECT_EQ(contentOf(target), "new");
}

TEST(PosixFileStore, ReplaceThroughADanglingLinkCreatesItsTarget) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // link, what it points to
        const char* target;
    };
    // A relative target counts from the folder of the link that holds it. In the chain, pelm.ini
    // leads to dotfiles/link.ini, whose "../dotfiles/real.ini" starts from dotfiles and so ends at
    // dotfiles/real.ini.
    const Case cases[] = {
        {"absolute", {{"pelm.ini", "@/dotfiles/pelm.ini"}}, "dotfiles/pelm.ini"},
        {"relative", {{"pelm.ini", "dotfiles/pelm.ini"}}, "dotfiles/pelm.ini"},
        {"chain",
         {{"pelm.ini", "dotfiles/link.ini"}, {"dotfiles/link.ini", "../dotfiles/real.ini"}},
         "dotfiles/real.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        fs::create_directory(dir.path() / "dotfiles");
        for (const auto& [link, to] : c.links) {
            // The table cannot know the temporary directory, so a leading '@' stands for it: with
            // /tmp/d, "@/dotfiles/pelm.ini" becomes /tmp/d/dotfiles/pelm.ini. Other targets are
            // used as written.
            const std::string target =
                to[0] == '@' ? dir.path().string() + (to + 1) : std::string(to);
            fs::create_symlink(target, dir.path() / link);
        }

        PosixFileStore store;
        EXPECT_EQ(store.replace(dir.file("pelm.ini"), kNew), "");
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link;
        }
        EXPECT_EQ(contentOf(dir.file(c.target)), kNew);
        // The folder of the final target is the one to look in, since a rename needs the temporary
        // file on the same file system as the target.
        EXPECT_EQ(hiddenNamesIn(dir.path() / "dotfiles"), std::vector<std::string>{});
    }
}

TEST(PosixFileStore, ReplaceFailsWhereALinkLeadsNowhere) {
    TemporaryDirectory dir;
    fs::create_symlink("loop-b", dir.path() / "loop-a");
    fs::create_symlink("loop-a", dir.path() / "loop-b");
    // The target's folder does not exist, so the temporary file has nowhere to be made. replace
    // reports that and does not create the folder.
    fs::create_symlink("missing/pelm.ini", dir.path() / "pelm.ini");

    PosixFileStore store;
    EXPECT_TRUE(
        contains(store.replace(dir.file("loop-a"), kNew), "Too many levels of symbolic links"));
    EXPECT_EQ(store.replace(dir.file("pelm.ini"), kNew),
              "cannot create a temporary file: No such file or directory");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "pelm.ini"));
    // The three are loop-a, loop-b and pelm.ini.
    EXPECT_EQ(dir.names().size(), 3u);  // no folder made, nothing left
}

TEST(PosixFileStore, ReplaceNeverWritesOverAnythingButARegularFile) {
    TemporaryDirectory dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink(dir.file("fifo"), dir.path() / "pelm.ini");

    PosixFileStore store;
    for (const char* name : {"fifo", "pelm.ini"}) {
        SCOPED_TRACE(name);
        // The pipe is refused by its own name and through a link. Renaming over it would have
        // succeeded and turned it into a regular file.
        EXPECT_EQ(store.replace(dir.file(name), kNew),
                  "Is a named pipe (FIFO), not a regular file");
        EXPECT_FALSE(store.newContentInPlace());
    }
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "pelm.ini"));
    EXPECT_EQ(dir.names().size(), 2u);
}
// Puts a non-empty folder where the file was, just before the rename: the rename then fails
// even for a privileged user.
class FolderAppearsBeforeRename : public PosixFileStore {
public:
    explicit FolderAppearsBeforeRename(std::string path) : path_(std::move(path)) {}

protected:
    // Runs when the temporary file is finished and the old one still in place, so the swap made
    // here is met by the rename and not by an earlier check.
    void beforeRename(const std::string& /*temporaryPath*/) override {
        fs::remove(path_);
        fs::create_directory(path_);
        writeFile(path_ + "/keep", "x");
    }

private:
    std::string path_;
};

TEST(PosixFileStore, FailedRenameRemovesTemporaryFile) {
    TemporaryDirectory dir;
    const std::string path = dir.file("pelm.ini");
    writeFile(path, kOld);

    FolderAppearsBeforeRename store(path);
    const std::string error = store.replace(path, kNew);
    // The message has to name the step that failed. newContentInPlace is false because the path
    // never came to hold the new bytes.
    EXPECT_NE(error.find("rename"), std::string::npos) << error;
    EXPECT_FALSE(store.newContentInPlace());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pelm.ini"});
    EXPECT_EQ(contentOf(dir.file("pelm.ini/keep")), "x");

    // A folder that is there from the start is not even tried.
    EXPECT_EQ(PosixFileStore().replace(path, kNew), "Is a directory");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pelm.ini"});
}

// Dies where a crash would hurt most: the new content is complete, the rename not yet done.
class CrashBeforeRename : public PosixFileStore {
protected:
    // _Exit runs no destructors, so nothing gets a chance to delete the temporary file, just as in
    // a real crash.
    void beforeRename(const std::string& /*temporaryPath*/) override { std::_Exit(3); }
};

TEST(PosixFileStoreDeathTest, CrashBeforeRenameLeavesOldFileIntact) {
    TemporaryDirectory dir;
    const std::string path = dir.file("pelm.ini");
    writeFile(path, kOld);

    CrashBeforeRename store;
    // The statement runs in a child process, but on the same directory, so the parent can look at
    // what the dying replace left.
    EXPECT_EXIT(store.replace(path, kNew), testing::ExitedWithCode(3), "");

    EXPECT_EQ(contentOf(path), kOld);
    // What the crash leaves behind is the complete new content under another name.
    const auto names = dir.names();
    ASSERT_EQ(names.size(), 2u);
    // The two names are told apart by value, so the order in which names() returns them does not
    // matter.
    const std::string leftover = names[0] == "pelm.ini" ? names[1] : names[0];
    // rfind with position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(leftover.rfind(".pelm.ini.", 0), 0u) << leftover;
    EXPECT_EQ(contentOf(dir.file(leftover.c_str())), kNew);

    // The next start finds it, as a temporary file no running replace holds.
    PosixFileStore next;
    // The kernel dropped the dead child's lock with its descriptors, so nothing marks the file as
    // in use any more.
    const auto found = next.leftovers(path);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, dir.file(leftover.c_str()));
    EXPECT_EQ(found[0].kind, FileStore::Leftover::Kind::Temporary);
}

// The start after a crash, on real files: the newest complete copy becomes the file, through
// a link as well, and nothing else of ours is left.
TEST(PosixFileStore, StartAfterACrashKeepsTheNewestCompleteCopyOnly) {
    struct Case {
        const char* what;
        bool oldFile;
        std::string leftover;
        std::string expected;
    };
    const std::string complete = test::savedSettingsFile(150, 300, 2);
    // Its length on the disk, a sector in its middle not.
    std::string torn = complete;
    // Blanks bytes 512 to 1023 and leaves the length as it was, so a check of size alone would
    // accept the copy. The sample has to be at least 1024 bytes long, or the fill would run past
    // its end.
    std::fill_n(torn.begin() + 512, 512, '\0');
    const Case cases[] = {
        {"old file and complete new one", true, complete, complete},
        {"complete new one alone", false, complete, complete},
        {"old file and a half-written one", true, complete.substr(0, 900),
         test::savedSettingsFile(3)},
        {"old file and a new one with a sector lost", true, torn, test::savedSettingsFile(3)},
    };
    for (const Case& c : cases) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (throughLink ? ", through a link" : ""));
            TemporaryDirectory dir;
            fs::create_directory(dir.path() / "dotfiles");
            // Through a link, the leftover lies beside the real file and not beside the link,
            // because that is where replace makes its temporary files.
            const fs::path where = throughLink ? dir.path() / "dotfiles" : dir.path();
            if (throughLink) {
                fs::create_symlink("dotfiles/pelm.ini", dir.path() / "pelm.ini");
            }
            if (c.oldFile) {
                writeFile((where / "pelm.ini").string(), test::savedSettingsFile(3));
                // Both files are written within moments of each other, so the old one is dated
                // back an hour to leave no doubt that the leftover is newer.
                fs::last_write_time(where / "pelm.ini",
                                    fs::file_time_type::clock::now() - std::chrono::hours(1));
            }
            // The name fits the pattern of a temporary file: a dot, the file's name, another dot
            // and six letters or digits.
            writeFile((where / ".pelm.ini.Ab3xZ9").string(), c.leftover);

            PosixFileStore store;
            std::vector<std::string> errors;
            SettingsFile file(dir.file("pelm.ini"), store,
                              [&errors](std::string_view line) { errors.emplace_back(line); });
            // load does the recovery: it looks for leftovers, puts a complete newer one in place
            // and deletes a damaged one.
            file.load({1920, 1080});
            EXPECT_EQ(contentOf((where / "pelm.ini").string()), c.expected);
            EXPECT_EQ(hiddenNamesIn(where), std::vector<std::string>{".pelm.ini.lock"});
            // Putting a leftover in place is reported with one line; throwing a damaged one away
            // is silent.
            EXPECT_EQ(errors.size(), c.expected == complete ? 1u : 0u);
            EXPECT_EQ(fs::is_symlink(dir.path() / "pelm.ini"), throughLink);
        }
    }
}

// The names in a folder that were opened, from the inotify events read so far.
std::set<std::string> openedNames(int watch) {
    std::set<std::string> names;
    // The bytes are read as inotify_event structures below, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t size = ::read(watch, buffer, sizeof buffer);
        // The watch must be non-blocking: once the queue is empty, read gives -1 and the loop
        // ends. On a blocking one it would wait for the next event.
        if (size <= 0) {
            return names;
        }
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // len is 0 when the event concerns the watched folder itself, which then has no name
            // to collect.
            if (event->len > 0) {
                names.insert(event->name);
            }
            // Events vary in size: a 16-byte header, then len bytes of padded name. With len 32
            // the next one starts 48 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

TEST(PosixFileStore, FindsAndDeletesOnlyStaleTemporaryFilesOfOurOwn) {
    TemporaryDirectory dir;
    fs::create_directory(dir.path() / "dotfiles");
    fs::create_symlink("dotfiles/pelm.ini", dir.path() / "pelm.ini");  // dangling for now
    const fs::path where = dir.path() / "dotfiles";
    // Returns the path as well, so a file can be made and then linked, opened or given away in one
    // expression.
    const auto make = [&where](const char* name) {
        writeFile((where / name).string(), "debris");
        return (where / name).string();
    };

    make(".pelm.ini.Ab3xZ9");  // found: every other one stays
    make(".pelm.ini.000000");  // found
    // This name and the five after it miss the pattern in one place apiece: five characters at the
    // end, a seventh one, a '-', a capital P, no leading dot, another file's name.
    make(".pelm.ini.Ab3xZ");
    make(".pelm.ini.Ab3xZ9~");
    make(".pelm.ini.Ab-xZ9");
    make(".Pelm.ini.Ab3xZ9");
    make("pelm.ini.Ab3xZ9");
    make(".other.ini.Ab3xZ9");
    // From here on the names fit the pattern, but what bears them is wrong. The symbolic and the
    // hard link share "victim", whose content shows at the end that neither led to harm.
    fs::create_symlink(make("victim"), where / ".pelm.ini.Link01");
    fs::create_hard_link(where / "victim", where / ".pelm.ini.Hard01");
    fs::create_directory(where / ".pelm.ini.Dir001");
    ASSERT_EQ(::mkfifo((where / ".pelm.ini.Fifo01").c_str(), 0600), 0);
    // One that a replace running in another copy holds.
    const int busy = ::open(make(".pelm.ini.Busy01").c_str(), O_RDONLY | O_CLOEXEC);
    // flock locks belong to the open file, not to the process, so the store's own open of this
    // file meets the lock just as another copy's would.
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    std::vector<std::string> kept = {
        ".Pelm.ini.Ab3xZ9",  ".other.ini.Ab3xZ9", ".pelm.ini.Ab-xZ9", ".pelm.ini.Ab3xZ",
        ".pelm.ini.Ab3xZ9~", ".pelm.ini.Busy01",  ".pelm.ini.Dir001", ".pelm.ini.Fifo01",
        ".pelm.ini.Hard01",  ".pelm.ini.Link01",
    };
    // Another user's file: the tests run as root, who may make one.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(make(".pelm.ini.Other1").c_str(), 65534, 65534), 0);
        kept.push_back(".pelm.ini.Other1");
    }
    std::sort(kept.begin(), kept.end());
    // Every file that is opened in the folder from now on.
    const FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Added after the setup, so the opens that made the files are not counted.
    ASSERT_GE(::inotify_add_watch(watch.get(), where.c_str(), IN_OPEN), 0);

    PosixFileStore store;
    std::vector<std::string> found;
    for (const auto& leftover : store.leftovers(dir.file("pelm.ini"))) {
        // The leftovers must be found beside the link's target although the link still dangles;
        // just the file name is kept for comparing.
        found.push_back(fs::path(leftover.path).filename().string());
        EXPECT_EQ(leftover.content.bytes, "debris");
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{".pelm.ini.000000", ".pelm.ini.Ab3xZ9"}));
    // Deleting refuses what is not a stale temporary file, should one take a leftover's name.
    for (const char* name :
         {".pelm.ini.000000", ".pelm.ini.Ab3xZ9", ".pelm.ini.Busy01", ".pelm.ini.Dir001",
          ".pelm.ini.Fifo01", ".pelm.ini.Hard01", ".pelm.ini.Link01", ".pelm.ini.Other1"}) {
        // The same store found the two stale files and still holds them, so those go. The others
        // must survive the call, and without root the last name does not even exist.
        store.discard((where / name).string());
    }
    ::close(busy);
    // Opened to be locked: the stale ones, and the one a running replace holds, unread.
    EXPECT_EQ(openedNames(watch.get()),
              (std::set<std::string>{".pelm.ini.000000", ".pelm.ini.Ab3xZ9", ".pelm.ini.Busy01"}))
        << "never opened: the link, the hard link, the pipe, the other user's file";
    // Listing the folder comes after the events are read, so it cannot add to them. The two stale
    // files are the ones missing from kept.
    EXPECT_EQ(hiddenNamesIn(where), kept);
    EXPECT_EQ(contentOf((where / "victim").string()), "debris");
}

TEST(PosixFileStore, LeftoverIsHeldFromItsCheckUntilItIsSettled) {
    TemporaryDirectory dir;
    const std::string path = dir.file("pelm.ini");
    const std::string leftover = dir.file(".pelm.ini.Ab3xZ9");
    writeFile(leftover, "checked");

    // This store has to stay alive through the test, as it is what holds the leftover.
    PosixFileStore starting;
    const auto found = starting.leftovers(path);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].content.bytes, "checked");
    // No other copy starting meanwhile takes it.
    EXPECT_TRUE(PosixFileStore().leftovers(path).empty());

    // Its name given to another file meanwhile: neither put in place nor deleted.
    writeFile(dir.file("planted"), "planted");
    // The rename gives the name to another file while the store still holds the checked one. The
    // name alone therefore proves nothing, and restore and discard have to notice that a different
    // file now bears it.
    fs::rename(dir.file("planted"), leftover);
    EXPECT_NE(starting.restore(leftover, path), "");
    starting.discard(leftover);
    EXPECT_EQ(contentOf(leftover), "planted");
    // A refused restore must not create the file by some other route either.
    EXPECT_FALSE(fs::exists(path));

    // Let go of, it is found again by the next start.
    starting.letGoOfLeftovers();
    // What is found now is the planted file, since it has taken over the name.
    ASSERT_EQ(PosixFileStore().leftovers(path).size(), 1u);
}

// Lets another copy do its work just before this one renames a file into place: the last
// moment of a save, or of a start that puts a leftover in the file's place.
class OtherCopyBeforeRename : public PosixFileStore {
public:
    test::CopysWork work;
    test::OtherCopy<PosixFileStore> other;

protected:
    void beforeRename(const std::string& /*temporaryPath*/) override {
        if (work) {
            // exchange empties work before the other copy starts, so its work is done once, even
            // if this store comes to rename again.
            other.start(std::exchange(work, nullptr));
        }
    }
};

TEST(PosixFileStore, AnotherCopysSaveOrStartJustBeforeARenameLosesNoSave) {
    for (const test::LastMomentCase& c : test::kLastMomentCases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory dir;
        const std::string path = dir.file("pelm.ini");
        writeFile(path, test::savedSettingsFile(3, 300, 7));
        // Cases about a start need a leftover to put in place; the others begin with the file
        // alone.
        if (c.leftover) {
            writeFile(dir.file(".pelm.ini.Ab3xZ9"), test::savedSettingsFile(150, 300, 8));
        }
        OtherCopyBeforeRename store;
        test::runLastMoment(c, path, store);
        // The file is judged by its final content, whichever copy renamed last. After that no
        // temporary file of either copy may remain beside the lock file.
        test::expectLastMomentResult(c, contentOf(path));
        EXPECT_EQ(hiddenNamesIn(dir.path()), std::vector<std::string>{".pelm.ini.lock"});
    }
}

// Another copy starts in the moment between the making of the temporary file and its lock,
// and deletes the empty file as debris.
class CopyStartsBeforeTheLock : public PosixFileStore {
public:
    explicit CopyStartsBeforeTheLock(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> taken;  // the temporary files that the other copy found

protected:
    // Steps in on the first temporary file alone. The one made in its place finds taken filled and
    // is left in peace, or replace would lose its file again and again.
    void afterCreate(const std::string& temporaryPath) override {
        if (taken.empty()) {
            taken.push_back(temporaryPath);
            // A separate store stands in for the other copy, so it knows nothing of the file this
            // one has just made and sees an unlocked, empty leftover.
            PosixFileStore store;
            SettingsFile(path_, store, [](std::string_view) {}).load({1920, 1080});
        }
    }

private:
    std::string path_;
};

TEST(PosixFileStore, TemporaryFileTakenBeforeItsLockIsMadeAgainUnderAnotherName) {
    TemporaryDirectory dir;
    const std::string path = dir.file("pelm.ini");
    writeFile(path, kOld);
    CopyStartsBeforeTheLock store(path);
    EXPECT_EQ(store.replace(path, kNew), "");
    // One entry means that the first file was lost, as the test needs; otherwise the success of
    // replace would prove nothing.
    ASSERT_EQ(store.taken.size(), 1u);
    EXPECT_FALSE(fs::exists(store.taken[0])) << "the other copy deleted the empty file";
    EXPECT_EQ(contentOf(path), kNew);
    // The lock file comes from the other copy's load; replace called directly does not make one.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"pelm.ini", ".pelm.ini.lock"}));
}

// Sees whether a leftover is on the disk before it takes the file's place, and can fail that.
class LeftoverSync : public PosixFileStore {
public:
    LeftoverSync(std::string leftover, bool fails)
        : leftover_(std::move(leftover)), fails_(fails) {}
    bool syncedUnderItsOwnName = false;

protected:
    std::string syncFile(int fd) override {
        // Checked at the moment of the flush: if the leftover had been renamed already, its old
        // name would be gone. A crash after such a rename could leave the file's name on content
        // that never reached the disk.
        syncedUnderItsOwnName = fs::exists(leftover_);
        return fails_ ? "cannot flush it to the disk: Input/output error"
                      : PosixFileStore::syncFile(fd);
    }

private:
    std::string leftover_;
    bool fails_;
};

TEST(PosixFileStore, LeftoverIsOnTheDiskBeforeItTakesTheFilesPlaceOrStaysWhereItIs) {
    const std::string older = test::savedSettingsFile(3, 300, 7);
    const std::string newer = test::savedSettingsFile(150, 300, 8);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the flush fails" : "the flush works");
        TemporaryDirectory dir;
        const std::string path = dir.file("pelm.ini");
        const std::string leftover = dir.file(".pelm.ini.Ab3xZ9");
        writeFile(path, older);
        writeFile(leftover, newer);
        LeftoverSync store(leftover, fails);
        std::vector<std::string> errors;
        SettingsFile file(path, store,
                          [&errors](std::string_view line) { errors.emplace_back(line); });
        // The newer settings are used in both runs. When the flush fails they come from the
        // leftover, while the file on the disk keeps the older ones.
        EXPECT_EQ(file.load({1920, 1080}).LogCount, 150);
        EXPECT_TRUE(store.syncedUnderItsOwnName);
        EXPECT_EQ(contentOf(path), fails ? older : newer);
        // After a failed flush the leftover stays, as it is still the sole copy of the newer
        // settings on the file system and a later start can try again.
        EXPECT_EQ(fs::exists(leftover), fails);
        // One line is reported either way; what differs is whether it tells of the failed flush.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(contains(errors[0], "cannot flush it to the disk"), fails) << errors[0];
    }
}

class FolderSyncFails : public PosixFileStore {
protected:
    // Replaces the sync of the folder, which comes after the rename, so by then the new content
    // already has its final name.
    std::string syncDirectory(const std::string& /*directory*/) override {
        return "cannot sync the directory: Input/output error";
    }
};

TEST(PosixFileStore, FailedFolderSyncLeavesTheNewContentInPlaceAndSaysSo) {
    TemporaryDirectory dir;
    const std::string path = dir.file("pelm.ini");
    writeFile(path, kOld);
    FolderSyncFails store;
    EXPECT_EQ(store.replace(path, kNew), "cannot sync the directory: Input/output error");
    // An error from replace does not prove that the old content is still there. newContentInPlace
    // tells the two apart: false after a failed rename, true here.
    EXPECT_TRUE(store.newContentInPlace());
    EXPECT_EQ(contentOf(path), kNew);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pelm.ini"});
}

// Runs replace in a child that cannot write to the directory (dropping root's privilege,
// which would override the permissions) and exits 0 when replace reported an error.
void replaceWithoutWritePermission(const std::string& path) {
    // Done in the child, because a process that has given up root with setuid cannot take it back.
    // If that fails, exit code 2 keeps the run from counting as a pass.
    if (::geteuid() == 0 && ::setuid(65534) != 0) {
        std::fputs("cannot drop privileges", stderr);
        std::_Exit(2);
    }
    PosixFileStore store;
    const std::string error = store.replace(path, kNew);
    std::fputs(error.c_str(), stderr);
    // The codes are turned round on purpose: an error is what the test expects, so a replace that
    // succeeds exits with 1.
    std::_Exit(error.empty() ? 1 : 0);
}

TEST(PosixFileStoreDeathTest, UnwritableDirectoryReportsErrorAndKeepsOldFile) {
    TemporaryDirectory dir;
    const std::string path = dir.file("pelm.ini");
    writeFile(path, kOld);
    ::chmod(path.c_str(), 0644);
    ::chmod(dir.path().c_str(), 0555);

    // Mode 0555 still lets the child enter the folder and look files up, but not add a name. So
    // replace stops at its first step, making the temporary file.
    EXPECT_EXIT(replaceWithoutWritePermission(path), testing::ExitedWithCode(0),
                "cannot create a temporary file: Permission denied");

    // The old file was itself writable by its owner, yet replace must not fall back to writing
    // into it directly.
    EXPECT_EQ(contentOf(path), kOld);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pelm.ini"});
}

}  // namespace
}  // namespace pelmor
