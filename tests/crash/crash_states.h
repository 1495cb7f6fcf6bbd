// Every disk a power cut can leave after a recorded run, under two models of a file system.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "tests/crash/recorded_operations.h"

namespace pelmor::crash {

inline constexpr std::size_t kSectorBytes = 512;

enum class Model {
    // ext4 with its default journal (data=ordered): operations reach the disk in their order,
    // a file's length never ahead of its data, each sync a barrier for everything before it.
    OrderedJournal,
    // No order at all between what no sync separates: a file's data and length, and each name
    // made, renamed or removed, reach the disk each on its own, sector by sector. A sync of a
    // file keeps what was written to it; a sync of a folder, what was done to its names.
    Reordering,
};

const char* modelName(Model model);

// Calls `visit` with each disk a cut after the `cut` first operations can leave, starting from
// `before`. The reordering model's choices are visited all up to `kMostChoices` at once, and
// beyond that in a fixed sample of that many.
inline constexpr std::size_t kMostChoices = 12;
void visitCrashStates(const Disk& before, const std::vector<Operation>& operations, std::size_t cut,
                      Model model, const std::function<void(const Disk&)>& visit);

}  // namespace pelmor::crash
