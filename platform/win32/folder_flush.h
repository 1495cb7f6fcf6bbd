// Making the names in a folder durable on Windows: what a power cut keeps of creations, renames
// and deletions that were not written through.
#pragma once

#include <string>

namespace pelmor::win32 {

// Flushes the folder's entries to the disk (FlushFileBuffers on the folder, opened for writing
// with backup semantics, as only that handle may be flushed); returns the reason on failure.
// One that the file system cannot flush (FAT) counts as done.
std::string flushFolder(const std::wstring& folder);

}  // namespace pelmor::win32
