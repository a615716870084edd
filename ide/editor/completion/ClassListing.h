// The source-like declaration listing of a class file (package, class
// header, fields, method signatures, member classes), which the source
// model parses with the nested-prefix flag so that library classes and
// ".class" nodes have members. The reader is self-contained and keeps no
// state, so the worker may list class files while a compile runs: every read
// is checked against the file's length and every pool index against the
// pool and the tag it must have.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ide/editor/completion/JavaSource.h"

namespace ide::editor::completion {

// A class file that cannot be read: "bad class file: <what>".
class EClassListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of another class file by its internal name ("java/util/Map$Entry"),
// for the member classes; none when it cannot be had.
using ClassBytesLoader = std::function<std::optional<std::vector<uint8_t>>(const std::string& internalName)>;

// Raises EClassListingError for a malformed file. Member classes are listed
// with their members when the loader gives their bytes, else as empty bodies.
std::string ClassFileListing(const std::vector<uint8_t>& bytes, const ClassBytesLoader& loader = {});

// The listing parsed at the level (which holds the level reached on return).
TCompilationUnit* ParseClassFile(const std::vector<uint8_t>& bytes, int& level, const ClassBytesLoader& loader = {});

}  // namespace ide::editor::completion
