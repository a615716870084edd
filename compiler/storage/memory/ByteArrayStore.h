// A small tree of named byte buffers in memory: the "<expr>" source of an
// expression typed in the debugger and the "<output>" directory its class is
// written to.
#pragma once

#include <string>
#include <vector>

#include "compiler/interfaces/Storage.h"

namespace compiler {

class ByteArrayStore : public Storage {
public:
    // A child is appended to the parent's children at once; the parent must
    // be a directory.
    ByteArrayStore(ByteArrayStore* parent, std::string name);

    // Same name and same number of writes (parents are not compared).
    bool equals(const Object* other) const override;
    int32_t hashCode() const override;
    std::string toString() const override { return getCanonicalPath(); }

    // The number of writes.
    int64_t modDate() const override { return version_; }
    std::string getName() const override { return name_; }
    std::string getPath() const override;
    std::string getCanonicalPath() const override;
    std::string getParent() const override;
    bool isDirectory() const override { return isDir_; }
    ByteArray read() override;
    int32_t read(ByteArray& buffer) override;
    void write(const ByteArray& bytes, int32_t offset, int32_t length) override;
    using Storage::write;
    std::optional<std::vector<std::string>> list() override;
    Storage* open(const std::string& name) override { return lookup(name); }
    Storage* openDir(const std::string& name) override { return lookup(name); }
    Storage* create(const std::string& name) override;
    Storage* createDir(const std::string& name) override;
    void close() override {}

    bool exists() const { return hasBuf_ || isDir_; }
    // The first child of that name, or nullptr.
    ByteArrayStore* lookup(const std::string& name) const;
    // Makes the store a directory with no children.
    void mkdir();

private:
    ByteArray buf_;
    bool hasBuf_ = false;
    std::vector<ByteArrayStore*> elems_;
    bool isDir_ = false;
    std::string name_;
    ByteArrayStore* parent_;
    int32_t version_ = 0;
};

}  // namespace compiler
