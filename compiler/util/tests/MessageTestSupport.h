// Small helpers shared by the message and log tests: a recording log and an
// in-memory source that counts its reads.
#pragma once

#include <string>
#include <vector>

#include "compiler/interfaces/Log.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/Errors.h"

namespace compiler::testing {

// Stores reports for a test to inspect. Errors and warnings share one list, so their relative
// order can be checked, while plain text is gathered separately and changes neither count.
class RecordingLog : public Log {
public:
    struct Entry {
        bool error;
        // Not owned, and null when the report had no source. The source must outlive the entry if
        // a test looks through this pointer.
        Storage* source;
        int32_t pos;
        int32_t number;
        // The message as it read when reported; later changes to the language settings do not
        // alter it.
        std::string text;
    };
    void print(const std::string& text) override { printed += text; }
    // Adds the newline itself, so print("a") and then println("b") leave "ab\n" in printed.
    void println(const std::string& text) override { printed += text + "\n"; }
    void printError(Storage* source, int32_t pos, const ErrorInfo& e) override {
        entries.push_back({true, source, pos, e.getNumber(), e.getMessage()});
        ++errors;
    }
    void printWarning(Storage* source, int32_t pos, const ErrorInfo& e) override {
        entries.push_back({false, source, pos, e.getNumber(), e.getMessage()});
        ++warnings;
    }
    int32_t nerrors() const override { return errors; }
    int32_t nwarnings() const override { return warnings; }

    std::vector<Entry> entries;
    std::string printed;
    int32_t errors = 0;
    int32_t warnings = 0;
};

// A source file held in memory; `reads` counts how often its text was read.
class TextSource : public Storage {
public:
    // With readable false, read throws IOError, which lets a test play a source that exists but
    // cannot be loaded.
    TextSource(std::string name, std::string text, bool readable = true)
        : name_(std::move(name)), text_(std::move(text)), readable_(readable) {}
    std::string toString() const override { return "/src/" + name_; }
    // A fixed value, so results do not depend on the clock.
    int64_t modDate() const override { return 1; }
    std::string getName() const override { return name_; }
    std::string getPath() const override { return "/src/" + name_; }
    std::string getCanonicalPath() const override { return "/src/" + name_; }
    std::string getParent() const override { return "/src"; }
    bool isDirectory() const override { return false; }
    ByteArray read() override {
        // Counted before the readable check, so a failed attempt counts as a read too.
        ++reads;
        if (!readable_) throw IOError("cannot read " + name_);
        return ByteArray(text_.begin(), text_.end());
    }
    // Throws instead of returning a dummy result, so code that strays into this overload or into
    // write fails visibly.
    int32_t read(ByteArray&) override { throw IOError("unused"); }
    void write(const ByteArray&, int32_t, int32_t) override { throw IOError("unused"); }
    std::optional<std::vector<std::string>> list() override { return std::nullopt; }
    Storage* open(const std::string&) override { return nullptr; }
    Storage* openDir(const std::string&) override { return nullptr; }
    Storage* create(const std::string&) override { return nullptr; }
    Storage* createDir(const std::string&) override { return nullptr; }
    void close() override {}

    int reads = 0;

private:
    std::string name_;
    std::string text_;
    bool readable_;
};

}  // namespace compiler::testing
