// Cuts the power after every operation of a save and of a start, under two models of a file
// system, and loads every disk that can be left with the real code: the settings are the old
// ones or the new ones, never less; the next save is whole; nothing left behind piles up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
    // What saves cut short left beside it: names and contents.
    std::vector<std::pair<std::string, std::string>> leftovers = {};
};

// A save whose length reached the disk while a sector in its middle did not.
std::string withSectorLost(std::string bytes) {
    std::fill_n(bytes.begin() + kSectorBytes, kSectorBytes, '\0');
    return bytes;
}

std::string settingsPathIn(const std::string& root, SettingsPlace place) {
    return settingsFilePath(place, root + "/bin", nullptr, (root + "/home").c_str());
}

// The program's settings file from its start, where the file's place is chosen, to its saves.
class Program {
public:
    Program(const std::string& root, SettingsPlace place)
        : file_(settingsPathIn(root, place), store_, [](std::string_view) {}) {}

    StoredSettings start() { return file_.load(kScreens); }
    bool save(const StoredSettings& settings) { return file_.save(settings); }
    const std::string& path() const { return file_.path(); }

private:
    PosixFileStore store_;
    SettingsFile file_;
};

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

// How many starts in a row are cut short after the cut of the run itself.
constexpr int kChainedCuts = 2;

struct Counts {
    std::size_t first = 0;                // disks left by a cut of the run
    std::size_t chained[kChainedCuts]{};  // by a cut of the start after it, and of the next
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
        old_ = Program(root_, scenario_.place).start();
        writeDisk(root_, before);
        std::vector<Operation> operations;
        {
            const Recording recording(root_, before);
            Program program(root_, scenario_.place);
            new_ = program.start();
            appendToLog(new_.LogData, new_.LogCount, 42);
            new_.x = scenario_.newX;
            EXPECT_TRUE(program.save(new_));
            operations = recording.operations();
        }
        // A recording that missed the C library's calls would explore nothing.
        EXPECT_TRUE(std::any_of(operations.begin(), operations.end(), [](const Operation& o) {
            return o.kind == Operation::Kind::Rename;
        })) << "no rename recorded";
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
            writeFile("pelm.ini", *scenario_.fileBefore);
        }
        for (const auto& [name, bytes] : scenario_.leftovers) {
            writeFile(name, bytes);
        }
    }

    void writeFile(const std::string& name, const std::string& bytes) {
        std::FILE* file = std::fopen((root_ + "/home/.config/pelmor/" + name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    void fail(const std::string& what, const Disk& disk) {
        ++counts_.failures;
        if (counts_.failures <= 3) {
            ADD_FAILURE() << scenario_.name << ", " << modelName(model_) << ": " << what << "\n"
                          << fingerprint(disk);
        }
    }

    // The start after the cut, and more cuts during the starts after it.
    void checkFirstCut(const Disk& disk, bool afterTheSave) {
        ++counts_.first;
        writeDisk(root_, disk);
        const int debris = debrisIn(root_);
        const Started started = recordStart(disk);
        if (!(sameSettings(started.loaded, new_) ||
              (!afterTheSave && sameSettings(started.loaded, old_)))) {
            fail(afterTheSave ? "the save that went through is lost" : "neither old nor new", disk);
        }
        if (debrisIn(root_) != 0) {
            fail("a start leaves files behind", disk);
        }
        if (!started.program->save(started.loaded) ||
            !checkCopy(fileAt(started.program->path())).complete) {
            fail("the next save is not whole", disk);
        }
        std::set<std::string> seen;
        cutStart(disk, started, debris, kChainedCuts, seen);
    }

    struct Started {
        std::unique_ptr<Program> program;
        StoredSettings loaded;
        std::vector<Operation> operations;
    };

    Started recordStart(const Disk& disk) {
        const Recording recording(root_, disk);
        Started started;
        started.program = std::make_unique<Program>(root_, scenario_.place);
        started.loaded = started.program->start();
        started.operations = recording.operations();
        return started;
    }

    // Cuts the start that ran on `disk` after each of its operations, and checks the start on
    // each disk left: it loads what the uncut start loaded and clears everything left behind;
    // a cut start never leaves more behind than there was.
    void cutStart(const Disk& disk, const Started& uncut, int debrisBefore, int cutsLeft,
                  std::set<std::string>& seen) {
        for (std::size_t cut = 0; cut < uncut.operations.size(); ++cut) {
            visitCrashStates(disk, uncut.operations, cut, model_, [&](const Disk& again) {
                if (!seen.insert(fingerprint(again)).second) {
                    return;
                }
                ++counts_.chained[kChainedCuts - cutsLeft];
                writeDisk(root_, again);
                const int debris = debrisIn(root_);
                if (debris > debrisBefore) {
                    fail("a start cut short leaves more behind than it found", again);
                }
                const Started started = recordStart(again);
                if (!sameSettings(started.loaded, uncut.loaded)) {
                    fail("a start cut short changes what the next start loads", again);
                }
                if (debrisIn(root_) != 0) {
                    fail("a start leaves files behind", again);
                }
                if (cutsLeft > 1) {
                    cutStart(again, started, debris, cutsLeft - 1, seen);
                }
            });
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
        {"a start after saves cut short, and its save",
         SettingsPlace::ConfigurationFolder,
         test::savedSettingsFile(175, 300, 7),
         300,
         {{".pelm.ini.A1b2C3", test::savedSettingsFile(176, 300, 8)},
          {".pelm.ini.D4e5F6", withSectorLost(test::savedSettingsFile(177, 300, 9))},
          {".pelm.ini.G7h8I9", test::savedSettingsFile(177, 300, 9).substr(0, 700)}}},
    };
    for (const Model model : {Model::OrderedJournal, Model::Reordering}) {
        for (const Scenario& scenario : scenarios) {
            const Counts counts = Explorer(scenario, model).run();
            std::printf(
                "%-46s %-20s %5zu disks after a cut, then %5zu and %6zu after cuts of "
                "the next two starts; %zu failing\n",
                scenario.name, modelName(model), counts.first, counts.chained[0], counts.chained[1],
                counts.failures);
            EXPECT_EQ(counts.failures, 0u);
            EXPECT_GT(counts.first, 0u);
        }
    }
}

}  // namespace
}  // namespace pelmor::crash
