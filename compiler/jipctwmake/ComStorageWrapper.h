// A source or target of the IDE as a compiler storage: an editor buffer (or
// the file) that the IDE supplies through its ComStorage. A leaf: no parent,
// no children. Its texts are read once, when it is made. Failures of the IDE
// calls are written to the error stream and answered with the failure values
// (empty texts, time 0, empty content, count 0).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/interfaces/Storage.h"
#include "compiler/jipctwmake/portal/ComInterfaces.h"

namespace jipctwmake {

class ComStorageWrapper final : public compiler::Storage {
public:
    explicit ComStorageWrapper(std::shared_ptr<portal::ComStorage> wrap);

    bool equals(const compiler::Object* other) const override;
    int32_t hashCode() const override { return Object::hashCode(); }
    std::string toString() const override { return canonPath_; }
    int64_t modDate() const override;
    std::string getName() const override { return name_; }
    std::string getPath() const override { return path_; }
    std::string getCanonicalPath() const override { return canonPath_; }
    std::string getParent() const override { return std::string(); }
    bool isDirectory() const override { return false; }
    compiler::ByteArray read() override;
    int32_t read(compiler::ByteArray& buffer) override;
    void write(const compiler::ByteArray& bytes, int32_t offset, int32_t length) override;
    std::optional<std::vector<std::string>> list() override { return std::nullopt; }
    compiler::Storage* open(const std::string&) override { return nullptr; }
    compiler::Storage* openDir(const std::string&) override { return nullptr; }
    compiler::Storage* create(const std::string&) override { return nullptr; }
    compiler::Storage* createDir(const std::string&) override { return nullptr; }
    // Closes the IDE storage and gives up the reference on it.
    void close() override;
    // Gives up the reference on the IDE storage without closing it.
    void release() { wrap_.reset(); }

private:
    std::shared_ptr<portal::ComStorage> wrap_;
    std::string string_;
    std::string name_;
    std::string path_;
    std::string canonPath_;
};

// A delimited text as its pieces; absent for an absent text.
class TStringList {
public:
    TStringList(std::optional<std::string> text, char16_t delimiter = u';')
        : d_string(std::move(text)), d_delimiter(delimiter) {}
    std::optional<std::vector<std::string>> GetStrings() const;
    void dump() const {}

    std::optional<std::string> d_string;
    char16_t d_delimiter;
};

}  // namespace jipctwmake
