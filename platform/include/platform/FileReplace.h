// Safe replacement of a file by a newly written one: flush it to disk, give
// it the old file's permission bits, rename it over the old file in one step.
#pragma once

#include <string>

namespace platform {

// fsync of the file; false with error when it cannot be opened or flushed.
bool SyncFileToDisk(const std::string& path, std::string& error);
// Gives `to` the permission bits of `from`; false when `from` does not exist
// or the change fails.
bool CopyFileMode(const std::string& from, const std::string& to);
// Renames `from` over `to` (replacing it atomically) and flushes the
// directory entry; false with error when the rename fails.
bool ReplaceFileAtomically(const std::string& from, const std::string& to, std::string& error);

}  // namespace platform
