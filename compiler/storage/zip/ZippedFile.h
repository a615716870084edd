// One path inside a zip archive: a file entry, or a directory that entries
// lie below. Holds no content: every read goes to the archive again.
#pragma once

#include <string>

#include "compiler/interfaces/Storage.h"

namespace compiler {

class ZipDir;

class ZippedFile : public Storage {
public:
    // No archive access.
    ZippedFile(ZipDir* dir, std::string name);

    bool equals(const Object* other) const override;
    int32_t hashCode() const override;
    std::string toString() const override { return getCanonicalPath(); }

    // The entry's stamp; -1 for a directory or a missing entry.
    int64_t modDate() const override;
    std::string getName() const override;
    std::string getPath() const override;
    std::string getCanonicalPath() const override;
    // The archive's path, at any depth.
    std::string getParent() const override;
    bool isDirectory() const override;
    ByteArray read() override;
    int32_t read(ByteArray& buffer) override;
    void write(const ByteArray& bytes, int32_t offset, int32_t length) override;
    using Storage::write;
    std::optional<std::vector<std::string>> list() override;
    // A new object for pathname + name, unchecked.
    Storage* open(const std::string& name) override;
    Storage* openDir(const std::string& name) override;
    Storage* create(const std::string& name) override;
    Storage* createDir(const std::string& name) override;
    void close() override {}

    bool exists() const;

    // Names directly below `prefix`, in the archive's order.
    static std::vector<std::string> list(const ZipDir& dir, const std::string& prefix);
    static int32_t get2LE(const int8_t* bytes, size_t position);
    static int32_t get4LE(const int8_t* bytes, size_t position);

    ZipDir* const dir;
    const std::string name;
    const std::string pathname;

private:
    bool findEntry() const;
    // Checks the local header and leaves the archive at the entry's data;
    // answers the compression method.
    int32_t header();

    mutable int32_t index_ = -1;
    mutable int64_t lastModified_ = 0;
};

}  // namespace compiler
