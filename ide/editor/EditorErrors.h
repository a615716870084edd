// The editor's exception classes and the format helper their messages use.
#pragma once

#include <stdexcept>
#include <string>

namespace ide::editor {

// Failures of the editor and its kernel ("Cannot load file", "Can't load %s", ...).
class EEditorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No usable editor font.
class EEditorFontError : public EEditorError {
public:
    using EEditorError::EEditorError;
};

// Loading or binding the keyboard engine failed.
class EKeyboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A resource of the program (a keymap, the command map) is missing.
class EResNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An invalid tab rack text.
class ETabRackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces each "%s" of the pattern by the next argument.
std::string FormatMessage(const std::string& pattern, std::initializer_list<std::string> args);

}  // namespace ide::editor
