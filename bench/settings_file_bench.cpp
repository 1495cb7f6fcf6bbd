// Cost of loading and saving a full pelm.ini: in memory, and through the file system.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "monitor/settings_file.h"
#include "platform/linux/posix_file_store.h"

namespace pelmor {
namespace {

const StartScreens kScreen{{1920, 1080}, {{0, 0, 1920, 1080}}, {104, 32}};
constexpr int kEntries = 179;  // the most a file written by the program holds

// A file as the program leaves it after a long run.
std::string fullFile() {
    Profile profile;
    StoredSettings settings;
    for (int i = 0; i < kEntries; ++i) {
        settings.LogData[static_cast<std::size_t>(i)] = 100 - i % 100;
    }
    settings.LogCount = kEntries;
    writeSettings(profile, settings);
    return profile.serialize();
}

void BM_LoadInMemory(benchmark::State& state) {
    const std::string bytes = fullFile();
    for (auto _ : state) {
        StoredSettings settings = readSettings(Profile::parse(bytes), kScreen);
        benchmark::DoNotOptimize(settings);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadInMemory);

void BM_SaveInMemory(benchmark::State& state) {
    const std::string bytes = fullFile();
    const StoredSettings settings = readSettings(Profile::parse(bytes), kScreen);
    for (auto _ : state) {
        Profile profile = Profile::parse(bytes);
        writeSettings(profile, settings);
        std::string out = profile.serialize();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SaveInMemory);

// The whole close-time save on disk; the two fsyncs, not the parsing, set its cost.
void BM_SaveThroughFileSystem(benchmark::State& state) {
    std::string directory =
        (std::filesystem::temp_directory_path() / "pelmor-bench-XXXXXX").string();
    if (::mkdtemp(directory.data()) == nullptr) {
        state.SkipWithError("cannot create a temporary directory");
        return;
    }
    const std::string path = directory + "/pelm.ini";
    PosixFileStore store;
    store.replace(path, fullFile());
    SettingsFile file(path, store, [&state](std::string_view line) {
        state.SkipWithError(std::string(line).c_str());
    });
    const StoredSettings settings = file.load(kScreen);
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.save(settings));
    }
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_SaveThroughFileSystem)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmor
