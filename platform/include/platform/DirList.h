// The names in a directory, read with opendir/readdir.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The entry names of the directory (not "." and ".."), in the order the
// system gives them; false when it cannot be opened or read.
bool ListDirectory(const std::string& path, std::vector<std::string>& names);

}  // namespace platform
