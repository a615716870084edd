// Replacing a file by new content: the bytes go to a fresh temporary file
// beside the target, which then takes the target's place by one rename, so
// a failed write never leaves a half-written target. The one routine serves
// the plain file's own writes and the background writer's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace compiler::tempreplace {

// The longest name of one directory entry, in bytes.
constexpr size_t kMaxNameBytes = 255;

// A fresh temporary name beside `path` ("<path>.<16 hex digits>~", the
// path's last name cut so that it stays within kMaxNameBytes), from a
// random source of the calling thread.
std::string tempName(const std::string& path);

// How a replacement failed: at making the temporary file (`notCreated`), or
// later (writing, closing, renaming); 0 when it succeeded. No temporary file
// stays behind either way.
struct Outcome {
    int error = 0;
    bool notCreated = false;
};

// What a replacement needs to know of the path, from one stat call.
struct Target {
    bool directory = false;
    // An existing file that nobody may write: replacing it would defeat its protection.
    bool readOnly = false;
    // The permissions of the regular file there, which its replacement keeps.
    std::optional<std::filesystem::perms> perms;
};
Target inspect(const std::string& path);

// Replaces `target` unless a directory or a read-only file is there (which
// fails as not created, with EISDIR or EACCES).
Outcome replaceChecked(const std::string& target, const std::string& temp, const int8_t* bytes, size_t length);

// Writes `target`: a file that is not there yet is made in place (opened
// exclusively, removed again when the write fails), which saves the look,
// the temporary name and the rename; anything already there, and a name
// that cannot be made, goes through `replaceChecked`.
Outcome write(const std::string& target, const int8_t* bytes, size_t length);

// Writes `length` bytes to a new file `temp` (which must not exist), gives it
// `perms` when the file it replaces had them, and renames it onto `target`.
Outcome replace(const std::string& target, const std::string& temp, const int8_t* bytes, size_t length,
                const std::optional<std::filesystem::perms>& perms);

// Writes into the already open temporary stream `out` and finishes the
// replacement as `replace` does; `out` is closed either way.
Outcome finish(std::FILE* out, const std::string& target, const std::string& temp, const int8_t* bytes,
               size_t length, const std::optional<std::filesystem::perms>& perms);

// Opens a new temporary file for writing, unbuffered: the content goes out in
// one write call and the stream needs no buffer of its own.
std::FILE* openTemp(const std::string& temp);

}  // namespace compiler::tempreplace
