// Failures of the compiler's own containers (Hashtable, Vector, Stack).
#pragma once

#include <stdexcept>
#include <string>

#include "compiler/util/Errors.h"

namespace compiler {

class NoSuchElementError : public std::runtime_error {
public:
    explicit NoSuchElementError(const std::string& text = "") : std::runtime_error(text) {}
};

class NullArgumentError : public std::invalid_argument {
public:
    NullArgumentError() : std::invalid_argument("") {}
};

class InvalidArgumentError : public std::invalid_argument {
public:
    InvalidArgumentError() : std::invalid_argument("") {}
};

class IndexOutOfRangeError : public std::out_of_range {
public:
    explicit IndexOutOfRangeError(const std::string& text) : std::out_of_range(text) {}
};

class NegativeSizeError : public std::length_error {
public:
    NegativeSizeError() : std::length_error("") {}
};

// Popping or peeking an empty stack: an internal error of the caller.
class EmptyStackError : public CompilerError {
public:
    EmptyStackError() : CompilerError("empty stack") {}
};

}  // namespace compiler
