// Building the disks a cut leaves: the operations that reached the disk, applied in order.
#include "tests/crash/crash_states.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pelmor::crash {

namespace {

using Kind = Operation::Kind;

// A piece of an operation that reaches the disk on its own: a whole operation, a write's new
// length, or one sector of a write.
struct Piece {
    std::size_t operation;
    enum class Part { Whole, Length, Sector } part = Part::Whole;
    std::size_t sectorStart = 0;  // in the file, for a sector
};

// A name directly under the root gives "", the path `Disk::folders` uses for the root itself.
std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// Only ever grows the file: a write of 300 bytes at 600 takes a file of 700 bytes to 900, and the
// 200 new ones stay zero until a sector fills them.
void applyLength(Disk& disk, const Operation& write) {
    // A write can reach the disk when its file's creation did not: the bytes then sit here under a
    // number that no name points to.
    std::string& bytes = disk.files[write.file];
    bytes.resize(std::max(bytes.size(), write.offset + write.bytes.size()), '\0');
}

// The part of the write that falls in the sector, within the file's length on the disk.
void applySector(Disk& disk, const Operation& write, std::size_t sectorStart) {
    std::string& bytes = disk.files[write.file];
    const std::size_t from = std::max(sectorStart, write.offset);
    // The clip to the current size drops data past the old end when the write's length is missing.
    // For a file of 500 bytes and a write of 600 at 500, sector 512 runs from 512 to 500, so
    // nothing is copied.
    const std::size_t to =
        std::min({sectorStart + kSectorBytes, write.offset + write.bytes.size(), bytes.size()});
    for (std::size_t i = from; i < to; ++i) {
        bytes[i] = write.bytes[i - write.offset];
    }
}

// Names and bytes are kept apart: a rename or a removal changes only `names`, and the file's bytes
// stay in `files` under its number.
void applyWhole(Disk& disk, const Operation& operation) {
    switch (operation.kind) {
        case Kind::MakeFolder:
            if (std::find(disk.folders.begin(), disk.folders.end(), operation.path) ==
                disk.folders.end()) {
                disk.folders.push_back(operation.path);
            }
            break;
        case Kind::CreateFile:
            disk.names[operation.path] = operation.file;
            // An empty file needs its entry too, since `writeDisk` looks up the bytes of each name
            // with `at`.
            disk.files.try_emplace(operation.file);
            break;
        case Kind::Write:
            // Must come before the replace, which throws when the offset lies past the end of the
            // string.
            applyLength(disk, operation);
            disk.files[operation.file].replace(operation.offset, operation.bytes.size(),
                                               operation.bytes);
            break;
        case Kind::Rename:
            // The name may be missing because its creation did not reach this disk; the rename
            // then does nothing.
            if (const auto found = disk.names.find(operation.path); found != disk.names.end()) {
                const int file = found->second;
                disk.names.erase(found);
                // Takes over a name already there, so the file that held it is no longer reachable
                // by that name.
                disk.names[operation.to] = file;
            }
            break;
        case Kind::Remove:
            disk.names.erase(operation.path);
            break;
        case Kind::SyncFile:
        case Kind::SyncFolder:
            break;
    }
}

void apply(Disk& disk, const std::vector<Operation>& operations, const Piece& piece) {
    const Operation& operation = operations[piece.operation];
    switch (piece.part) {
        case Piece::Part::Whole:
            applyWhole(disk, operation);
            break;
        case Piece::Part::Length:
            applyLength(disk, operation);
            break;
        case Piece::Part::Sector:
            applySector(disk, operation, piece.sectorStart);
            break;
    }
}

std::vector<std::size_t> sectorsOf(const Operation& write) {
    std::vector<std::size_t> sectors;
    // Starts at the sector that holds the first byte: a write of 500 bytes at 700 gives 512 and
    // 1024.
    for (std::size_t s = write.offset / kSectorBytes * kSectorBytes;
         s < write.offset + write.bytes.size(); s += kSectorBytes) {
        sectors.push_back(s);
    }
    return sectors;
}

// Whether a later sync before the cut keeps the operation for good.
bool keptBySync(const std::vector<Operation>& operations, std::size_t index, std::size_t cut) {
    const Operation& operation = operations[index];
    for (std::size_t later = index + 1; later < cut; ++later) {
        const Operation& sync = operations[later];
        // Matched by file number, not path, so a sync made after the file was renamed still keeps
        // its earlier writes.
        const bool keepsData = operation.kind == Kind::Write && sync.kind == Kind::SyncFile &&
                               sync.file == operation.file;
        // A sync of either the old or the new folder keeps a rename, and keeps it as a whole.
        const bool keepsName =
            operation.kind != Kind::Write && sync.kind == Kind::SyncFolder &&
            (folderOf(operation.path) == sync.path ||
             (operation.kind == Kind::Rename && folderOf(operation.to) == sync.path));
        if (keepsData || keepsName) {
            return true;
        }
    }
    return false;
}

// Walks forward with one disk and visits it after each step. Creating a file and writing 1200
// bytes at 0, with no sync, gives five visits: the start, the empty file, 512 bytes, 1024 bytes
// and the whole write.
void visitOrdered(const Disk& before, const std::vector<Operation>& operations, std::size_t cut,
                  const std::function<void(const Disk&)>& visit) {
    std::size_t firstOpen = 0;  // everything before the last sync is on the disk
    for (std::size_t i = 0; i < cut; ++i) {
        // A sync of any file or folder settles everything before it here, unlike in `keptBySync`.
        if (operations[i].kind == Kind::SyncFile || operations[i].kind == Kind::SyncFolder) {
            firstOpen = i + 1;
        }
    }
    Disk disk = before;
    for (std::size_t i = 0; i < firstOpen; ++i) {
        applyWhole(disk, operations[i]);
    }
    visit(disk);
    for (std::size_t i = firstOpen; i < cut; ++i) {
        const Operation& operation = operations[i];
        if (operation.kind == Kind::Write) {
            // The length follows the data: a write reaches the disk as a prefix of sectors.
            for (const std::size_t sector : sectorsOf(operation)) {
                Operation prefix = operation;
                // For 500 bytes at 700, the first prefix ends at 1024 and holds 324 bytes; the
                // second ends at 1200 and is the whole write, which is left to the visit after the
                // loop.
                const std::size_t end =
                    std::min(operation.offset + operation.bytes.size(), sector + kSectorBytes);
                prefix.bytes.resize(end - operation.offset);
                Disk partial = disk;
                applyWhole(partial, prefix);
                if (end < operation.offset + operation.bytes.size()) {
                    visit(partial);
                }
            }
        }
        applyWhole(disk, operation);
        if (operation.kind != Kind::SyncFile && operation.kind != Kind::SyncFolder) {
            visit(disk);
        }
    }
}

// Splits the operations into pieces that are surely on the disk and pieces that may be missing,
// then builds one disk from `before` for each choice among the latter.
void visitReordering(const Disk& before, const std::vector<Operation>& operations, std::size_t cut,
                     const std::function<void(const Disk&)>& visit) {
    std::vector<Piece> kept;
    std::vector<Piece> open;
    for (std::size_t i = 0; i < cut; ++i) {
        const Operation& operation = operations[i];
        if (operation.kind == Kind::SyncFile || operation.kind == Kind::SyncFolder) {
            continue;
        }
        std::vector<Piece>& pieces = keptBySync(operations, i, cut) ? kept : open;
        if (operation.kind != Kind::Write) {
            pieces.push_back({i});
            continue;
        }
        // The length is a piece of its own, so a disk can show the file at its new size with zeros
        // where a sector is missing.
        pieces.push_back({i, Piece::Part::Length});
        for (const std::size_t sector : sectorsOf(operation)) {
            pieces.push_back({i, Piece::Part::Sector, sector});
        }
    }
    // All choices when they are few; otherwise a fixed sample of as many.
    const std::uint64_t all =
        open.size() >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << open.size());
    // Three open pieces give all 8 choices; twenty would give 1048576, of which 4096 are visited.
    const std::uint64_t visited = std::min<std::uint64_t>(all, std::uint64_t{1} << kMostChoices);
    std::uint64_t sample = 0x9E3779B97F4A7C15ULL;
    for (std::uint64_t n = 0; n < visited; ++n) {
        std::uint64_t choice = n;
        if (visited < all) {
            sample = sample * 6364136223846793005ULL + 1442695040888963407ULL;
            // A sample starts with the disk that has none of the open pieces; the rest follow from
            // the fixed seed, the same in each run.
            choice = n == 0 ? 0 : n == 1 ? all - 1 : sample;
        }
        std::vector<Piece> pieces = kept;
        for (std::size_t p = 0; p < open.size(); ++p) {
            // Past 64 open pieces the bits are used again, so pieces 0 and 64 are present or
            // missing together.
            if (((choice >> (p % 64)) & 1U) != 0) {
                pieces.push_back(open[p]);
            }
        }
        // In the order they were made: a rename after the write it moves, a removal after it.
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
            // Kept pieces stand first in the vector even when an open one is older, hence the
            // sort. A write's length goes before its sectors because `applySector` stops at the
            // current size.
            return a.operation < b.operation ||
                   (a.operation == b.operation && a.part == Piece::Part::Length &&
                    b.part != Piece::Part::Length);
        });
        Disk disk = before;
        for (const Piece& piece : pieces) {
            apply(disk, operations, piece);
        }
        visit(disk);
    }
}

}  // namespace

const char* modelName(Model model) {
    return model == Model::OrderedJournal ? "ext4 (data=ordered)" : "reordering";
}

// `cut` must not exceed the number of operations. The disk handed to `visit` is a local that
// changes or ends afterwards, so a caller that wants to keep it must copy it.
void visitCrashStates(const Disk& before, const std::vector<Operation>& operations, std::size_t cut,
                      Model model, const std::function<void(const Disk&)>& visit) {
    if (model == Model::OrderedJournal) {
        visitOrdered(before, operations, cut, visit);
    } else {
        visitReordering(before, operations, cut, visit);
    }
}

}  // namespace pelmor::crash
