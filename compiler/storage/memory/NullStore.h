// The empty storage: reads as empty, lists nothing, drops every write and
// answers itself as every child.
#pragma once

#include "compiler/interfaces/Storage.h"

namespace compiler {

// Since each way to open or create a child returns this same object, a path of any depth can be
// walked without meeting a null pointer.
class NullStore : public Storage {
public:
    int32_t hashCode() const override { return 0; }

    int64_t modDate() const override { return 0; }
    std::string getName() const override { return {}; }
    std::string getPath() const override { return {}; }
    std::string getCanonicalPath() const override { return {}; }
    std::string getParent() const override { return {}; }
    bool isDirectory() const override { return true; }
    ByteArray read() override { return {}; }
    // The buffer is left untouched, so a caller must go by the returned 0 and not by what the
    // buffer holds.
    int32_t read(ByteArray&) override { return 0; }
    void write(const ByteArray&, int32_t, int32_t) override {}
    using Storage::write;
    // Answers no list at all, which differs from an empty one; callers must test the optional
    // before using it.
    std::optional<std::vector<std::string>> list() override { return std::nullopt; }
    Storage* open(const std::string&) override { return this; }
    Storage* openDir(const std::string&) override { return this; }
    Storage* create(const std::string&) override { return this; }
    Storage* createDir(const std::string&) override { return this; }
    void close() override {}

    bool exists() const { return true; }
};

}  // namespace compiler
