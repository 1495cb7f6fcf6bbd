// Making the names in a folder durable: what a power cut keeps of creations, renames and removals.
#pragma once

#include <string>

namespace pelmor {

// Flushes the folder's entries to the disk; returns the reason on failure. File systems that
// cannot sync a folder say EINVAL, and count as done: there is nothing more to do on those.
std::string syncFolder(const std::string& directory);

// The same for a folder already open.
std::string syncFolder(int directoryFd);

}  // namespace pelmor
