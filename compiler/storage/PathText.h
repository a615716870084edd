// Path-text helpers shared by the storages over files.
#pragma once

#include <cstdint>
#include <string>

namespace compiler::pathtext {

// Last element of the path ("" for "/" or "").
std::string name(const std::string& path);
// The path without its last element; "" when there is none.
std::string parent(const std::string& path);
// parent + separator + child.
std::string join(const std::string& parent, const std::string& child);
// Absolute form (not resolving links); "" when it cannot be formed.
std::string absolute(const std::string& path);
// Absolute, with "." and ".." and links resolved; "" when it cannot be formed.
std::string canonical(const std::string& path);
// The hash code of a text, as Java forms it over its characters (bytes here).
int32_t hash(const std::string& text);

}  // namespace compiler::pathtext
