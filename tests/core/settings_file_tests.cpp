// Loading and saving pelm.ini: history, options, position, and a file shared between runs.
#include "monitor/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/saved_settings.h"
#include "tests/support/test_data.h"

namespace pelmor {
namespace {

using namespace std::string_literals;

// One screen and a window of 104 by 32, so a stored x from -103 to 1919 and a y from -31 to 1079
// still show something. Tests that store a position inside these ranges get it back unchanged.
const StartScreens kScreen{{1920, 1080}, {{0, 0, 1920, 1080}}, {104, 32}};
// Just a key into the store's map; no test here touches a real file under this name.
const std::string kPath = "pelmor/pelm.ini";

// Files in memory, with failures on demand.
class MemoryFileStore : public FileStore {
public:
    // Content by path, for the settings file and the leftovers alike. A path that is absent here
    // is a missing file, so tests delete a file by erasing its entry.
    std::map<std::string, std::string> files;
    std::string readError;        // when set, every read fails with it
    std::string replaceError;     // when set, every replace fails with it
    // Models a step that fails after the rename, such as syncing the folder: replace and restore
    // then change `files` and still return their error.
    bool replacedAnyway = false;  // with replaceError: the content lands all the same
    // Counts attempts, failed ones included. A test that expects 0 therefore shows that the save
    // gave up before it tried to write.
    int replaceCount = 0;
    // "read", "restore", "discard" with paths, and "let go", in order
    std::vector<std::string> events;
    // What saves cut short left; their content is in `files`.
    std::vector<Leftover> leftoverFiles;
    // A restore carries the time along with the content, while replace leaves it as it was. Tests
    // that depend on times set them before the load.
    std::map<std::string, std::int64_t> modified;  // last write per path; 0 when not set
    std::set<std::string> unreadable;              // paths that fail to read
    std::string restoreError;                      // when set, restores fail with it
    // Runs once, after the first read of `kPath`: another copy of the program saving then.
    std::function<void()> afterFirstReadOfFile;
    // Off by default, so that tests comparing the whole event list need not name the locks.
    bool recordLocks = false;  // "lock" with the path, "replace" with it, and "unlock" too

    // Logs the read before it can fail, so the events show attempts in order. The hook fires for
    // the settings file alone, not for leftovers.
    ReadResult read(const std::string& path) override {
        events.push_back("read " + path);
        if (path == kPath && afterFirstReadOfFile) {
            // The content is taken before the hook runs: the caller gets the file as it was, and
            // its next read sees what the hook changed.
            const ReadResult result = readNow(path);
            // The exchange empties the member before the call, so the hook cannot run a second
            // time, not even if it reads the file itself.
            std::exchange(afterFirstReadOfFile, nullptr)();
            return result;
        }
        return readNow(path);
    }

    // Reads without logging or hook. Failure is checked before existence: an unreadable path
    // reports Failed even when no such file is in the map, which callers must be able to tell from
    // Missing.
    ReadResult readNow(const std::string& path) {
        if (!readError.empty() || unreadable.contains(path)) {
            return {Status::Failed, {}, readError.empty() ? "Permission denied" : readError};
        }
        const auto file = files.find(path);
        if (file == files.end()) {
            return {Status::Missing, {}, {}};
        }
        // Indexing the map gives 0 for a path whose time no test has set.
        return {Status::Ok, file->second, {}, modified[path]};
    }

    // An empty string means success, as with restore. There are three outcomes: written; refused
    // with the old content intact; or written with an error all the same, when replacedAnyway is
    // set.
    std::string replace(const std::string& path, std::string_view bytes) override {
        ++replaceCount;
        if (recordLocks) {
            events.push_back("replace " + path);
        }
        if (!replaceError.empty() && !replacedAnyway) {
            return replaceError;
        }
        files[path] = std::string(bytes);
        return replaceError;
    }

    // Lets the caller tell an error that left the old file from one that came after the new
    // content was in place.
    bool newContentInPlace() const override { return replacedAnyway; }

    // The content is filled in through read(), so these reads appear in the events in list order
    // and obey `unreadable`. The list is not shortened by restore or discard: a second load is
    // handed the same paths again and finds the removed ones Missing.
    std::vector<Leftover> leftovers(const std::string& /*path*/) override {
        std::vector<Leftover> found = leftoverFiles;
        for (Leftover& leftover : found) {
            leftover.content = read(leftover.path);
        }
        return found;
    }

    std::string restore(const std::string& leftover, const std::string& path) override {
        events.push_back("restore " + leftover);
        // A refused restore leaves the leftover under its own name, so its content can still be
        // used and a later start could find it.
        if (!restoreError.empty() && !replacedAnyway) {
            return restoreError;
        }
        // Acts like a rename: content and time move to the new path and the old name disappears.
        files[path] = files[leftover];
        modified[path] = modified[leftover];
        files.erase(leftover);
        return restoreError;
    }

    void discard(const std::string& leftover) override {
        events.push_back("discard " + leftover);
        files.erase(leftover);
    }

    void letGoOfLeftovers() override { events.push_back("let go"); }

    // Takes no real lock. It records the order of calls, which is what the lock test compares.
    void lockSaves(const std::string& path) override {
        if (recordLocks) {
            events.push_back("lock " + path);
        }
    }
    void unlockSaves() override {
        if (recordLocks) {
            events.push_back("unlock");
        }
    }
};

struct Harness {
    MemoryFileStore store;
    std::vector<std::string> errors;
    // Declared last because it is built from `store` and its callback writes to `errors`. The
    // callback holds `this`, so a Harness must stay where it was built.
    SettingsFile file{kPath, store, [this](std::string_view line) { errors.emplace_back(line); }};
};

std::string readFixture(const std::string& name) {
    // Binary mode keeps CR bytes and UTF-16 content as they are on disk; the byte-for-byte
    // comparisons depend on it.
    std::ifstream in(test::testDataDirectory() + "/ini/" + name, std::ios::binary);
    // An ASSERT cannot be used in a function that returns a value, so a missing fixture is
    // reported here and then yields an empty string.
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::int32_t> history(const StoredSettings& settings) {
    // Stops at LogCount, since the array is larger than the history and the slots behind it are
    // not part of it.
    return {settings.LogData.begin(), settings.LogData.begin() + settings.LogCount};
}

// Parses and reads without a SettingsFile or store, so no recovery, size limit or save count is
// involved.
StoredSettings load(std::string_view text, const StartScreens& screens = kScreen) {
    return readSettings(Profile::parse(text), screens);
}

// "[log]" with keys 0..count-1 whose values are value(i).
template <typename Value>
std::string logSection(int count, Value value) {
    std::ostringstream text;
    text << "[log]\r\n";
    for (int i = 0; i < count; ++i) {
        // No empty key follows the last entry, so the history ends because the next key is
        // missing, not at an end mark.
        text << i << '=' << value(i) << "\r\n";
    }
    return text.str();
}

using test::wholeSave;

TEST(ReadSettings, EmptyFileGivesDefaults) {
    const StoredSettings settings = load("");
    EXPECT_EQ(settings.LogCount, 0);
    EXPECT_EQ(settings.OnTop, 1);
    EXPECT_EQ(settings.UseTray, 1);
    EXPECT_EQ(settings.x, 100);
    EXPECT_EQ(settings.y, 5);
}

TEST(ReadSettings, HistoryEndsAtFirstEmptyValueAndTakesValuesAsTheyStand) {
    struct Case {
        const char* text;
        std::vector<std::int32_t> expected;
    };
    // Without key 0 the history is empty, even if key 1 exists. Text counts as an entry: 12abc
    // gives 12 and abc gives 0. Values outside 32 bits are clamped to the nearest limit, while -5
    // and 150 pass unchecked.
    const Case cases[] = {
        {"[log]\n0=80\n1=81\n3=83\n", {80, 81}},
        {"[log]\n0=80\n1=\n2=82\n3=83\n", {80}},
        {"[log]\n1=81\n", {}},
        {"[log]\n0=12abc\n1=abc\n2=  7\n", {12, 0, 7}},
        {"[log]\n0=-5\n1=150\n2=99999999999\n3=-99999999999\n",
         {-5, 150, std::numeric_limits<std::int32_t>::max(),
          std::numeric_limits<std::int32_t>::min()}},
        {"[Setup]\n0=1\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(history(load(c.text)), c.expected);
    }
}

TEST(ReadSettings, LongHistoryKeepsWhatTrimmingWouldLeave) {
    struct Case {
        int stored;
        int loaded;
    };
    // The counts match appending the entries one by one, where reaching 180 trims to 150. For 250
    // the trims fall at 180, 210 and 240, and ten more make 160. For 1000 the last falls at 990,
    // again leaving 160.
    for (const Case c : {Case{179, 179}, Case{180, 150}, Case{250, 160}, Case{1000, 160}}) {
        SCOPED_TRACE(c.stored);
        // Each value equals its key, so the content shows which part survived: of 250 stored
        // entries the loaded ones run from 90 to 249.
        const StoredSettings settings = load(logSection(c.stored, [](int i) { return i; }));
        // An ASSERT, because the count serves as an index two checks further on.
        ASSERT_EQ(settings.LogCount, c.loaded);
        // The newest entries, oldest first: the last one is always the file's last.
        EXPECT_EQ(settings.LogData[0], c.stored - c.loaded);
        EXPECT_EQ(settings.LogData[static_cast<std::size_t>(c.loaded - 1)], c.stored - 1);
    }
}

TEST(ReadSettings, OptionsAreReadAsIntegersAndKeptAsTheyStand) {
    const StoredSettings off = load("[Setup]\nontop=0\nusetray=0\n");
    EXPECT_EQ(off.OnTop, 0);
    EXPECT_EQ(off.UseTray, 0);
    // Section and key names match whatever their case, and a 0x prefix is read as hexadecimal, so
    // 0x10 gives 16. The odd value 2 is not turned into 1.
    const StoredSettings odd = load("[setup]\nONTOP=2\nusetray=0x10\n");
    EXPECT_EQ(odd.OnTop, 2);
    EXPECT_EQ(odd.UseTray, 16);
}

TEST(ReadSettings, PositionNoScreenShowsResetsBothCoordinatesAndIsHeld) {
    struct Case {
        std::int32_t x, y;
        std::int32_t expectedX, expectedY;
    };
    // At -50,-20 the window still shows 54 columns and 12 rows. At -104 nothing is left, since
    // -104 + 104 = 0. A single bad coordinate resets both: 0,1081 starts at 100,5 and not at 0,5.
    const Case cases[] = {
        {1919, 1079, 1919, 1079},  // one pixel still shows
        {1920, 0, 100, 5},         // the edge itself shows nothing
        {1921, -40, 100, 5},       {0, 1081, 100, 5},
        {-50, -20, -50, -20},  // partly shown
        {-104, 0, 100, 5},     // wholly left of the screen
    };
    for (const auto& c : cases) {
        const std::string text =
            "[Setup]\nx=" + std::to_string(c.x) + "\ny=" + std::to_string(c.y) + "\n";
        SCOPED_TRACE(text);
        const StoredSettings settings = load(text);
        EXPECT_EQ(settings.x, c.expectedX);
        EXPECT_EQ(settings.y, c.expectedY);
        const bool moved = c.x != c.expectedX || c.y != c.expectedY;
        // Held exactly when the start differs from the file. Without that, saving the fallback
        // would lose the user's place on a monitor that is merely unplugged.
        ASSERT_EQ(settings.heldPlace.has_value(), moved);
        if (moved) {
            EXPECT_EQ(settings.heldPlace->left, c.x);
            EXPECT_EQ(settings.heldPlace->top, c.y);
        }
    }
}

TEST(WriteSettings, OptionValuesGoBackUnchanged) {
    Profile profile = Profile::parse("[Setup]\nontop=2\nusetray=-1\nx=-8\ny=900\n");
    // Reading and writing back with no change must leave odd values such as 2 and -1 alone. What
    // does change is the form: LF becomes CRLF, and an empty history gains its end mark, 0= with
    // no value.
    writeSettings(profile, readSettings(profile, kScreen));
    EXPECT_EQ(profile.serialize(),
              "[Setup]\r\nontop=2\r\nusetray=-1\r\nx=-8\r\ny=900\r\n[log]\r\n0=\r\n");
}

TEST(SettingsFile, NoFileGivesDefaultsAndFirstSaveWritesNewFile) {
    Harness h;
    StoredSettings settings = h.file.load(kScreen);
    EXPECT_EQ(settings.LogCount, 0);
    EXPECT_EQ(settings.OnTop, 1);
    EXPECT_EQ(settings.UseTray, 1);
    EXPECT_EQ(settings.x, 100);
    EXPECT_EQ(settings.y, 5);

    // Updates the array and the count together; the save writes as many entries as the count says.
    appendToLog(settings.LogData, settings.LogCount, 85);
    ASSERT_TRUE(h.file.save(settings));
    // The first save carries count 1. Key 1 is written empty to end the history of one entry.
    EXPECT_EQ(h.store.files[kPath],
              test::checkedSave(
                  "[log]\r\n0=85\r\n1=\r\n[Setup]\r\nontop=1\r\nusetray=1\r\nx=100\r\ny=5\r\n", 1));
    EXPECT_TRUE(h.errors.empty());
}

TEST(SettingsFile, ShorterHistoryLeavesOlderKeysBehindItsEnd) {
    Harness h;
    // 179 entries is the longest history that loads untrimmed, so the single append below reaches
    // 180 and triggers the trim. The remainder keeps values from 0 to 100.
    h.store.files[kPath] = logSection(179, [](int i) { return i % 101; });
    StoredSettings settings = h.file.load(kScreen);
    ASSERT_EQ(settings.LogCount, 179);
    appendToLog(settings.LogData, settings.LogCount, 42);  // trims to 150
    ASSERT_EQ(settings.LogCount, 150);
    ASSERT_TRUE(h.file.save(settings));

    const Profile saved = Profile::parse(h.store.files[kPath]);
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(saved.getString("log", std::to_string(i), "?"),
                  std::to_string(settings.LogData[static_cast<std::size_t>(i)]));
    }
    // Key 150 loses its value and becomes the end mark. The keys behind it, 151 to 178, keep their
    // old values, so the file does not shrink when the history does.
    EXPECT_EQ(saved.getString("log", "150", "?"), "");
    for (int i = 151; i < 179; ++i) {
        EXPECT_EQ(saved.getString("log", std::to_string(i), "?"), std::to_string(i % 101));
    }

    // Loading again shows that the end mark is what counts: the 28 stale keys behind it must not
    // come back as history.
    const StoredSettings next = h.file.load(kScreen);
    EXPECT_EQ(next.LogCount, 150);
    EXPECT_EQ(history(next), history(settings));
    EXPECT_EQ(next.LogData[149], 42);
}

TEST(SettingsFile, SaveKeepsCommentsOtherSectionsStaleKeysAndEncoding) {
    // The same file as written by hand, saved by Notepad as "Unicode" (which stays UTF-16),
    // and with lines that end in CR alone (which come back with CRLF).
    for (const std::string name : {"mixed_style", "unicode", "cr_only"}) {
        SCOPED_TRACE(name);
        Harness h;
        h.store.files[kPath] = readFixture(name + ".ini");
        StoredSettings settings = h.file.load(kScreen);
        // The three fixtures hold the same settings in different forms, so one set of expected
        // values serves all of them.
        ASSERT_EQ(history(settings), (std::vector<std::int32_t>{85, 84, 83}));
        ASSERT_EQ(settings.OnTop, 0);
        ASSERT_EQ(settings.UseTray, 2);
        ASSERT_EQ(settings.x, 40);
        ASSERT_EQ(settings.y, -20);

        appendToLog(settings.LogData, settings.LogCount, 82);
        ASSERT_TRUE(h.file.save(settings));
        // Compares every byte, so encoding, comments, line endings and stale keys are all covered
        // by the fixture.
        EXPECT_EQ(h.store.files[kPath], readFixture(name + ".saved.ini"));
    }
}

TEST(SettingsFile, SaveStartsFromTheFileAsItIsNow) {
    Harness h;
    h.store.files[kPath] = "[log]\n0=1\n";
    const StoredSettings settings = h.file.load(kScreen);
    // Meanwhile another copy closes and leaves its own, longer history.
    h.store.files[kPath] = "; another copy\n[log]\n0=7\n1=8\n2=9\n3=\n[Extra]\nk=v\n";
    // The save reads the file afresh and puts its own values into it. Its history of one entry
    // replaces 7 with 1 and empties key 1, ending the other copy's list; 2=9 stays behind as a
    // stale key, and the comment and [Extra] survive.
    ASSERT_TRUE(h.file.save(settings));
    EXPECT_EQ(
        h.store.files[kPath],
        test::checkedSave("; another copy\r\n[log]\r\n0=1\r\n1=\r\n2=9\r\n3=\r\n[Extra]\r\nk=v\r\n"
                          "[Setup]\r\nontop=1\r\nusetray=1\r\nx=100\r\ny=5\r\n",
                          1));
}

TEST(SettingsFile, HeldSavesWriteOnlyTheLastOneWhenTheHoldEnds) {
    Harness h;
    h.store.files[kPath] = "[log]\r\n0=50\r\n1=\r\n";
    StoredSettings settings = h.file.load(kScreen);
    // From here saves are kept in memory, and a later one takes the place of an earlier one.
    h.file.holdSaves();
    appendToLog(settings.LogData, settings.LogCount, 41);
    // A held save returns false although nothing went wrong; callers must not take that for a
    // failure to report.
    EXPECT_FALSE(h.file.save(settings)) << "not in place yet";
    appendToLog(settings.LogData, settings.LogCount, 42);
    h.file.save(settings);
    EXPECT_EQ(h.store.replaceCount, 0);

    EXPECT_TRUE(h.file.writeHeldSave());
    EXPECT_EQ(h.store.replaceCount, 1);
    // Both appended entries arrive with one write, because the last held save contains the first
    // one's history.
    EXPECT_EQ(history(h.file.load(kScreen)), (std::vector<std::int32_t>{50, 41, 42}));

    // The hold is over: a save writes at once, and no held save is left to write again.
    appendToLog(settings.LogData, settings.LogCount, 43);
    EXPECT_TRUE(h.file.save(settings));
    // With nothing held the answer is true and nothing is written, so the count stays at 2 after
    // the save above.
    EXPECT_TRUE(h.file.writeHeldSave());
    EXPECT_EQ(h.store.replaceCount, 2);
}

TEST(SettingsFile, UnreadableFileGivesDefaultsAndIsNeverWritten) {
    Harness h;
    h.store.files[kPath] = "[log]\n0=50\n";
    // The file exists but cannot be read, which is not the same as a missing file: a missing one
    // may be created by a save, this one must not be overwritten.
    h.store.readError = "Permission denied";
    const StoredSettings settings = h.file.load(kScreen);
    EXPECT_EQ(settings.LogCount, 0);
    EXPECT_EQ(settings.x, 100);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find(kPath), std::string::npos);
    EXPECT_NE(h.errors[0].find("Permission denied"), std::string::npos);

    EXPECT_NE(h.errors[0].find("left unchanged"), std::string::npos);

    h.store.readError.clear();  // readable again, but what we hold is only defaults
    // The refusal comes from the failed load, not from the store's present state. Saving now would
    // replace the real history with an empty one.
    EXPECT_FALSE(h.file.save(settings));
    EXPECT_FALSE(h.file.save(settings));
    EXPECT_EQ(h.store.replaceCount, 0);
    EXPECT_EQ(h.store.files[kPath], "[log]\n0=50\n");
    EXPECT_EQ(h.errors.size(), 1u);  // the one message already said so
}

TEST(SettingsFile, FileOverTheSizeLimitIsTreatedAsUnreadable) {
    // Stale keys are never dropped, so a file this size would cost as much at every save.
    std::string atLimit = "[log]\n0=50\n; ";
    // The padding extends a comment line, so the file still holds one entry and its size is the
    // only thing under test.
    atLimit.resize(kSettingsFileMaxBytes, 'x');
    ASSERT_EQ(atLimit.size(), kSettingsFileMaxBytes);

    Harness h;
    h.store.files[kPath] = atLimit;
    // A file of exactly the limit is accepted; one byte more is refused below.
    EXPECT_EQ(h.file.load(kScreen).LogCount, 1);
    EXPECT_TRUE(h.errors.empty());

    h.store.files[kPath] = atLimit + "x";
    // The same SettingsFile loaded well a moment ago, yet this load decides: it returns defaults,
    // and saving is barred from here on.
    const StoredSettings settings = h.file.load(kScreen);
    EXPECT_EQ(settings.LogCount, 0);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find(kSettingsFileTooLarge), std::string::npos) << h.errors[0];
    EXPECT_FALSE(h.file.save(settings));
    EXPECT_EQ(h.store.replaceCount, 0);
    EXPECT_EQ(h.store.files[kPath], atLimit + "x");
}

TEST(SettingsFile, FileThatGrowsOverTheLimitBeforeSaveIsNotReplaced) {
    Harness h;
    h.store.files[kPath] = "[log]\n0=50\n";
    const StoredSettings settings = h.file.load(kScreen);
    // The load went well, so nothing but the save's own read can notice the new size. Replacing
    // the file here would mean working from content that could not be taken in.
    h.store.files[kPath] += std::string(kSettingsFileMaxBytes, ';');
    EXPECT_FALSE(h.file.save(settings));
    EXPECT_EQ(h.store.replaceCount, 0);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find("not saved"), std::string::npos);
}

TEST(SettingsFile, SaveThatWouldGrowTheFileOverTheLimitIsNotWritten) {
    // Just under the limit: the keys this save adds would push it over.
    std::string nearLimit = "[log]\r\n0=50\r\n;";
    // Four bytes are left below the limit. That is enough to load, but not for the option lines
    // and the save's own lines, so the size has to be checked again on the bytes about to be
    // written.
    nearLimit.resize(kSettingsFileMaxBytes - 4, 'x');
    Harness h;
    h.store.files[kPath] = nearLimit;
    const StoredSettings settings = h.file.load(kScreen);
    ASSERT_EQ(settings.LogCount, 1);
    EXPECT_FALSE(h.file.save(settings));
    EXPECT_EQ(h.store.replaceCount, 0);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find(kSettingsFileTooLarge), std::string::npos) << h.errors[0];
}

// A whole save of this version and of an earlier one.
std::string savedFile(int count, std::int32_t x = 300, std::int32_t saveCount = 1,
                      bool positionKnown = true) {
    return test::savedSettingsFile(count, x, saveCount, positionKnown);
}
std::string earlierFile(int count, std::int32_t x = 300) {
    return test::earlierVersionFile(count, x);
}

// What a save writes when it starts from `onDisk` (nothing: no file yet).
std::string savedFrom(std::optional<std::string> onDisk, bool positionKnown) {
    Harness h;
    // With no value the path stays out of the map and the load finds a missing file, which differs
    // from an empty one.
    if (onDisk) {
        h.store.files[kPath] = *onDisk;
    }
    StoredSettings settings = h.file.load(kScreen);
    appendToLog(settings.LogData, settings.LogCount, 42);
    // Set after the load, since it is the save that has to leave the position out.
    settings.positionKnown = positionKnown;
    // Not an ASSERT, because this function returns a value; after a failure the caller still gets
    // whatever the file holds.
    EXPECT_TRUE(h.file.save(settings));
    return h.store.files[kPath];
}

TEST(CompleteSettingsFile, EveryWholeSaveCountsAndNoCopyCutShortDoes) {
    struct Case {
        const char* what;
        std::string whole;
        // Empty for files that carry no count at all. They can still be whole, so completeness and
        // count are checked separately.
        std::optional<std::int32_t> saveCount;
    };
    // The next count follows from the first one found: 41 at the top gives 42 although a later
    // [Save] says 3, and 6 before 2 gives 7. The UTF-16 row needs the s suffix, because a plain
    // literal would end at its first zero byte.
    const Case cases[] = {
        {"a first save", savedFrom(std::nullopt, true), 1},
        {"a first save with the position unknown", savedFrom(std::nullopt, false), 1},
        {"the position unknown, and no options in the file it started from",
         savedFrom("[log]\r\n0=7\r\n1=\r\n", false), 1},
        {"a file in UTF-16", savedFrom("\xFF\xFE[\0l\0o\0g\0]\0\r\0\n\0"s, false), 1},
        {"the mark in the middle, another [Save] further down and a section after it",
         savedFrom("[Save]\r\ncount=41\r\n\r\n[log]\r\n0=1\r\n[Save]\r\ncount=3\r\n[Extra]\r\n"
                   "k=v\r\n",
                   false),
         42},
        {"two lines of the count in its section, one left by other hands",
         savedFrom("[log]\r\n0=1\r\n1=\r\n[Save]\r\ncount=6\r\ncount=2\r\n", false), 7},
        {"a long history, as a later save writes it", savedFile(150, 300, 9), 9},
        {"an earlier version's file", earlierFile(150), std::nullopt},
        {"an earlier version's file with no history", earlierFile(0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CopyCheck check = checkCopy(c.whole);
        EXPECT_TRUE(check.complete) << c.whole;
        EXPECT_EQ(check.saveCount, c.saveCount);
        // Wherever a write is cut off, what is left is not taken for a whole file.
        for (std::size_t size = 0; size < c.whole.size(); ++size) {
            // Tries every proper prefix, from the empty one to the file short of its last byte.
            // The ASSERT stops at the first wrong one, which names its length, in place of a
            // message for each byte.
            ASSERT_FALSE(checkCopy(std::string_view(c.whole).substr(0, size)).complete)
                << size << ": " << c.whole.substr(0, size);
        }
    }
}

TEST(CompleteSettingsFile, EarlierVersionsFilesAreJudgedAsBefore) {
    // Its whole file with the position unknown cannot be told from one cut off before "x".
    EXPECT_FALSE(checkCopy(test::savedProfile(150, 300, false).serialize()).complete);
    // A file that the version before the check saved over this version's keeps the mark and
    // the check line it does not know, which names another count: judged by its ends.
    Profile resaved = Profile::parse(savedFile(150, 300, 5, false));
    writeSettings(resaved, readSettings(resaved, kScreen));
    // The count line now says 6 while the check line above it still names 5. This mismatch is how
    // a file from the version in between is recognised, so the check is set aside.
    resaved.writeLastLine("Save", "count", "6");
    EXPECT_EQ(checkCopy(resaved.serialize()).saveCount, 6);
    EXPECT_TRUE(checkCopy(resaved.serialize()).complete) << resaved.serialize();
    // One from before the mark changes the content and leaves the count: the check fails.
    resaved = Profile::parse(savedFile(150, 300, 5, false));
    // The file was saved with its position unknown, and writing back what was read adds one. The
    // count stays 5, which the check names too, so the check applies and no longer fits the
    // content.
    writeSettings(resaved, readSettings(resaved, kScreen));
    EXPECT_FALSE(checkCopy(resaved.serialize()).complete) << resaved.serialize();
    // Saved again by this version, it carries a check of its own.
    Harness h;
    h.store.files[kPath] = resaved.serialize();
    // A file that fails the check still loads and saves as the settings file itself: completeness
    // decides about copies, not about whether its values are read. The count goes from 5 to 6.
    ASSERT_TRUE(h.file.save(h.file.load(kScreen)));
    EXPECT_TRUE(checkCopy(h.store.files[kPath]).complete);
    EXPECT_EQ(checkCopy(h.store.files[kPath]).saveCount, 6);
}

// How the versions before the check judged a copy that carries the mark.
bool completeForVersionsBeforeTheCheck(std::string_view bytes) {
    const Profile profile = Profile::parse(bytes);
    // Looks at the two ends and not at the content between them. Today's files must still satisfy
    // this, or an older version would discard a whole save; hence the check line stands above the
    // count and not after it.
    return profile.startsWithLine("; Pelmor settings; a whole save ends with [Save] count") &&
           bytes.ends_with("\r\n") &&
           parseSaveCount(profile.getString("Save", "count", "")).has_value() &&
           profile.isLastLine("Save", "count");
}

TEST(CompleteSettingsFile, FilesOfEachVersionLoadAndCountAsTheyDid) {
    struct Case {
        const char* fixture;
        std::int32_t entries;
        std::optional<std::int32_t> saveCount;
    };
    // As the oldest versions wrote it, as the versions with the mark wrote it, and as this one.
    const Case cases[] = {{"earlier_unmarked.ini", 175, std::nullopt},
                          {"earlier_marked.ini", 175, 41},
                          {"checked.ini", 175, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string bytes = readFixture(c.fixture);
        const StoredSettings settings = load(bytes);
        EXPECT_EQ(settings.LogCount, c.entries);
        EXPECT_EQ(settings.x, 300);
        EXPECT_EQ(settings.OnTop, 1);
        const CopyCheck check = checkCopy(bytes);
        EXPECT_TRUE(check.complete);
        EXPECT_EQ(check.saveCount, c.saveCount);
        // The profile functions read the count as it stands, and never see the check.
        EXPECT_EQ(Profile::parse(bytes).getInt("Save", "count", 0), c.saveCount.value_or(0));
        if (c.saveCount) {
            EXPECT_TRUE(completeForVersionsBeforeTheCheck(bytes));
        }
    }
    // A save from the mark's file gives this version's file, byte for byte.
    Harness h;
    h.store.files[kPath] = readFixture("earlier_marked.ini");
    // Nothing is changed between load and save, so the difference is this version's own: the count
    // goes from 41 to 42 and the check is added.
    ASSERT_TRUE(h.file.save(h.file.load(kScreen)));
    EXPECT_EQ(h.store.files[kPath], readFixture("checked.ini"));
}

// Every way a 512-byte sector of `whole` can read when it never reached the disk: zeros, or
// what the sector held before (here: one byte off).
std::vector<std::string> withOneSectorLost(const std::string& whole) {
    constexpr std::size_t kSector = 512;
    std::vector<std::string> lost;
    // Yields two damaged copies for each sector, one zeroed and one with a changed byte, all of
    // the same length as the original. The size alone therefore gives nothing away.
    for (std::size_t start = 0; start < whole.size(); start += kSector) {
        // The last sector is usually shorter than 512 bytes; the smaller length keeps the fill and
        // the changed byte inside the string.
        const std::size_t length = std::min(kSector, whole.size() - start);
        std::string zeroed = whole;
        std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(start), length, '\0');
        lost.push_back(zeroed);
        std::string stale = whole;
        // Flipping the lowest bit guarantees a different byte, whatever stood there.
        stale[start + length / 2] = static_cast<char>(stale[start + length / 2] ^ 0x01);
        lost.push_back(stale);
    }
    return lost;
}

TEST(CompleteSettingsFile, ACopyWithASectorThatNeverReachedTheDiskIsNeverComplete) {
    // Starts with the byte order mark of little-endian UTF-16. In this encoding zero bytes are
    // normal, so a lost sector cannot be found just by looking for zeros.
    Profile utf16 = Profile::parse("\xFF\xFE[\0l\0o\0g\0]\0\r\0\n\0"s);
    StoredSettings settings = load(savedFile(175));
    writeSettings(utf16, settings);
    const std::string cases[] = {savedFile(175, 300, 8), wholeSaveBytes(utf16, 8)};
    for (const std::string& whole : cases) {
        // Without this the loop below would prove nothing: a file that was never complete would
        // also pass as incomplete with each sector lost.
        ASSERT_TRUE(checkCopy(whole).complete);
        for (const std::string& lost : withOneSectorLost(whole)) {
            EXPECT_FALSE(checkCopy(lost).complete);
        }
    }
    // Files without the check: zeros are never a save's.
    for (const std::string& whole :
         {wholeSave(logSection(175, [](int) { return 50; }), 8), earlierFile(175)}) {
        ASSERT_TRUE(checkCopy(whole).complete);
        std::string zeroed = whole;
        // Zeroes bytes 512 to 1023, so the file has to be at least 1024 long. The first one is:
        // its 175 entries and the [log] line alone make 7 + 60 + 630 + 600 = 1297 bytes.
        std::fill_n(zeroed.begin() + 512, 512, '\0');
        EXPECT_FALSE(checkCopy(zeroed).complete);
    }
}

TEST(CompleteSettingsFile, OnlyTheCheckAsASaveWritesItCounts) {
    const std::string whole = savedFile(20, 300, 8);
    // The tail from here on is the check line followed by the count line. Just the check line is
    // exchanged, while the content above and the count below stay as saved.
    const std::size_t line = whole.find("check=");
    const std::string end = whole.substr(line);
    const std::string ownCheck = end.substr(0, end.find("\r\n"));
    const auto withCheck = [&](const std::string& check) {
        return whole.substr(0, line) + check + "\r\ncount=8\r\n";
    };
    // Proves that the helper rebuilds the file exactly, so each failure below is due to the
    // altered check line and to nothing else.
    ASSERT_EQ(withCheck(ownCheck), whole);
    for (const std::string& check :
         {"check="s, "check=8"s, "check=8 1 2"s, "check=08" + ownCheck.substr(7), ownCheck + " ",
          ownCheck + "0", "check=+" + ownCheck.substr(6)}) {
        SCOPED_TRACE(check);
        // The number must stand exactly as a save writes it: a leading zero or plus sign, a
        // trailing space or an extra digit is refused, even where a lenient parser would read the
        // same value.
        EXPECT_FALSE(checkCopy(withCheck(check)).complete);
    }
    // A line after the count, or a count that does not end the file, fails as before.
    EXPECT_FALSE(checkCopy(whole + "\r\n").complete);
}

// One case of what a start finds: the file and what saves cut short left beside it.
struct Found {
    std::string name;  // kPath for the file itself
    std::string content;
    std::int64_t modified;
    // Ignored for the settings file itself, which is not listed as a leftover.
    FileStore::Leftover::Kind kind = FileStore::Leftover::Kind::Temporary;
};

const std::string kTemporary = "pelmor/.pelm.ini.A1B2C3";
const std::string kOtherTemporary = "pelmor/.pelm.ini.X9Y8Z7";
const std::string kBackup = "pelmor/rf1a2b.tmp";
constexpr auto kBackupKind = FileStore::Leftover::Kind::Backup;

// What a start makes of the file and the copies beside it.
struct RecoveryCase {
    const char* what;
    std::vector<Found> found;
    // Empty means that no settings file should exist and that the load gave defaults.
    std::string expected;             // the file's content afterwards
    // The full set of paths, so a row fails both when a stale copy is left lying and when a file
    // that should stay has gone.
    std::set<std::string> remaining;  // every path left
    bool reported;                    // one line says where the settings came from
};

void checkRecovery(const RecoveryCase& c) {
    SCOPED_TRACE(c.what);
    Harness h;
    for (const Found& found : c.found) {
        h.store.files[found.name] = found.content;
        h.store.modified[found.name] = found.modified;
        if (found.name != kPath) {
            // The content stays empty here; the store reads it from `files` when leftovers() is
            // called.
            h.store.leftoverFiles.push_back({found.name, found.kind, {}});
        }
    }
    const StoredSettings settings = h.file.load(kScreen);
    // Collected before files[kPath] is indexed below, since indexing would create an empty entry
    // and make a missing file look present.
    std::set<std::string> remaining;
    for (const auto& [path, content] : h.store.files) {
        remaining.insert(path);
    }
    EXPECT_EQ(remaining, c.remaining);
    EXPECT_EQ(h.store.files[kPath], c.expected);
    // The loaded settings must come from the same copy that ended up as the file, and not from the
    // one that lost.
    EXPECT_EQ(settings.LogCount, c.expected.empty() ? 0 : load(c.expected).LogCount);
    EXPECT_EQ(h.errors.size(), c.reported ? 1u : 0u);
    // The leftovers are released last, after every restore and discard, whatever the outcome was.
    EXPECT_EQ(h.store.events.back(), "let go");
}

TEST(SettingsFile, CountOfSavesTellsTheNewestCopyWhateverTheClockDid) {
    const std::string unknownPosition = savedFile(150, 300, 8, false);
    const std::string older = savedFile(149, 200, 7);
    const std::string newer = savedFile(150, 300, 8);
    // Cut at a line boundary, so the rest looks tidy and holds the full history. Only the absent
    // count gives it away.
    const std::string cutBeforeItsCount = newer.substr(0, newer.rfind("count="));
    // The count is compared first and the time is left aside: count 8 at time 10 beats count 7 at
    // time 20. With equal counts the file in place wins over a later temporary, because its save
    // went through. A copy that has a count also beats a later one without.
    const RecoveryCase cases[] = {
        {"no file, and a whole save with the position unknown under its temporary name",
         {{kTemporary, unknownPosition, 20}},
         unknownPosition,
         {kPath},
         true},
        {"the same beside the file it was to replace",
         {{kPath, older, 10}, {kTemporary, unknownPosition, 20}},
         unknownPosition,
         {kPath},
         true},
        {"the clock set back between two saves: the file is newer, though its time is older",
         {{kPath, newer, 10}, {kTemporary, older, 20}},
         newer,
         {kPath},
         false},
        {"times in 2-second steps tie: the newer copy still wins",
         {{kPath, older, 10}, {kTemporary, newer, 10}},
         newer,
         {kPath},
         true},
        {"two saves from the same file: the one that went through stays",
         {{kPath, savedFile(149, 200, 8), 10}, {kTemporary, newer, 20}},
         savedFile(149, 200, 8),
         {kPath},
         false},
        {"between leftovers alike, the count decides",
         {{kTemporary, newer, 10}, {kOtherTemporary, older, 20}},
         newer,
         {kPath},
         true},
        {"an earlier version's backup with a later time than a counted copy: the count wins",
         {{kTemporary, older, 10}, {kBackup, earlierFile(150), 20, kBackupKind}},
         older,
         {kPath},
         true},
        {"a copy cut off just before its count is never taken, even with no file",
         {{kTemporary, cutBeforeItsCount, 20}},
         "",
         {},
         false},
    };
    for (const RecoveryCase& c : cases) {
        checkRecovery(c);
    }
}

TEST(SettingsFile, AStartNeverTakesACopyWithASectorLostOverTheFile) {
    // The temporary's length reached the disk, a sector in its middle did not.
    const std::string file = savedFile(175, 300, 7);
    // Its count of 8 is above the file's 7, so it would win if its damage went unnoticed.
    std::string torn = savedFile(176, 300, 8);
    ASSERT_GT(torn.size(), 1024u);
    std::fill_n(torn.begin() + 512, 512, '\0');
    // Shows what is at stake: the zeros cut the history short, so taking this copy would lose
    // entries that the file still has.
    ASSERT_LT(load(torn).LogCount, 176);
    checkRecovery({"a torn temporary beside the file",
                   {{kPath, file, 10}, {kTemporary, torn, 20}},
                   file,
                   {kPath},
                   false});
}

TEST(SettingsFile, EachSaveCountsOneAboveTheFileAndAnyCountThisCopySaw) {
    Harness h;
    h.store.files[kPath] = savedFile(3, 300, 41);
    const StoredSettings settings = h.file.load(kScreen);
    // Reads the store at the time of the call, so each use sees the latest save.
    const auto countOnDisk = [&h] { return checkCopy(h.store.files[kPath]).saveCount; };
    ASSERT_TRUE(h.file.save(settings));
    EXPECT_EQ(countOnDisk(), 42);
    // Another copy saved meanwhile.
    h.store.files[kPath] = savedFile(3, 300, 50);
    ASSERT_TRUE(h.file.save(settings));
    // One above the larger of the two: the file says 50 and this copy last wrote 42, so the next
    // is 51. Counting on from its own 42 would make this save look older than the one it replaced.
    EXPECT_EQ(countOnDisk(), 51);
    // The file removed: the count goes on from what this copy wrote.
    h.store.files.erase(kPath);
    ASSERT_TRUE(h.file.save(settings));
    // Starting from 1 again would let any leftover with a higher count win at the next start.
    EXPECT_EQ(countOnDisk(), 52);
    // The same for a copy that only loaded its count.
    Harness fresh;
    fresh.store.files[kPath] = savedFile(3, 300, 9);
    const StoredSettings loaded = fresh.file.load(kScreen);
    fresh.store.files.erase(kPath);
    ASSERT_TRUE(fresh.file.save(loaded));
    EXPECT_EQ(checkCopy(fresh.store.files[kPath]).saveCount, 10);
}

TEST(SettingsFile, OnlyACountAsASaveWritesItCountsAndTheTopStartsAgainFromOne) {
    struct Case {
        const char* value;     // the count line's value in the file a save starts from
        std::int32_t written;  // the count that save writes
    };
    // A value that is not a plain positive decimal without a leading zero counts as no count, and
    // the save starts at 1. So does one past the top: 2147483645 still goes up by one to
    // 2147483646, and from there the next save writes 1.
    const Case cases[] = {
        {"41", 42},
        {"\"41\"", 42},  // quotes dropped, as every reader of the file drops them
        {"", 1},
        {"0", 1},
        {"-5", 1},
        {"0x29", 1},
        {"041", 1},
        {"41abc", 1},
        {"2147483645", 2147483646},
        {"2147483646", 1},  // the largest a save writes: the next one starts again
        {"2147483647", 1},
        {"99999999999", 1},
        {"2147483646000000000000000000041", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Harness h;
        h.store.files[kPath] = wholeSave("[log]\r\n0=7\r\n1=\r\n", 1);
        // Searches from the end to hit the closing count line, and replaces the 7 characters of
        // count=1 with the value under test.
        h.store.files[kPath].replace(h.store.files[kPath].rfind("count=1"), 7, "count="s + c.value);
        ASSERT_TRUE(h.file.save(h.file.load(kScreen)));
        EXPECT_EQ(checkCopy(h.store.files[kPath]).saveCount, c.written);
        EXPECT_TRUE(checkCopy(h.store.files[kPath]).complete);
        // And it grows from there.
        ASSERT_TRUE(h.file.save(h.file.load(kScreen)));
        // After the largest count this expects 1 again; for the other rows it is simply one more,
        // such as 42 and then 43.
        EXPECT_EQ(checkCopy(h.store.files[kPath]).saveCount,
                  c.written < kLargestSaveCount ? c.written + 1 : 1);
    }
    // A second count line: the first is read, and the save leaves one.
    Harness h;
    h.store.files[kPath] = wholeSave("[log]\r\n0=7\r\n1=\r\n[Save]\r\ncount=9\r\n", 30);
    ASSERT_TRUE(h.file.save(h.file.load(kScreen)));
    EXPECT_EQ(checkCopy(h.store.files[kPath]).saveCount, 10);
    const std::string& saved = h.store.files[kPath];
    // First and last occurrence coincide when there is exactly one count line. Two would leave it
    // open which of them a later reader means.
    EXPECT_EQ(saved.find("count="), saved.rfind("count=")) << saved;
}

TEST(SettingsFile, NewestCompleteCopyBecomesTheFileAndOnlyStaleCopiesGo) {
    // Files of an earlier version, which only their times can order.
    const std::string complete150 = earlierFile(150);
    const std::string complete149 = earlierFile(149, 200);
    const std::string halfWritten = complete150.substr(0, complete150.size() / 2);
    // These copies have no count, so the later time wins, and at equal times the file in place
    // stays. A half-written temporary is removed whatever its time. A backup whose content is not
    // recognised as settings is left where it is, as its name alone does not prove whose it is.
    const RecoveryCase cases[] = {
        {"killed inside ReplaceFileW: the complete temporary wins over the older backup",
         {{kTemporary, complete150, 20}, {kBackup, complete149, 10, kBackupKind}},
         complete150,
         {kPath},
         true},
        {"killed before the rename: the complete new file is newer than the old one",
         {{kPath, complete149, 10}, {kTemporary, complete150, 20}},
         complete150,
         {kPath},
         true},
        {"a copy older than the file is stale",
         {{kPath, complete150, 20}, {kTemporary, complete149, 10}},
         complete150,
         {kPath},
         false},
        {"killed while writing: the half-written temporary goes, the file stays",
         {{kPath, complete149, 10}, {kTemporary, halfWritten, 20}},
         complete149,
         {kPath},
         false},
        {"no file, a half-written temporary and an older backup: the backup is the file",
         {{kTemporary, halfWritten, 20}, {kBackup, complete149, 10, kBackupKind}},
         complete149,
         {kPath},
         true},
        {"a backup that is no settings file is another program's",
         {{kPath, complete149, 10}, {kBackup, "other program's data\r\n", 20, kBackupKind}},
         complete149,
         {kPath, kBackup},
         false},
        {"on a tie the file stays, and a temporary beats a backup",
         {{kPath, complete149, 10}, {kTemporary, complete150, 10}},
         complete149,
         {kPath},
         false},
        {"",
         {{kBackup, complete149, 10, kBackupKind}, {kTemporary, complete150, 10}},
         complete150,
         {kPath},
         true},
        {"nothing complete anywhere: defaults, and the debris goes",
         {{kTemporary, halfWritten, 20}, {kOtherTemporary, "", 30}},
         "",
         {},
         false},
    };
    for (const RecoveryCase& c : cases) {
        checkRecovery(c);
    }
}

TEST(SettingsFile, RecoveryNamesTheCopyItTookOnce) {
    Harness h;
    h.store.files[kTemporary] = savedFile(150);
    h.store.leftoverFiles.push_back({kTemporary, FileStore::Leftover::Kind::Temporary, {}});
    EXPECT_EQ(h.file.load(kScreen).LogCount, 150);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find("recovered from " + kTemporary), std::string::npos) << h.errors[0];
    // The first load moved the temporary into place. The store still lists its path, but it now
    // reads as Missing, so there is nothing to recover or to report.
    EXPECT_EQ(h.file.load(kScreen).LogCount, 150);
    EXPECT_EQ(h.errors.size(), 1u) << "said once";
}

TEST(SettingsFile, CopyThatCannotBeMovedIsReadAndKeptUntilASaveReplacesIt) {
    Harness h;
    h.store.files[kTemporary] = savedFile(150);
    h.store.files[kBackup] = savedFile(149);
    h.store.modified[kTemporary] = 20;
    h.store.leftoverFiles = {{kTemporary, FileStore::Leftover::Kind::Temporary, {}},
                             {kBackup, kBackupKind, {}}};
    // Every attempt to move a copy fails, so the settings have to come from the content already
    // read.
    h.store.restoreError = "cannot move it: Access denied";
    StoredSettings settings = h.file.load(kScreen);
    EXPECT_EQ(settings.LogCount, 150);
    EXPECT_EQ(settings.x, 300);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find("Access denied"), std::string::npos) << h.errors[0];
    // The copy is now the only place that holds these settings, so it must outlive this start. The
    // backup that lost to it is not needed and goes.
    EXPECT_TRUE(h.store.files.contains(kTemporary));
    EXPECT_FALSE(h.store.files.contains(kBackup));

    // A failed move does not bar saving, unlike a failed read: the settings in memory are the real
    // ones.
    ASSERT_TRUE(h.file.save(settings));
    EXPECT_EQ(load(h.store.files[kPath]).LogCount, 150);
}

TEST(SettingsFile, CopyPutInPlaceWhoseFolderCannotBeSyncedIsSaidToBeRecovered) {
    Harness h;
    h.store.files[kTemporary] = savedFile(150);
    h.store.leftoverFiles = {{kTemporary, FileStore::Leftover::Kind::Temporary, {}}};
    h.store.restoreError = "cannot sync the folder: Input/output error";
    // Together with restoreError: the move happens and the error is returned as well, so the load
    // must ask whether the content is in place before it words its message.
    h.store.replacedAnyway = true;
    EXPECT_EQ(h.file.load(kScreen).LogCount, 150);
    EXPECT_EQ(h.store.files[kPath], savedFile(150));
    ASSERT_EQ(h.errors.size(), 1u);
    // Position 0 means that the message begins this way and reports a recovery, with the sync
    // error as an addition to it.
    EXPECT_EQ(h.errors[0].find("Settings recovered from " + kTemporary), 0u) << h.errors[0];
    EXPECT_NE(h.errors[0].find("a power cut may still undo it"), std::string::npos) << h.errors[0];
}

TEST(SettingsFile, WhileTheFileCannotBeReadOnlyHalfWrittenTemporariesGo) {
    Harness h;
    h.store.files[kPath] = savedFile(10);
    h.store.unreadable.insert(kPath);
    h.store.files[kTemporary] = savedFile(150);
    // Ends without a line break and without a save's closing lines, so it can be judged useless
    // without knowing the file.
    h.store.files[kOtherTemporary] = "[log]\r\n0=5";
    h.store.files[kBackup] = savedFile(149);
    h.store.modified = {{kTemporary, 20}, {kOtherTemporary, 30}, {kBackup, 10}};
    h.store.leftoverFiles = {{kTemporary, FileStore::Leftover::Kind::Temporary, {}},
                             {kOtherTemporary, FileStore::Leftover::Kind::Temporary, {}},
                             {kBackup, kBackupKind, {}}};
    EXPECT_EQ(h.file.load(kScreen).LogCount, 0);
    // The leftovers are read before the file. As the file's own count is unknown, the complete
    // temporary and the backup cannot be called stale and stay; no restore appears either, since
    // it would overwrite a file that may be newer.
    EXPECT_EQ(h.store.events, (std::vector<std::string>{
                                  "read " + kTemporary, "read " + kOtherTemporary, "read " + kBackup,
                                  "read " + kPath, "discard " + kOtherTemporary, "let go"}));
}

TEST(SettingsFile, AStartNeverPutsALeftoverOverASaveThatAnotherCopyMadeMeanwhile) {
    // A copy killed in its save left count 8; another copy, still running, saves count 8 too
    // (it never saw the leftover) just after the starting copy read the file's count 7.
    Harness h;
    h.store.files[kPath] = savedFile(149, 200, 7);
    h.store.files[kTemporary] = savedFile(150, 300, 8);
    h.store.leftoverFiles = {{kTemporary, FileStore::Leftover::Kind::Temporary, {}}};
    const std::string otherCopysSave = savedFile(151, 400, 8);
    // Runs after the first read has returned count 7, when the leftover with count 8 looks newer.
    h.store.afterFirstReadOfFile = [&] { h.store.files[kPath] = otherCopysSave; };
    // The file is read again before anything is moved. It now has count 8 too, and on equal counts
    // the file stays, so the other copy's 151 entries are loaded and not the leftover's 150.
    EXPECT_EQ(h.file.load(kScreen).LogCount, 151);
    EXPECT_EQ(h.store.files[kPath], otherCopysSave);
    EXPECT_EQ(std::count(h.store.events.begin(), h.store.events.end(), "restore " + kTemporary), 0);
}

TEST(SettingsFile, AStartThatCannotReadTheFileAgainPutsNothingInPlace) {
    Harness h;
    h.store.files[kPath] = savedFile(149, 200, 7);
    h.store.files[kTemporary] = savedFile(150, 300, 8);
    h.store.leftoverFiles = {{kTemporary, FileStore::Leftover::Kind::Temporary, {}}};
    // The first read succeeds and the second, made just before the move, fails. What the file
    // holds by then is unknown, so the move is dropped.
    h.store.afterFirstReadOfFile = [&] { h.store.unreadable.insert(kPath); };
    StoredSettings settings = h.file.load(kScreen);
    EXPECT_EQ(settings.LogCount, 149) << "the file as first read stands";
    EXPECT_EQ(std::count(h.store.events.begin(), h.store.events.end(), "restore " + kTemporary), 0);
    EXPECT_TRUE(h.store.files.contains(kTemporary));
    EXPECT_TRUE(h.errors.empty());
    // Its saves count on from the file it read, not above the copy it did not take.
    h.store.unreadable.clear();
    ASSERT_TRUE(h.file.save(settings));
    // One above the 7 that was loaded. Counting from the leftover's 8 would have given 9, though
    // that copy was not used.
    EXPECT_EQ(checkCopy(h.store.files[kPath]).saveCount, 8);
}

TEST(SettingsFile, SavesAndStartsHoldTheLockFromTheirReadToTheirRename) {
    Harness h;
    h.store.recordLocks = true;
    h.store.files[kPath] = savedFile(149, 200, 7);
    h.store.files[kTemporary] = savedFile(150, 300, 8);
    h.store.leftoverFiles = {{kTemporary, FileStore::Leftover::Kind::Temporary, {}}};
    const StoredSettings settings = h.file.load(kScreen);
    ASSERT_TRUE(h.file.save(settings));
    // The start reads the file twice and restores under one lock; the second read confirms the
    // first just before the move. The save reads and replaces under another lock. Were the lock
    // released in between, another copy could save there and its settings would be overwritten.
    EXPECT_EQ(h.store.events, (std::vector<std::string>{
                                  "lock " + kPath, "read " + kTemporary, "read " + kPath,
                                  "read " + kPath, "restore " + kTemporary, "let go", "unlock",
                                  "lock " + kPath, "read " + kPath, "replace " + kPath, "unlock"}));
}

TEST(SettingsFile, TemporaryThatARunningSaveHoldsIsLeftAlone) {
    Harness h;
    h.store.files[kTemporary] = "[log]\r\n";
    // The read gives Failed and not short content. Its bytes would count as half-written, but a
    // copy that cannot be read must not be judged, since another process may still be writing it.
    h.store.unreadable.insert(kTemporary);  // open without sharing, on Windows
    h.store.leftoverFiles = {{kTemporary, FileStore::Leftover::Kind::Temporary, {}}};
    h.file.load(kScreen);
    EXPECT_TRUE(h.store.files.contains(kTemporary));
    EXPECT_TRUE(h.errors.empty());
}

TEST(SettingsFile, FolderSyncFailureSaysTheSettingsAreSavedButNotYetDurable) {
    Harness h;
    const StoredSettings settings = h.file.load(kScreen);
    h.store.replaceError = "cannot sync the directory: Input/output error";
    h.store.replacedAnyway = true;
    // True although the store returned an error: what matters to the caller is that the new
    // content is in place.
    EXPECT_TRUE(h.file.save(settings));
    // Fails in the same way as the save before and adds no second line.
    EXPECT_TRUE(h.file.save(settings));
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].find("Settings saved to " + kPath), 0u) << h.errors[0];
    EXPECT_NE(h.errors[0].find("Input/output error"), std::string::npos);
    EXPECT_EQ(h.errors[0].find("not saved"), std::string::npos);
    EXPECT_NE(h.store.files[kPath].find("ontop=1"), std::string::npos);

    // A save that then fails outright is a new problem, and said as such.
    h.store.replacedAnyway = false;
    h.store.replaceError = "No space left on device";
    EXPECT_FALSE(h.file.save(settings));
    // A failure to save differs from a failure to sync, so the earlier message does not silence
    // this one.
    ASSERT_EQ(h.errors.size(), 2u);
    EXPECT_EQ(h.errors[1].find("Settings not saved"), 0u) << h.errors[1];
}

TEST(SettingsFile, FailingSaveIsReportedOnceUntilASaveSucceeds) {
    Harness h;
    const StoredSettings settings = h.file.load(kScreen);
    h.store.replaceError = "No space left on device";
    EXPECT_FALSE(h.file.save(settings));
    EXPECT_FALSE(h.file.save(settings));
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find(kPath), std::string::npos);
    EXPECT_NE(h.errors[0].find("No space left on device"), std::string::npos);

    h.store.replaceError.clear();
    // A save that succeeds ends the silence, so the next failure is reported afresh. Without this
    // a second fault in a long run would go unseen.
    EXPECT_TRUE(h.file.save(settings));
    h.store.replaceError = "Read-only file system";
    EXPECT_FALSE(h.file.save(settings));
    EXPECT_EQ(h.errors.size(), 2u);
}

TEST(SettingsFile, FileThatTurnsUnreadableBeforeSaveIsNotReplaced) {
    Harness h;
    h.store.files[kPath] = "[log]\n0=50\n";
    const StoredSettings settings = h.file.load(kScreen);
    // Set after a good load. The save must stop at its own read, since writing without the present
    // content would drop comments and other sections.
    h.store.readError = "Input/output error";
    EXPECT_FALSE(h.file.save(settings));
    EXPECT_EQ(h.store.replaceCount, 0);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].find("Input/output error"), std::string::npos);

    h.store.readError.clear();
    // The load was good, so the settings in memory are real and saving works again once the file
    // can be read. After a failed load it stays barred for good.
    EXPECT_TRUE(h.file.save(settings));
}

}  // namespace
}  // namespace pelmor
