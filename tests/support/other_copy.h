// Two copies of the program at the last moment before one of them renames a file into place,
// for the tests of each platform's file store: the other copy runs on a thread of its own, as
// another process would, with a store of its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "monitor/settings_file.h"

namespace pelmor::test {

using CopysWork = std::function<void(FileStore&)>;

// Another copy of the program doing its work with a store of type `Store`, which tells when it
// finds the lock on saves held.
template <typename Store>
class OtherCopy {
public:
    OtherCopy() = default;
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    ~OtherCopy() { join(); }

    // Starts the work, and returns once it waits for this copy's lock or is done.
    void start(CopysWork work) {
        thread_ = std::thread([this, work = std::move(work)] {
            work(store_);
            const std::lock_guard lock(mutex_);
            done_ = true;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_ || done_; });
    }
    void join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    class Watched : public Store {
    public:
        explicit Watched(OtherCopy& copy) : copy_(copy) {}

    protected:
        void whileSavesLocked() override {
            const std::lock_guard lock(copy_.mutex_);
            copy_.waiting_ = true;
            copy_.changed_.notify_all();
        }

    private:
        OtherCopy& copy_;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool done_ = false;
    Watched store_{*this};
    std::thread thread_;
};

inline StoredSettings withHistory(int entries) {
    StoredSettings settings;
    for (int i = 0; i < entries; ++i) {
        appendToLog(settings.LogData, settings.LogCount, 90);
    }
    return settings;
}

// A copy that starts (and settles what saves cut short left), or one that saves `entries`.
inline CopysWork startOf(const std::string& path) {
    return [path](FileStore& store) {
        SettingsFile(path, store, [](std::string_view) {}).load({1920, 1080});
    };
}
inline CopysWork saveOf(const std::string& path, int entries) {
    return [path, entries](FileStore& store) {
        EXPECT_TRUE(SettingsFile(path, store, [](std::string_view) {}).save(withHistory(entries)));
    };
}

// What the other copy does just before this one renames, and what the file holds after.
struct LastMomentCase {
    const char* what;
    bool leftover;    // a complete save cut short (150 entries, count 8) beside the file (count 7)
    bool thisStarts;  // this copy starts and puts the leftover in place, else it saves 150
    bool otherSaves;  // the other copy saves 77 entries, else it starts
    int expected;     // entries in the file at the end: no save is lost
};
inline constexpr LastMomentCase kLastMomentCases[] = {
    {"another copy saves while a start puts a leftover in place", true, true, true, 77},
    {"another copy saves while this one saves", false, false, true, 77},
    {"another copy starts while this one saves", false, false, false, 150},
};

// Runs this copy's part of the case with `store`, whose hook just before its rename starts its
// `other` copy on the other part.
template <typename HookedStore>
void runLastMoment(const LastMomentCase& c, const std::string& path, HookedStore& store) {
    store.work = c.otherSaves ? saveOf(path, 77) : startOf(path);
    if (c.thisStarts) {
        startOf(path)(store);
    } else {
        saveOf(path, 150)(store);
    }
    store.other.join();
    EXPECT_FALSE(store.work) << "the hook ran";
}

inline void expectLastMomentResult(const LastMomentCase& c, const std::string& content) {
    EXPECT_TRUE(checkCopy(content).complete) << content;
    EXPECT_EQ(readSettings(Profile::parse(content), {1920, 1080}).LogCount, c.expected);
}

}  // namespace pelmor::test
