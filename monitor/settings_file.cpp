// Reading and writing pelm.ini: the history, the options, the window position.
#include "monitor/settings_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "monitor/crc32.h"

namespace pelmor {

namespace {

constexpr std::string_view kLogSection = "log";
constexpr std::string_view kSetupSection = "Setup";

std::string keyFor(std::int32_t index) {
    return std::to_string(index);
}
std::string keyFor(std::size_t index) {
    return std::to_string(index);
}

// Every entry up to the first empty value; a value without digits counts as 0.
std::vector<std::int32_t> readWholeHistory(const Profile& profile) {
    std::vector<std::int32_t> history;
    for (std::size_t i = 0;; ++i) {
        const std::string value = profile.getString(kLogSection, keyFor(i), "");
        if (value.empty()) {
            return history;
        }
        history.push_back(scanDecimal(value).value_or(0));
    }
}

// Keeps the newest entries, as many as the sampler's trimming would have left, so a
// hand-edited history of any length fits the buffer and leaves room to append.
void keepNewest(const std::vector<std::int32_t>& history, StoredSettings& settings) {
    const std::size_t kept = trimmedCount(history.size());
    std::copy(history.end() - static_cast<std::ptrdiff_t>(kept), history.end(),
              settings.LogData.begin());
    settings.LogCount = static_cast<std::int32_t>(kept);
}

// A file larger than the limit counts as unreadable whatever the store let through.
FileStore::ReadResult readWithinLimit(FileStore& store, const std::string& path) {
    FileStore::ReadResult file = store.read(path);
    if (file.status == FileStore::Status::Ok && file.bytes.size() > kSettingsFileMaxBytes) {
        return {FileStore::Status::Failed, {}, std::string(kSettingsFileTooLarge)};
    }
    return file;
}

// Not a value any key can have: values never hold a line break.
constexpr std::string_view kAbsent = "\n";

bool hasKey(const Profile& profile, std::string_view section, std::string_view key) {
    return profile.getString(section, key, kAbsent) != kAbsent;
}

// Every line a save writes ends in CRLF, in UTF-16 as well.
bool endsWithLineEnd(std::string_view bytes) {
    return bytes.ends_with("\r\n") || bytes.ends_with(std::string_view("\r\0\n\0", 4));
}

// The mark of a whole save. The first line tells from the start that the file carries the
// mark, so that a copy cut off before its last line is never taken for a file of an earlier
// version; the count of saves, the last line, is written only once all else is.
constexpr std::string_view kWholeSaveLine =
    "; Pelmor settings; a whole save ends with [Save] count";
constexpr std::string_view kSaveSection = "Save";
constexpr std::string_view kSaveCountKey = "count";

constexpr std::string_view kCheckKey = "check";

std::optional<std::int32_t> saveCountOf(const Profile& profile) {
    return parseSaveCount(profile.getString(kSaveSection, kSaveCountKey, ""));
}

// What the check line of a save says about the bytes before it.
struct ContentCheck {
    std::int32_t saveCount = 0;  // the count of the save that wrote it
    std::size_t length = 0;
    std::uint32_t crc = 0;
};

std::string checkValue(const ContentCheck& check) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(check.crc));
    return std::to_string(check.saveCount) + ' ' + std::to_string(check.length) + ' ' + crc;
}

// The check and count lines exactly as a save writes them, the file's last bytes.
std::string checkedEnd(const Profile& profile, const ContentCheck& check) {
    return profile.encode(std::string(kCheckKey) + '=' + checkValue(check) + "\r\n" +
                          std::string(kSaveCountKey) + '=' + std::to_string(check.saveCount) +
                          "\r\n");
}

template <typename Number>
bool parseNumber(std::string_view text, Number& number, int base) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Exactly the value checkValue writes; nothing for any other.
std::optional<ContentCheck> parseCheckValue(std::string_view value) {
    const auto first = value.find(' ');
    const auto second = value.find(' ', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    ContentCheck check;
    if (!parseNumber(value.substr(0, first), check.saveCount, 10) ||
        !parseNumber(value.substr(first + 1, second - first - 1), check.length, 10) ||
        !parseNumber(value.substr(second + 1), check.crc, 16) || checkValue(check) != value) {
        return std::nullopt;
    }
    return check;
}

// Whether the check of the save that wrote the count holds for every byte before it. A file
// without one was saved by an earlier version, and so is one whose check names another count:
// an earlier version keeps the lines of the section that it does not know.
bool contentCheckHolds(const Profile& profile, std::string_view bytes, std::int32_t saveCount) {
    const std::string value = profile.getString(kSaveSection, kCheckKey, kAbsent);
    if (value == kAbsent) {
        return true;
    }
    const std::optional<ContentCheck> check = parseCheckValue(value);
    if (!check) {
        return false;
    }
    if (check->saveCount != saveCount) {
        return true;
    }
    return check->length <= bytes.size() && crc32(bytes.substr(0, check->length)) == check->crc &&
           bytes.substr(check->length) == checkedEnd(profile, *check);
}

// A sector whose length reached the disk before its content reads as zeros; no save writes a
// NUL character, in bytes or in UTF-16.
bool holdsNulCharacter(std::string_view bytes) {
    if (!bytes.starts_with("\xFF\xFE")) {
        return bytes.find('\0') != std::string_view::npos;
    }
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == '\0' && bytes[i + 1] == '\0') {
            return true;
        }
    }
    return false;
}

// The settings file or a complete copy left by a save cut short, as a start finds it.
struct Candidate {
    const FileStore::Leftover* leftover = nullptr;  // null for the settings file itself
    const FileStore::ReadResult* content = nullptr;
    std::optional<std::int32_t> saveCount;
};

int kindRank(const Candidate& c) {
    return c.leftover == nullptr                                      ? 0
           : c.leftover->kind == FileStore::Leftover::Kind::Temporary ? 1
                                                                      : 2;
}

// Which of two copies is newer. The count of saves says it where both carry one, whatever
// the clock did: each save counts one above the file it started from. The same count means
// two saves that started from the same file, and the file holds the one that went through.
// File times decide only for files of earlier versions, and on a tie the file itself, then a
// temporary file (newer content than a backup of the file it was to replace).
bool newerThan(const Candidate& a, const Candidate& b) {
    // A file without a count was last written by an earlier version, before any that counts:
    // and an order by count here and by time there would go round in circles.
    if (a.saveCount.has_value() != b.saveCount.has_value()) {
        return a.saveCount.has_value();
    }
    if (a.saveCount && b.saveCount) {
        if (*a.saveCount != *b.saveCount) {
            return *a.saveCount > *b.saveCount;
        }
        if ((a.leftover == nullptr) != (b.leftover == nullptr)) {
            return a.leftover == nullptr;
        }
    }
    if (a.content->modified != b.content->modified) {
        return a.content->modified > b.content->modified;
    }
    return kindRank(a) < kindRank(b);
}

// Holds the lock on saves of the file for as long as it lives.
class SavesLocked {
public:
    SavesLocked(FileStore& store, const std::string& path) : store_(store) {
        store_.lockSaves(path);
    }
    SavesLocked(const SavesLocked&) = delete;
    SavesLocked& operator=(const SavesLocked&) = delete;
    ~SavesLocked() { store_.unlockSaves(); }

private:
    FileStore& store_;
};

// Lets go of the leftovers that a start held while it decided, whatever way it leaves.
class HeldLeftovers {
public:
    explicit HeldLeftovers(FileStore& store) : store_(store) {}
    HeldLeftovers(const HeldLeftovers&) = delete;
    HeldLeftovers& operator=(const HeldLeftovers&) = delete;
    ~HeldLeftovers() { store_.letGoOfLeftovers(); }

private:
    FileStore& store_;
};

}  // namespace

std::optional<std::int32_t> parseSaveCount(std::string_view value) {
    constexpr std::size_t kMostDigits = 10;
    if (value.empty() || value.size() > kMostDigits || value.front() == '0' ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t count = 0;
    for (const char digit : value) {
        count = count * 10 + (digit - '0');
    }
    if (count > kLargestSaveCount) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(count);
}

CopyCheck checkCopy(std::string_view bytes) {
    const Profile profile = Profile::parse(bytes);
    CopyCheck check;
    check.saveCount = saveCountOf(profile);
    if (holdsNulCharacter(bytes)) {
        return check;
    }
    check.complete = profile.startsWithLine(kWholeSaveLine)
                         ? endsWithLineEnd(bytes) && check.saveCount &&
                               profile.isLastLine(kSaveSection, kSaveCountKey) &&
                               contentCheckHolds(profile, bytes, *check.saveCount)
                         : isCompleteEarlierVersionFile(bytes);
    return check;
}

std::string wholeSaveBytes(Profile& profile, std::int32_t saveCount) {
    profile.putFirstLine(kWholeSaveLine);
    profile.removeKey(kSaveSection, kCheckKey);
    profile.writeLastLine(kSaveSection, kSaveCountKey, std::to_string(saveCount));
    // The count line is last; the check goes just before it, after the section's header, so
    // that no sector can lose the check and keep both the header and the count.
    std::string bytes = profile.serialize();
    const std::size_t countLine =
        profile.encode(std::string(kSaveCountKey) + '=' + std::to_string(saveCount) + "\r\n")
            .size();
    bytes.resize(bytes.size() - countLine);
    const ContentCheck check{saveCount, bytes.size(), crc32(bytes)};
    return bytes + checkedEnd(profile, check);
}

bool isCompleteEarlierVersionFile(std::string_view bytes) {
    if (!endsWithLineEnd(bytes)) {
        return false;
    }
    const Profile profile = Profile::parse(bytes);
    std::size_t count = 0;
    while (!profile.getString(kLogSection, keyFor(count), "").empty()) {
        ++count;
    }
    if (!hasKey(profile, kLogSection, keyFor(count))) {
        return false;  // cut off within the history
    }
    for (const std::string_view key : {"ontop", "usetray", "x", "y"}) {
        if (!hasKey(profile, kSetupSection, key)) {
            return false;
        }
    }
    return true;
}

StoredSettings readSettings(const Profile& profile, const StartScreens& screens) {
    StoredSettings settings;
    keepNewest(readWholeHistory(profile), settings);
    settings.OnTop = profile.getInt(kSetupSection, "ontop", 1);
    settings.UseTray = profile.getInt(kSetupSection, "usetray", 1);
    const StartPlace start = startPlace(
        {profile.getInt(kSetupSection, "x", 100), profile.getInt(kSetupSection, "y", 5)}, screens);
    settings.x = start.at.left;
    settings.y = start.at.top;
    settings.heldPlace = start.held;
    return settings;
}

void writeSettings(Profile& profile, const StoredSettings& settings) {
    // The buffer bounds what can be written even if the count was never checked.
    const std::int32_t count = std::clamp(settings.LogCount, 0, kLogCapacity);
    for (std::int32_t i = 0; i < count; ++i) {
        profile.writeString(kLogSection, keyFor(i),
                            std::to_string(settings.LogData[static_cast<std::size_t>(i)]));
    }
    // The empty key ends the history, hiding older keys left from a longer one.
    profile.writeString(kLogSection, keyFor(count), "");
    profile.writeString(kSetupSection, "ontop", std::to_string(settings.OnTop));
    profile.writeString(kSetupSection, "usetray", std::to_string(settings.UseTray));
    if (settings.positionKnown) {
        profile.writeString(kSetupSection, "x", std::to_string(settings.x));
        profile.writeString(kSetupSection, "y", std::to_string(settings.y));
    }
}

SettingsFile::SettingsFile(std::string path, FileStore& store, ErrorSink errors)
    : path_(std::move(path)), store_(store), errors_(std::move(errors)) {}

StoredSettings SettingsFile::load(const StartScreens& screens) {
    FileStore::ReadResult file = recoverInterruptedSave();
    switch (file.status) {
        case FileStore::Status::Ok:
            unreadable_ = false;
            return readSettings(Profile::parse(file.bytes), screens);
        case FileStore::Status::Missing:
            unreadable_ = false;
            break;
        case FileStore::Status::Failed:
            unreadable_ = true;
            report("Cannot read the settings file " + path_ + ": " + file.error +
                   "; running with defaults, and the file is left unchanged: nothing is saved "
                   "to it");
            break;
    }
    return readSettings(Profile{}, screens);
}

bool SettingsFile::save(const StoredSettings& settings) {
    if (holding_) {
        held_ = settings;
        return false;
    }
    if (unreadable_) {
        return false;  // said once when it was read
    }
    // No other copy saves between the read and the rename, so none loses its save to this one.
    const SavesLocked locked(store_, path_);
    // Start from the file as it is now: another copy of the program may have written it,
    // and whatever we do not write ourselves stays as it stands.
    FileStore::ReadResult file = readWithinLimit(store_, path_);
    if (file.status == FileStore::Status::Failed) {
        reportSaveProblem(SaveProblem::NotSaved,
                          "Settings not saved: cannot read " + path_ + ": " + file.error);
        return false;
    }
    Profile profile = file.status == FileStore::Status::Ok ? Profile::parse(file.bytes) : Profile{};
    writeSettings(profile, settings);
    const std::int32_t saveCount = nextSaveCount(profile);
    const std::string bytes = wholeSaveBytes(profile, saveCount);
    // Written, it could not be read back at the next start.
    if (bytes.size() > kSettingsFileMaxBytes) {
        reportSaveProblem(SaveProblem::NotSaved, "Settings not saved to " + path_ + ": " +
                                                     std::string(kSettingsFileTooLarge));
        return false;
    }
    const std::string error = store_.replace(path_, bytes);
    if (error.empty()) {
        lastSaveCount_ = saveCount;
        lastProblem_ = SaveProblem::None;
        return true;
    }
    if (store_.newContentInPlace()) {
        lastSaveCount_ = saveCount;
        reportSaveProblem(
            SaveProblem::NotDurable,
            "Settings saved to " + path_ + ", but a power cut may still undo it: " + error);
        return true;
    }
    reportSaveProblem(SaveProblem::NotSaved, "Settings not saved to " + path_ + ": " + error);
    return false;
}

bool SettingsFile::writeHeldSave() {
    holding_ = false;
    if (!held_) {
        return true;
    }
    const StoredSettings settings = *std::exchange(held_, std::nullopt);
    return save(settings);
}

FileStore::ReadResult SettingsFile::recoverInterruptedSave() {
    // No copy of this version saves while the start chooses and renames; the re-read below is
    // for copies of earlier versions, and for where no lock can be had.
    const SavesLocked locked(store_, path_);
    // The leftovers first, then the file: a save of another running copy that lands between
    // the two is seen in the file, and its temporary file, renamed, is no leftover any more.
    const std::vector<FileStore::Leftover> leftovers = store_.leftovers(path_);
    const HeldLeftovers held(store_);
    FileStore::ReadResult file = readWithinLimit(store_, path_);
    std::vector<Candidate> complete;
    if (file.status == FileStore::Status::Ok) {
        complete.push_back({nullptr, &file, saveCountOf(Profile::parse(file.bytes))});
    }
    for (const FileStore::Leftover& leftover : leftovers) {
        const FileStore::ReadResult& content = leftover.content;
        if (content.status != FileStore::Status::Ok ||
            content.bytes.size() > kSettingsFileMaxBytes) {
            continue;  // cannot tell what it is: left as it is
        }
        const CopyCheck check = checkCopy(content.bytes);
        if (check.complete) {
            complete.push_back({&leftover, &content, check.saveCount});
        } else if (leftover.kind == FileStore::Leftover::Kind::Temporary) {
            store_.discard(leftover.path);  // half written: worth nothing
        }
        // A backup that is no settings file belongs to another program's replace.
    }
    // An unreadable file is left as it is, and with it every complete copy.
    if (file.status == FileStore::Status::Failed || complete.empty()) {
        return file;
    }
    const auto newest =
        std::max_element(complete.begin(), complete.end(),
                         [](const Candidate& a, const Candidate& b) { return newerThan(b, a); });
    if (newest->leftover != nullptr) {
        const FileStore::ReadResult now = readWithinLimit(store_, path_);
        if (now.status == FileStore::Status::Failed) {
            // Cannot tell whether another copy saved meanwhile: nothing is put in place, and
            // the file as first read stands.
            noteSaveCountOf(file);
            return file;
        }
        if (now.status != file.status || now.bytes != file.bytes) {
            // Another copy saved meanwhile: its save is newer than anything a start found.
            noteSaveCountOf(now);
            return now;
        }
    }
    FileStore::ReadResult result = *newest->content;
    noteSaveCountOf(result);
    if (newest->leftover != nullptr) {
        const std::string& copy = newest->leftover->path;
        const std::string error = store_.restore(copy, path_);
        const std::string recovered = "Settings recovered from " + copy +
                                      ", the newest complete copy left by a save that was cut "
                                      "short";
        // When it cannot be moved, it is read from where it is and kept until a save has put
        // the settings in place.
        report(error.empty()                 ? recovered
               : store_.newContentInPlace() ? recovered + ", but a power cut may still undo it: " +
                                                  error
                                            : "Settings taken from " + copy +
                                                  ", left by a save that was cut short; it cannot "
                                                  "be put in place of " +
                                                  path_ + ": " + error);
    }
    for (auto older = complete.begin(); older != complete.end(); ++older) {
        if (older != newest && older->leftover != nullptr) {
            store_.discard(older->leftover->path);
        }
    }
    return result;
}

void SettingsFile::noteSaveCountOf(const FileStore::ReadResult& taken) {
    if (taken.status == FileStore::Status::Ok) {
        lastSaveCount_ =
            std::max(lastSaveCount_, saveCountOf(Profile::parse(taken.bytes)).value_or(0));
    }
}

std::int32_t SettingsFile::nextSaveCount(const Profile& onDisk) const {
    const std::int32_t last = std::max(saveCountOf(onDisk).value_or(0), lastSaveCount_);
    // At the top the count starts again: a count that stayed there would tie with every later
    // save, and no copy cut short could be told from the file any more.
    return last < kLargestSaveCount ? last + 1 : 1;
}

void SettingsFile::report(const std::string& line) const {
    if (errors_) {
        errors_(line);
    }
}

void SettingsFile::reportSaveProblem(SaveProblem problem, const std::string& line) {
    if (problem != lastProblem_) {
        report(line);
    }
    lastProblem_ = problem;
}

}  // namespace pelmor
