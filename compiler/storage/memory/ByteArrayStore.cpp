/*
 * Keeps files and directories as nodes of one type, told apart by hasBuf_ and isDir_. A new node
 * is neither: the first write makes it a readable file, while create or createDir makes it a
 * directory and adds the child through the constructor. Later calls check these flags and throw
 * IOError when a node is used as the other kind. Each write also raises version_, which serves as
 * modification date and takes part in equality and hashing.
 */
#include "compiler/storage/memory/ByteArrayStore.h"

#include <algorithm>

#include "compiler/storage/PathText.h"
#include "compiler/util/Errors.h"

namespace compiler {

ByteArrayStore::ByteArrayStore(ByteArrayStore* parent, std::string name) : name_(std::move(name)), parent_(parent) {
    // The parent keeps a plain pointer in order of creation, and a duplicate name is not checked
    // here; create and createDir look the name up first.
    if (parent_) parent_->elems_.push_back(this);
}

bool ByteArrayStore::equals(const Object* other) const {
    auto o = dynamic_cast<const ByteArrayStore*>(other);
    return o && o->name_ == name_ && o->version_ == version_;
}

int32_t ByteArrayStore::hashCode() const {
    // Uses the same two fields as equals. A write changes the result, so a store must not be
    // written while it is a key in a hashed container.
    return static_cast<int32_t>(static_cast<uint32_t>(pathtext::hash(name_)) + (static_cast<uint32_t>(version_) << 10));
}

std::string ByteArrayStore::getPath() const {
    return parent_ ? parent_->getPath() + fileSeparator + name_ : name_;
}

std::string ByteArrayStore::getCanonicalPath() const { return "ByteArrayStore[" + getPath() + "]"; }

std::string ByteArrayStore::getParent() const { return parent_ ? parent_->getPath() : std::string(); }

ByteArray ByteArrayStore::read() {
    if (!hasBuf_) throw IOError("not readable: " + getPath());
    return buf_;
}

int32_t ByteArrayStore::read(ByteArray& buffer) {
    if (!hasBuf_) throw IOError("not readable: " + getPath());
    size_t n = std::min(buf_.size(), buffer.size());
    std::copy_n(buf_.begin(), n, buffer.begin());
    // Answers the full size, not the number copied: 10 stored bytes and a buffer of 4 copy 4 and
    // return 10, which tells the caller that the buffer was too small.
    return static_cast<int32_t>(buf_.size());
}

void ByteArrayStore::write(const ByteArray& bytes, int32_t offset, int32_t length) {
    if (isDir_) throw IOError("not writable: " + getPath());
    // Negative values are ruled out before the casts, and the sum is formed in size_t so that two
    // large int32_t values do not overflow.
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw CompilerError("write outside the array");
    // Replaces the whole content instead of appending; a write of length 0 still makes the store
    // readable.
    buf_.assign(bytes.begin() + offset, bytes.begin() + offset + length);
    hasBuf_ = true;
    version_ = static_cast<int32_t>(static_cast<uint32_t>(version_) + 1);
}

std::optional<std::vector<std::string>> ByteArrayStore::list() {
    if (!isDir_) throw IOError("not a directory: " + name_);
    std::vector<std::string> names;
    names.reserve(elems_.size());
    for (const ByteArrayStore* child : elems_) names.push_back(child->name_);
    return names;
}

ByteArrayStore* ByteArrayStore::lookup(const std::string& name) const {
    for (ByteArrayStore* child : elems_)
        if (child->name_ == name) return child;
    return nullptr;
}

void ByteArrayStore::mkdir() {
    isDir_ = true;
    elems_.clear();
}

Storage* ByteArrayStore::create(const std::string& name) {
    if (hasBuf_) throw IOError("not a directory: " + name);
    isDir_ = true;
    // An existing child is returned as it is, with its old bytes until the next write.
    if (ByteArrayStore* existing = lookup(name)) return existing;
    return make<ByteArrayStore>(this, name);
}

Storage* ByteArrayStore::createDir(const std::string& name) {
    if (hasBuf_) throw IOError("not a directory: " + name);
    isDir_ = true;
    ByteArrayStore* child = lookup(name);
    // Checked before isDir_ is set on the child, so a file is not turned into a directory.
    if (child && child->hasBuf_) throw IOError("not a directory: " + name);
    if (!child) child = make<ByteArrayStore>(this, name);
    // An existing directory keeps its children, so a second class written
    // into a package does not drop the first.
    child->isDir_ = true;
    return child;
}

}  // namespace compiler
