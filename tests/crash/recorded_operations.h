// What the settings file's code does to the disk, recorded at the C library: the operations that
// decide what a power cut can leave (names made, renamed and removed, bytes written, syncs).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pelmor::crash {

struct Operation {
    enum class Kind { MakeFolder, CreateFile, Write, SyncFile, SyncFolder, Rename, Remove };
    Kind kind;
    std::string path;  // below the recorded root, without its leading "/"
    std::string to;    // Rename: the new name
    int file = 0;      // CreateFile, Write, SyncFile: which file (an inode of the model)
    std::size_t offset = 0;
    std::string bytes;  // Write
};

// A disk's content below the root: its folders, its names, and each file's bytes.
struct Disk {
    std::vector<std::string> folders;  // "" is the root itself, always there
    std::map<std::string, int> names;
    std::map<int, std::string> files;
};

// Reads what is below `root` now, each file a new inode.
Disk readDisk(const std::string& root);
// Makes `root` hold exactly `disk`: names whose folder is missing are left out.
void writeDisk(const std::string& root, const Disk& disk);

// Records every operation below `root` from construction to destruction; the real calls go
// through, except syncs, which are recorded and not made (nothing here needs the real disk to
// keep anything). One at a time.
class Recording {
public:
    Recording(const std::string& root, const Disk& before);
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording();

    const std::vector<Operation>& operations() const;
};

}  // namespace pelmor::crash
