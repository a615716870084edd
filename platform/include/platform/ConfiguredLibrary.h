// Outside libraries that the system loads but does not build (a version-control
// add-in, an old VM's runtime, an ORB's launcher runtime). Each is found by
// absolute path from a setting (an environment variable naming the library
// file), else at a default path; never through the loader's search path.
#pragma once

#include <memory>
#include <string>

#include "platform/DynamicLibrary.h"

namespace platform {

// The path the setting names, else defaultPath (empty: none). Empty with error
// when the setting is not an absolute path, or when neither is given.
std::string ConfiguredLibraryPath(const std::string& what, const std::string& setting,
                                  const std::string& defaultPath, std::string& error);

// Loads the library of ConfiguredLibraryPath. Null with an error that names
// what is missing, e.g. "the old VM runtime 'libjavai.so' is missing: set
// TW_JAVAI to the absolute path of its library (looked for '/opt/tw/bin/libjavai.so')".
std::unique_ptr<DynamicLibrary> LoadConfiguredLibrary(const std::string& what, const std::string& setting,
                                                      const std::string& defaultPath, std::string& error);

// The file `name` in the directory of the running program; empty when the
// program's path cannot be read.
std::string BesideProgram(const std::string& name);

}  // namespace platform
