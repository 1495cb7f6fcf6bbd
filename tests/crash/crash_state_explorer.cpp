// Cuts the power after every operation of a save and of a start, under two models of a file
// system, and loads every disk that can be left with the real code: the settings are the old
// ones or the new ones, never less; the next save is whole; nothing left behind piles up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "monitor/settings_file.h"
#include "platform/linux/posix_file_store.h"
#include "platform/linux/settings_path.h"
#include "tests/crash/crash_states.h"
#include "tests/crash/recorded_operations.h"
#include "tests/support/saved_settings.h"

namespace pelmor::crash {
namespace {

namespace fs = std::filesystem;

const StartScreens kScreens{{1920, 1080}, {{0, 0, 1920, 1080}}, {104, 32}};

// One run of the program's part that touches the file: a start, then what it saves.
struct Scenario {
    const char* name;
    SettingsPlace place;
    std::optional<std::string> fileBefore;  // pelm.ini in the configuration folder
    std::int32_t newX;
};

std::string settingsPathIn(const std::string& root, SettingsPlace place) {
    return settingsFilePath(place, root + "/bin", nullptr, (root + "/home").c_str());
}

// A start of the program: where the file is, and what it loads.
StoredSettings start(const std::string& root, SettingsPlace place, std::string* path = nullptr) {
    const std::string file = settingsPathIn(root, place);
    if (path != nullptr) {
        *path = file;
    }
    PosixFileStore store;
    SettingsFile settings(file, store, [](std::string_view) {});
    return settings.load(kScreens);
}

bool save(const std::string& path, const StoredSettings& settings) {
    PosixFileStore store;
    SettingsFile file(path, store, [](std::string_view) {});
    file.load(kScreens);
    return file.save(settings);
}

bool sameSettings(const StoredSettings& a, const StoredSettings& b) {
    return a.LogCount == b.LogCount &&
           std::equal(a.LogData.begin(), a.LogData.begin() + a.LogCount, b.LogData.begin()) &&
           a.OnTop == b.OnTop && a.UseTray == b.UseTray && a.x == b.x && a.y == b.y;
}

// Files that no save or start means to keep: every hidden name beside the file but its lock.
int debrisIn(const std::string& root) {
    int debris = 0;
    for (const char* folder : {"/bin", "/home/.config/pelmor"}) {
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(root + folder, missing)) {
            const std::string name = entry.path().filename().string();
            debris += name.starts_with('.') && name != ".pelm.ini.lock" ? 1 : 0;
        }
    }
    return debris;
}

std::string fingerprint(const Disk& disk) {
    std::string text;
    for (const std::string& folder : disk.folders) {
        text += "d " + folder + '\n';
    }
    for (const auto& [name, file] : disk.names) {
        text += "f " + name + ' ' + std::to_string(disk.files.at(file).size()) + '\n' +
                disk.files.at(file) + '\n';
    }
    return text;
}

struct Counts {
    std::size_t first = 0;
    std::size_t second = 0;
    std::size_t failures = 0;
};

class Explorer {
public:
    Explorer(const Scenario& scenario, Model model)
        : scenario_(scenario), model_(model), root_(makeRoot()) {}
    ~Explorer() {
        std::error_code ignored;
        fs::remove_all(fs::path(root_).parent_path(), ignored);
    }

    Counts run() {
        prepare();
        const Disk before = readDisk(root_);
        writeDisk(root_, before);
        old_ = start(root_, scenario_.place);
        writeDisk(root_, before);
        std::vector<Operation> operations;
        {
            const Recording recording(root_, before);
            std::string path;
            new_ = start(root_, scenario_.place, &path);
            appendToLog(new_.LogData, new_.LogCount, 42);
            new_.x = scenario_.newX;
            EXPECT_TRUE(save(path, new_));
            operations = recording.operations();
        }
        std::set<std::string> seen;
        for (std::size_t cut = 0; cut <= operations.size(); ++cut) {
            visitCrashStates(before, operations, cut, model_, [&](const Disk& disk) {
                if (seen.insert(fingerprint(disk)).second) {
                    checkFirstCut(disk, cut == operations.size());
                }
            });
        }
        return counts_;
    }

private:
    static std::string makeRoot() {
        std::string pattern = (fs::temp_directory_path() / "pelmor-crash-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        return pattern + "/root";
    }

    void prepare() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::create_directories(root_ + "/bin");
        fs::create_directories(root_ + "/home");
        if (scenario_.fileBefore) {
            fs::create_directories(root_ + "/home/.config/pelmor");
            std::FILE* file = std::fopen((root_ + "/home/.config/pelmor/pelm.ini").c_str(), "wb");
            std::fwrite(scenario_.fileBefore->data(), 1, scenario_.fileBefore->size(), file);
            std::fclose(file);
        }
    }

    void fail(const std::string& what, const Disk& disk) {
        ++counts_.failures;
        if (counts_.failures <= 3) {
            ADD_FAILURE() << scenario_.name << ", " << modelName(model_) << ": " << what << "\n"
                          << fingerprint(disk);
        }
    }

    // The start after the cut, and one cut again during that start.
    void checkFirstCut(const Disk& disk, bool afterTheSave) {
        ++counts_.first;
        writeDisk(root_, disk);
        const int debris = debrisIn(root_);
        std::vector<Operation> operations;
        StoredSettings loaded;
        std::string path;
        {
            const Recording recording(root_, disk);
            loaded = start(root_, scenario_.place, &path);
            operations = recording.operations();
        }
        if (!(sameSettings(loaded, new_) || (!afterTheSave && sameSettings(loaded, old_)))) {
            fail(afterTheSave ? "the save that went through is lost" : "neither old nor new", disk);
        }
        if (debrisIn(root_) != 0) {
            fail("a start leaves files behind", disk);
        }
        if (!save(path, loaded) || !checkCopy(fileAt(path)).complete) {
            fail("the next save is not whole", disk);
        }
        std::set<std::string> seen;
        for (std::size_t cut = 0; cut < operations.size(); ++cut) {
            visitCrashStates(disk, operations, cut, model_, [&](const Disk& again) {
                if (seen.insert(fingerprint(again)).second) {
                    checkSecondCut(again, loaded, debris);
                }
            });
        }
    }

    void checkSecondCut(const Disk& disk, const StoredSettings& firstStart, int debrisBefore) {
        ++counts_.second;
        writeDisk(root_, disk);
        if (debrisIn(root_) > debrisBefore) {
            fail("a start cut short leaves more behind than it found", disk);
        }
        if (!sameSettings(start(root_, scenario_.place), firstStart)) {
            fail("a start cut short changes what the next start loads", disk);
        }
        if (debrisIn(root_) != 0) {
            fail("a start leaves files behind", disk);
        }
    }

    static std::string fileAt(const std::string& path) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::string bytes;
        if (file != nullptr) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                bytes.append(buffer, got);
            }
            std::fclose(file);
        }
        return bytes;
    }

    const Scenario& scenario_;
    Model model_;
    std::string root_;
    StoredSettings old_;
    StoredSettings new_;
    Counts counts_;
};

TEST(CrashStates, NoCutCostsTheSettingsOnAnyModel) {
    const Scenario scenarios[] = {
        {"the minute save", SettingsPlace::ConfigurationFolder,
         test::savedSettingsFile(175, 300, 7), 300},
        {"the close's save", SettingsPlace::ConfigurationFolder,
         test::savedSettingsFile(179, 300, 9), 400},
        {"a save over an earlier version's file", SettingsPlace::ConfigurationFolder,
         test::earlierVersionFile(175), 300},
        {"the first save beside the executable", SettingsPlace::BesideExecutable, std::nullopt,
         300},
        {"the first save of an installed copy", SettingsPlace::ConfigurationFolder, std::nullopt,
         300},
    };
    for (const Model model : {Model::OrderedJournal, Model::Reordering}) {
        for (const Scenario& scenario : scenarios) {
            const Counts counts = Explorer(scenario, model).run();
            std::printf(
                "%-40s %-20s %6zu states after a cut, %7zu after a second cut in the "
                "next start, %zu failing\n",
                scenario.name, modelName(model), counts.first, counts.second, counts.failures);
            EXPECT_EQ(counts.failures, 0u);
            EXPECT_GT(counts.first, 0u);
        }
    }
}

}  // namespace
}  // namespace pelmor::crash
