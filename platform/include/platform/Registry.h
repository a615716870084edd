// The registry: a small file-backed store of keys and string values in the
// user's configuration directory, in place of the system registry. Keys are
// paths joined by backslashes under a root ("HKEY_CLASSES_ROOT\CLSID\{...}"),
// compared without regard to ASCII case and kept in their first spelling;
// each key holds named string values, "" being its default value. Nothing
// outside the user's own directories is ever written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Result codes in the Win32 registry's values.
inline constexpr long REG_OK = 0;              // ERROR_SUCCESS
inline constexpr long REG_NOT_FOUND = 2;       // ERROR_FILE_NOT_FOUND
inline constexpr long REG_ACCESS_DENIED = 5;   // ERROR_ACCESS_DENIED
inline constexpr long REG_INVALID = 87;        // ERROR_INVALID_PARAMETER

namespace registry {

inline constexpr const char* kClassesRoot = "HKEY_CLASSES_ROOT";
inline constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";

// The store's file: $TW_REGISTRY_FILE when set (absolute), else
// $XDG_CONFIG_HOME/tarnwick/registry (or ~/.config/tarnwick/registry).
std::string StorePath();

// Creates the key (and its parents) and sets one value. An empty or
// malformed path (empty parts) is REG_INVALID; a store that cannot be saved
// is REG_ACCESS_DENIED.
long SetValue(const std::string& key, const std::string& name, const std::string& value);
// Creates the key (and its parents) without a value.
long CreateKey(const std::string& key);
// The value, or REG_NOT_FOUND when the key or the value is missing.
long GetValue(const std::string& key, const std::string& name, std::string& value);
bool KeyExists(const std::string& key);
// Names of the direct subkeys, in the order they were created.
std::vector<std::string> SubKeys(const std::string& key);
// Deletes the key with all its subkeys and values; REG_NOT_FOUND when absent.
long DeleteTree(const std::string& key);

}  // namespace registry
}  // namespace platform
