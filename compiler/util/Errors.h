// The unchecked errors of the compiler. Errors in sources are reported through
// `Report`, never thrown; these unwind a step that cannot go on.
#pragma once

#include <stdexcept>
#include <string>

namespace compiler {

// An internal inconsistency ("assertion failed: scp76", "bad tag: ", ...).
class CompilerError : public std::runtime_error {
public:
    CompilerError() : std::runtime_error("") {}
    explicit CompilerError(const std::string& text) : std::runtime_error(text) {}
};

// Abandons a compile step; the facade and the make engine catch it and report the counts.
class DeepError : public std::exception {
public:
    const char* what() const noexcept override { return "DeepError"; }
};

// An input/output failure of a storage.
class IOError : public std::runtime_error {
public:
    explicit IOError(const std::string& text) : std::runtime_error(text) {}
};

// A class file that cannot be found, read or understood; an input/output
// failure, so handlers of storage errors catch it too.
class LoadError : public IOError {
public:
    explicit LoadError(const std::string& text) : IOError(text) {}
};

// A failure carrying a composed message for the user (debugger expressions).
class ProgramError : public std::runtime_error {
public:
    explicit ProgramError(const std::string& text) : std::runtime_error(text) {}
    std::string getMessage() const { return what(); }
};

}  // namespace compiler
