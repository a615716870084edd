// A read-only directory storage around a class-path entry or the current
// directory of the compiler tool: it lists a class file for every source
// without one, and when the class reader opens such a source it hands the
// source to the compiler, which compiles it along, and answers an empty store.
#pragma once

#include "compiler/interfaces/Storage.h"

namespace compiler {

class JavaCompiler;

class SmartDir : public Storage {
public:
    // The compiler that receives sources found on the path; while absent, a
    // SmartDir only forwards.
    static inline JavaCompiler* compiler = nullptr;

    // Fails "assertion failed: smd27" when `dir` is absent.
    explicit SmartDir(Storage* dir);

    bool equals(const Object* other) const override;
    int32_t hashCode() const override;
    std::string toString() const override { return getCanonicalPath(); }

    int64_t modDate() const override { return dir->modDate(); }
    std::string getName() const override { return dir->getName(); }
    std::string getPath() const override { return dir->getPath(); }
    std::string getCanonicalPath() const override { return dir->getCanonicalPath(); }
    std::string getParent() const override { return dir->getParent(); }
    bool isDirectory() const override { return dir->isDirectory(); }
    ByteArray read() override;
    int32_t read(ByteArray& buffer) override;
    void write(const ByteArray& bytes, int32_t offset, int32_t length) override;
    using Storage::write;
    std::optional<std::vector<std::string>> list() override;
    Storage* open(const std::string& name) override;
    Storage* openDir(const std::string& name) override;
    Storage* create(const std::string& name) override;
    Storage* createDir(const std::string& name) override;
    void close() override { dir->close(); }

    bool exists() const { return dir->isDirectory(); }

    Storage* const dir;
};

}  // namespace compiler
