// Every file-like object of the compiler: source and class files, directories
// of the class path and of the output, archives and their entries, IDE
// buffers, memory blocks, nothing at all. The compiler reaches the file system
// only through this interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/util/Object.h"

namespace compiler {

// The content of a storage: Java bytes.
using ByteArray = std::vector<int8_t>;

// The separator of the relative paths that `open`, `openDir`, `create` and
// `createDir` take ("java/lang/Object.class"). Archive entry names and memory
// paths use it too, so one relative path finds a class in every kind of
// class-path element.
inline constexpr char fileSeparator = '/';

// Operations in slot order. Texts that can be absent (`getName`, `getPath`,
// `getCanonicalPath`, `getParent`) answer the empty text for "none". Children
// are made with `make<T>()` and belong to the current `Zone`; nullptr means
// "none". Failures of `read`, `write`, `list`, `create` and `createDir` raise
// `IOError` (compiler/util/Errors.h) where the implementation says so.
class Storage : public Object {
public:
    // equals (same storage), hashCode (consistent with equals) and toString
    // (the text used in messages) come from Object and are overridden.

    // Time of last change in 2-second units of local time; -1 when unknown.
    virtual int64_t modDate() const = 0;
    // Last element of the path.
    virtual std::string getName() const = 0;
    // The path as given.
    virtual std::string getPath() const = 0;
    // One text per storage; empty when it cannot be formed.
    virtual std::string getCanonicalPath() const = 0;
    // The parent's path; empty when there is none.
    virtual std::string getParent() const = 0;
    // Children can be listed and opened.
    virtual bool isDirectory() const = 0;
    // The whole content.
    virtual ByteArray read() = 0;
    // Copies at most buffer.size() bytes to the start of the buffer and
    // answers the full length of the content, which may exceed the buffer: a
    // caller whose buffer was too small reads again with read().
    virtual int32_t read(ByteArray& buffer) = 0;
    // Replaces the content by bytes[offset, offset + length).
    virtual void write(const ByteArray& bytes, int32_t offset, int32_t length) = 0;
    // Names of the children; nullopt when the storage is no directory.
    virtual std::optional<std::vector<std::string>> list() = 0;
    // An existing child (name or relative path below this storage), or nullptr.
    virtual Storage* open(const std::string& name) = 0;
    // A child directory, or nullptr.
    virtual Storage* openDir(const std::string& name) = 0;
    // A new child file open for writing, or nullptr.
    virtual Storage* create(const std::string& name) = 0;
    // Opens or makes the child directory (one level).
    virtual Storage* createDir(const std::string& name) = 0;
    // Releases what the storage holds open.
    virtual void close() = 0;

    // Convenience for the whole array.
    void write(const ByteArray& bytes) { write(bytes, 0, static_cast<int32_t>(bytes.size())); }
};

}  // namespace compiler
