#include "compiler/storage/plain/PlainFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "compiler/storage/PathText.h"
#include "compiler/storage/plain/BackgroundWriter.h"
#include "compiler/storage/plain/TempReplace.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"
#include "platform/DirList.h"
#include "platform/ReadFile.h"

namespace compiler {

namespace fs = std::filesystem;

namespace {
IOError platformError(const std::string& path, int error) {
    return IOError(path + " (" + std::strerror(error) + ")");
}

bool isDir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool pathExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A write must not overtake a background write of the same file, and what
// is read back must be what was written.
void awaitBackground(const std::string& path) {
    if (BackgroundWriter* w = BackgroundWriter::active()) w->waitFor(path);
}

// The directories that createDir() made or found during background writes.
std::unordered_set<std::string>& knownDirs() {
    static std::unordered_set<std::string> dirs;
    return dirs;
}

// The files that create() opened and no write or close has finished yet.
std::unordered_set<PlainFile*>& openOutputs() {
    static std::unordered_set<PlainFile*> files;
    return files;
}
}  // namespace

void PlainFile::closeOpenOutputs() {
    std::unordered_set<PlainFile*> files;
    files.swap(openOutputs());
    for (PlainFile* file : files) file->close();
}

bool PlainFile::backgroundWrites() { return BackgroundWriter::active() != nullptr; }

void PlainFile::startBackgroundWrites() {
    knownDirs().clear();
    BackgroundWriter::start();
}

void PlainFile::finishBackgroundWrites(bool report) {
    knownDirs().clear();
    BackgroundWriter::finish(report);
}

void PlainFile::reportBackgroundFailures() {
    if (BackgroundWriter* w = BackgroundWriter::active()) w->reportFailures();
}

void PlainFile::writeInBackground(WriteFailure failed, const void* group) {
    if (!deferred_) return;
    failed_ = std::move(failed);
    group_ = group;
}

PlainFile::PlainFile(std::string path) : f(std::move(path)) {}

PlainFile::~PlainFile() { close(); }

bool PlainFile::equals(const Object* other) const {
    auto o = dynamic_cast<const PlainFile*>(other);
    return o && pathtext::absolute(f) == pathtext::absolute(o->f) && modDate() == o->modDate();
}

int32_t PlainFile::hashCode() const {
    return static_cast<int32_t>(static_cast<uint32_t>(pathtext::hash(pathtext::absolute(f))) +
                                static_cast<uint32_t>(static_cast<uint64_t>(modDate())));
}

int64_t PlainFile::modDate() const {
    awaitBackground(f);
    return Host::fileTimeStamp(f);
}

std::string PlainFile::getName() const { return pathtext::name(f); }

std::string PlainFile::getCanonicalPath() const { return pathtext::canonical(f); }

std::string PlainFile::getParent() const { return pathtext::parent(f); }

bool PlainFile::isDirectory() const { return !out_ && !deferred_ && isDir(f); }

bool PlainFile::exists() const {
    if (out_ || deferred_) return true;
    awaitBackground(f);
    return pathExists(f);
}

std::string PlainFile::child(const std::string& name) const { return pathtext::join(f, name); }

namespace {
// Opens the file for reading; its size comes from the open file, so nothing
// seeks, and the content is read straight into the caller's array.
void openInput(platform::ReadOnlyFile& in, const std::string& path) {
    if (int error = in.Open(path)) throw platformError(path, error);
    if (in.Size() > std::numeric_limits<int32_t>::max()) throw IOError(path + " (file too large)");
}

void readInto(platform::ReadOnlyFile& in, const std::string& path, int8_t* data, size_t len) {
    int error = 0;
    size_t got = len == 0 ? 0 : in.Read(data, len, error);
    if (error != 0) throw platformError(path, error);
    if (got < len) throw IOError("incomplete read");
}
}  // namespace

ByteArray PlainFile::read() {
    if (out_ || deferred_) throw IOError("read from output stream");
    awaitBackground(f);
    platform::ReadOnlyFile in;
    openInput(in, f);
    ByteArray bytes(static_cast<size_t>(in.Size()));
    readInto(in, f, bytes.data(), bytes.size());
    return bytes;
}

int32_t PlainFile::read(ByteArray& buffer) {
    if (out_ || deferred_) throw IOError("read from output stream");
    awaitBackground(f);
    platform::ReadOnlyFile in;
    openInput(in, f);
    size_t len = std::min(static_cast<size_t>(in.Size()), buffer.size());
    readInto(in, f, buffer.data(), len);
    return static_cast<int32_t>(in.Size());
}

void PlainFile::write(const ByteArray& bytes, int32_t offset, int32_t length) {
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw CompilerError("write outside the array");
    const int8_t* data = bytes.data() + offset;
    auto size = static_cast<size_t>(length);
    tempreplace::Outcome outcome;
    if (deferred_) {
        // Made by create() during background writes: no temporary file yet.
        deferred_ = false;
        WriteFailure failed = std::move(failed_);
        failed_ = nullptr;
        BackgroundWriter* w = BackgroundWriter::active();
        if (w != nullptr && failed) {
            std::string path = f;
            w->enqueue(f, data, size, group_,
                       [path, failed](bool notCreated, int error) { failed(notCreated, platformError(path, error)); });
            return;
        }
        awaitBackground(f);
        outcome = tempreplace::write(f, data, size);
    } else if (out_) {
        std::FILE* out = out_;
        out_ = nullptr;
        openOutputs().erase(this);
        std::string temp = std::move(outTemp_);
        outTemp_.clear();
        outcome = tempreplace::finish(out, f, temp, data, size, replacedPerms_);
    } else {
        awaitBackground(f);
        outcome = tempreplace::write(f, data, size);
    }
    if (outcome.error != 0) throw platformError(f, outcome.error);
}

std::optional<std::vector<std::string>> PlainFile::list() {
    if (out_) throw IOError("not a directory");
    if (!isDir(f)) return std::nullopt;
    std::vector<std::string> names;
    if (!platform::ListDirectory(f, names)) return std::nullopt;
    return names;
}

Storage* PlainFile::open(const std::string& name) {
    std::string path = child(name);
    awaitBackground(path);
    return pathExists(path) ? make<PlainFile>(path) : nullptr;
}

Storage* PlainFile::openDir(const std::string& name) { return make<PlainFile>(child(name)); }

Storage* PlainFile::create(const std::string& name) {
    std::string path = child(name);
    if (BackgroundWriter::active() != nullptr) {
        // Even the look at the path is left to the writer: a stat here
        // would wait on the directory while the writer renames in it.
        auto file = make<PlainFile>(path);
        file->deferred_ = true;
        return file;
    }
    tempreplace::Target t = tempreplace::inspect(path);
    if (t.directory || t.readOnly) return nullptr;
    auto file = make<PlainFile>(path);
    file->replacedPerms_ = t.perms;
    // The content goes to a temporary file beside the target; the target is
    // replaced only when the write has succeeded.
    std::string temp = tempreplace::tempName(path);
    std::FILE* out = tempreplace::openTemp(temp);
    if (!out) return nullptr;
    file->out_ = out;
    file->outTemp_ = temp;
    openOutputs().insert(file);
    return file;
}

Storage* PlainFile::createDir(const std::string& name) {
    std::string path = child(name);
    // During background writes (one compile) a package directory once made
    // or found is not looked at again for each of its classes.
    bool background = BackgroundWriter::active() != nullptr;
    if (background && knownDirs().count(path) != 0) return make<PlainFile>(path);
    if (!isDir(path)) {
        std::error_code ec;
        fs::create_directory(path, ec);
        if (background && isDir(path)) knownDirs().insert(path);
    } else if (background) {
        knownDirs().insert(path);
    }
    return make<PlainFile>(path);
}

void PlainFile::close() {
    // A file that background writes made and nothing wrote has nothing on disk.
    deferred_ = false;
    failed_ = nullptr;
    if (out_) {
        // Closed without a write: the target stays as it was.
        std::fclose(out_);
        out_ = nullptr;
        openOutputs().erase(this);
        std::error_code ec;
        fs::remove(outTemp_, ec);
        outTemp_.clear();
    }
}

}  // namespace compiler
