// The storage of a disk file or directory: the output directory, plain
// class-path and source-path entries, source, class and dependency files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "compiler/interfaces/Storage.h"
#include "compiler/util/Errors.h"

namespace compiler {

class PlainFile : public Storage {
public:
    // No existence check.
    explicit PlainFile(std::string path);
    ~PlainFile() override;

    bool equals(const Object* other) const override;
    int32_t hashCode() const override;
    std::string toString() const override { return getCanonicalPath(); }

    int64_t modDate() const override;
    std::string getName() const override;
    std::string getPath() const override { return f; }
    std::string getCanonicalPath() const override;
    std::string getParent() const override;
    bool isDirectory() const override;
    ByteArray read() override;
    int32_t read(ByteArray& buffer) override;
    // Replaces the file: the bytes go to a temporary file beside it, which
    // then takes the file's place, so a failed write leaves the old content.
    void write(const ByteArray& bytes, int32_t offset, int32_t length) override;
    using Storage::write;
    std::optional<std::vector<std::string>> list() override;
    Storage* open(const std::string& name) override;
    Storage* openDir(const std::string& name) override;
    Storage* create(const std::string& name) override;
    Storage* createDir(const std::string& name) override;
    void close() override;

    // A stream is open or the path exists.
    bool exists() const;

    // Closes every file made by create() and not yet written, which removes
    // its temporary file: for a process that ends without destroying its
    // storages.
    static void closeOpenOutputs();

    // Background writes: from start until finish, a file made by create()
    // that was handed a failure handler (writeInBackground) is written by a
    // second thread; its write() only hands the bytes over. Reads, opens and
    // stamps of such a file wait until it is written. finish() waits for
    // every file and then calls the handlers of the failed ones, in the order
    // of their writes; reportBackgroundFailures() does that for the failures
    // known so far and goes on.
    static void startBackgroundWrites();
    static void finishBackgroundWrites(bool report = true);
    static void reportBackgroundFailures();
    // Whether background writes are on.
    static bool backgroundWrites();

    // Called on the compiler's thread when a background write failed:
    // `notCreated` when the file could not be made at all (where a plain
    // create() would have answered null), else the error a plain write()
    // would have thrown.
    using WriteFailure = std::function<void(bool notCreated, const IOError& error)>;
    // Makes this file's next write a background write, when background
    // writes are on and the file came from create(). Once a background write
    // has failed, the files of other groups (the classes of later sources)
    // handed over after it are not written: the output stops there.
    void writeInBackground(WriteFailure failed, const void* group = nullptr);

    // The path of the file or directory.
    const std::string f;

private:
    std::string child(const std::string& name) const;

    // Set by create(): the temporary file that the next write fills and then
    // renames onto the path; open until that write or close().
    std::FILE* out_ = nullptr;
    std::string outTemp_;
    // Set by create() during background writes: the temporary file is made
    // only by the write.
    bool deferred_ = false;
    // The permissions of the file that create() found at the path, which the
    // new file keeps.
    std::optional<std::filesystem::perms> replacedPerms_;
    WriteFailure failed_;
    const void* group_ = nullptr;
};

}  // namespace compiler
