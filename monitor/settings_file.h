// pelm.ini: the history, the two options and the window position that outlive a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/history_log.h"
#include "monitor/profile.h"
#include "monitor/screen_layout.h"

namespace pelmor {

// What the window keeps of the file between reading and writing it.
struct StoredSettings {
    LogBuffer LogData{};
    std::int32_t LogCount = 0;
    std::int32_t OnTop = 1;
    std::int32_t UseTray = 1;
    std::int32_t x = 100;  // window left, already checked against the screens on reading
    std::int32_t y = 5;    // window top
    // The stored place, when no screen showed it and the window starts elsewhere.
    std::optional<WindowPosition> heldPlace;
    // Whether x and y are where the window really is. When not, they are not written and the
    // file keeps the position it holds.
    bool positionKnown = true;
};

// The construction read: history, options, position (reset to 100, 5 when no screen shows it,
// the stored one then held).
StoredSettings readSettings(const Profile& profile, const StartScreens& screens);

// The close-query writes, in their order: the history, its empty end key, then the options
// and the position, if known.
void writeSettings(Profile& profile, const StoredSettings& settings);

// The largest settings file that is read: far above the few kilobytes the program writes, yet
// small enough that a file grown by other hands cannot stall the start or a save. A larger
// file is treated like one that cannot be read.
inline constexpr std::size_t kSettingsFileMaxBytes = std::size_t{1} << 20;
inline constexpr std::string_view kSettingsFileTooLarge =
    "Larger than 1 MiB; a settings file of Pelmor's stays under 4 KB";

// Whole-file access, provided by the platform.
class FileStore {
public:
    enum class Status { Ok, Missing, Failed };
    struct ReadResult {
        Status status = Status::Missing;
        std::string bytes;
        std::string error;          // the reason, when Failed
        std::int64_t modified = 0;  // when it was last written, when Ok; larger is newer
    };

    // A file that a save cut short may have left beside the settings file, held by the store
    // from the moment it was checked until it is restored, discarded or let go, so that no
    // other copy of the program takes it meanwhile.
    struct Leftover {
        enum class Kind {
            Temporary,  // our own temporary file: complete or not, it is ours
            Backup,     // a copy the system's replace made: ours only if it is a settings file
        };
        std::string path;
        Kind kind = Kind::Temporary;
        // Read through what was checked and is held, never again by its name.
        ReadResult content;
    };

    virtual ~FileStore() = default;
    // Reads the whole file. Only a regular file of at most kSettingsFileMaxBytes is read:
    // anything else (a pipe, a device, a folder, a larger file) is Failed, and is read no
    // further than it takes to tell.
    virtual ReadResult read(const std::string& path) = 0;
    // Replaces the file's content so that a crash leaves either the old or the new file; never
    // replaces anything but a regular file. Returns the reason on failure, an empty string on
    // success.
    virtual std::string replace(const std::string& path, std::string_view bytes) = 0;
    // After a replace or a restore that returned a reason: true when the new content is in
    // place all the same, and only whether it would survive a power cut is in doubt.
    virtual bool newContentInPlace() const { return false; }

    // What replaces cut short left beside the file, each checked (a plain file of this user,
    // named as only such a leftover is), read, and held until restore, discard or
    // letGoOfLeftovers. A temporary file that a running replace is still writing or about to
    // rename is never among them. The default lists none, for stores that never leave any.
    virtual std::vector<Leftover> leftovers(const std::string& /*path*/) { return {}; }
    // Puts a held leftover in the file's place in one step; returns the reason on failure.
    virtual std::string restore(const std::string& /*leftover*/, const std::string& /*path*/) {
        return "this store keeps no leftovers";
    }
    // Deletes a held leftover, unless it has meanwhile become something else.
    virtual void discard(const std::string& /*leftover*/) {}
    // Lets go of the leftovers still held, leaving them where they are.
    virtual void letGoOfLeftovers() {}

    // Keeps every other copy of the program (of this version: earlier ones take no lock) from
    // saving the file or settling what saves cut short left beside it, until unlockSaves. A
    // copy that holds it is waited for a few seconds at most; where no lock can be had, the
    // caller goes on without it. The default takes none.
    virtual void lockSaves(const std::string& /*path*/) {}
    virtual void unlockSaves() {}
};

// What the content of a copy of the settings file tells about it.
struct CopyCheck {
    // Written in full by a save. A save marks its file whole by a first line before every
    // section and, as its last two lines, a check of every byte before them and the count of
    // saves; a copy whose check fails is never complete. Files of earlier versions lack the
    // check (the oldest the mark too) and are judged by their ends alone; a NUL character,
    // which is how a sector that never reached the disk reads, makes no file complete.
    bool complete = false;
    // The count of saves that the file's last save wrote; larger is newer. None in files of
    // earlier versions, and none where the value is not one a save writes.
    std::optional<std::int32_t> saveCount;
};
CopyCheck checkCopy(std::string_view bytes);

// The largest count a save writes: one below the largest integer, so that a count that has
// reached the top (a hand edit, a copied file) is no count, and saves start again from 1.
inline constexpr std::int32_t kLargestSaveCount = 2147483646;
// A count of saves as a save writes it: decimal digits without a leading zero, from 1 to
// kLargestSaveCount. Anything else counts as absent.
std::optional<std::int32_t> parseSaveCount(std::string_view value);

// Marks the file as a whole save and gives the bytes to write: the first line, then, as the
// last two lines in section [Save], `check=<count> <length> <crc>` (how many bytes come before
// that line, and their CRC-32 in eight hex digits) and `count=<count>`. The profile functions
// and earlier versions read the count as before and never read the check.
std::string wholeSaveBytes(Profile& profile, std::int32_t saveCount);

// The rule for files of earlier versions, which carry no mark: every line ended, a history
// that ends at its empty end key, and the four options.
bool isCompleteEarlierVersionFile(std::string_view bytes);

// Receives one line of text describing a problem with the file.
using ErrorSink = std::function<void(std::string_view)>;

// The settings file at one path. Problems are reported, never thrown: the program runs on
// with what it has.
class SettingsFile {
public:
    SettingsFile(std::string path, FileStore& store, ErrorSink errors);

    const std::string& path() const { return path_; }

    // Settles what saves cut short left behind (see recoverInterruptedSave), then reads the
    // file; a missing file gives defaults, an unreadable one gives defaults and one report, and
    // is then never written over (so its content is not lost).
    StoredSettings load(const StartScreens& screens);

    // Applies the close-query writes to the file as it is on disk now and replaces it
    // crash-safely. Returns false when the new content is not in place, as a held save's is
    // not until writeHeldSave.
    bool save(const StoredSettings& settings);

    // From holdSaves until writeHeldSave, a save only keeps what it was given. A start holds
    // the first sample's save, so that the window shows before the disk is waited for.
    void holdSaves() { holding_ = true; }
    // Ends the hold and saves what the last held save was given, if any; false when that
    // save did not go in place.
    bool writeHeldSave();

private:
    enum class SaveProblem { None, NotSaved, NotDurable };

    // Among the file and the complete copies that saves cut short left, the newest becomes
    // the file, and is what the caller reads; older copies and half-written temporary files
    // are deleted. While the file cannot be read, no copy is put in its place or deleted,
    // as only a half-written temporary file is surely worth nothing. Returns the file read.
    FileStore::ReadResult recoverInterruptedSave();
    // Counts the next saves above the copy that the start took.
    void noteSaveCountOf(const FileStore::ReadResult& taken);

    // The count the next save writes: above the one on disk and any this copy saw or wrote,
    // so that a file removed meanwhile does not turn an older copy into the newest.
    std::int32_t nextSaveCount(const Profile& onDisk) const;

    void report(const std::string& line) const;
    // A problem is reported once, not every minute, until a save goes through cleanly.
    void reportSaveProblem(SaveProblem problem, const std::string& line);

    std::string path_;
    FileStore& store_;
    ErrorSink errors_;
    bool unreadable_ = false;  // the file exists but could not be read: leave it alone
    SaveProblem lastProblem_ = SaveProblem::None;
    std::int32_t lastSaveCount_ = 0;  // the largest count of saves loaded or written
    bool holding_ = false;
    std::optional<StoredSettings> held_;
};

}  // namespace pelmor
