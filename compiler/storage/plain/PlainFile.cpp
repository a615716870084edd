#include "compiler/storage/plain/PlainFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>
#include <unordered_set>

#include "compiler/storage/PathText.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"
#include "platform/DirList.h"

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

// An existing file that nobody may write: replacing it would defeat its protection.
bool isReadOnly(const std::string& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return false;
    auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (st.permissions() & writable) == fs::perms::none;
}

std::string tempName(const std::string& path) {
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx~", static_cast<unsigned long long>(random()));
    return path + suffix;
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

int64_t PlainFile::modDate() const { return Host::fileTimeStamp(f); }

std::string PlainFile::getName() const { return pathtext::name(f); }

std::string PlainFile::getCanonicalPath() const { return pathtext::canonical(f); }

std::string PlainFile::getParent() const { return pathtext::parent(f); }

bool PlainFile::isDirectory() const { return !in_ && !out_ && isDir(f); }

bool PlainFile::exists() const { return in_ || out_ || pathExists(f); }

std::string PlainFile::child(const std::string& name) const { return pathtext::join(f, name); }

namespace {
// Opens the file for reading and answers its size.
std::FILE* openInput(const std::string& path, int64_t& size) {
    if (isDir(path)) throw platformError(path, EISDIR);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) throw platformError(path, errno);
    if (std::fseek(in, 0, SEEK_END) != 0 || (size = std::ftell(in)) < 0 || std::fseek(in, 0, SEEK_SET) != 0) {
        int error = errno;
        std::fclose(in);
        throw platformError(path, error);
    }
    if (size > std::numeric_limits<int32_t>::max()) {
        std::fclose(in);
        throw IOError(path + " (file too large)");
    }
    return in;
}
}  // namespace

ByteArray PlainFile::read() {
    if (out_) throw IOError("read from output stream");
    int64_t size = 0;
    in_ = openInput(f, size);
    ByteArray bytes(static_cast<size_t>(size));
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), in_);
    close();
    if (got < bytes.size()) throw IOError("incomplete read");
    return bytes;
}

int32_t PlainFile::read(ByteArray& buffer) {
    if (out_) throw IOError("read from output stream");
    int64_t size = 0;
    in_ = openInput(f, size);
    size_t len = std::min(static_cast<size_t>(size), buffer.size());
    size_t got = len == 0 ? 0 : std::fread(buffer.data(), 1, len, in_);
    close();
    if (got < len) throw IOError("incomplete read");
    return static_cast<int32_t>(size);
}

void PlainFile::write(const ByteArray& bytes, int32_t offset, int32_t length) {
    if (in_) throw IOError("write to input stream");
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw CompilerError("write outside the array");
    if (!out_) {
        if (isReadOnly(f) || isDir(f)) throw platformError(f, isDir(f) ? EISDIR : EACCES);
        outTemp_ = tempName(f);
        out_ = std::fopen(outTemp_.c_str(), "wbx");
        if (!out_) throw platformError(f, errno);
    }
    std::FILE* out = out_;
    out_ = nullptr;
    openOutputs().erase(this);
    bool ok = length == 0 || std::fwrite(bytes.data() + offset, 1, static_cast<size_t>(length), out) ==
                                 static_cast<size_t>(length);
    int error = errno;
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    std::error_code ec;
    if (ok) {
        // The new file keeps the permissions of the one it replaces.
        auto st = fs::status(f, ec);
        if (!ec && fs::is_regular_file(st)) fs::permissions(outTemp_, st.permissions(), ec);
        fs::rename(outTemp_, f, ec);
        if (ec) {
            ok = false;
            error = ec.value();
        }
    }
    if (!ok) {
        fs::remove(outTemp_, ec);
        outTemp_.clear();
        throw platformError(f, error);
    }
    outTemp_.clear();
}

std::optional<std::vector<std::string>> PlainFile::list() {
    if (in_ || out_) throw IOError("not a directory");
    if (!isDir(f)) return std::nullopt;
    std::vector<std::string> names;
    if (!platform::ListDirectory(f, names)) return std::nullopt;
    return names;
}

Storage* PlainFile::open(const std::string& name) {
    std::string path = child(name);
    return pathExists(path) ? make<PlainFile>(path) : nullptr;
}

Storage* PlainFile::openDir(const std::string& name) { return make<PlainFile>(child(name)); }

Storage* PlainFile::create(const std::string& name) {
    std::string path = child(name);
    if (isDir(path) || isReadOnly(path)) return nullptr;
    // The content goes to a temporary file beside the target; the target is
    // replaced only when the write has succeeded.
    std::string temp = tempName(path);
    std::FILE* out = std::fopen(temp.c_str(), "wbx");
    if (!out) return nullptr;
    auto file = make<PlainFile>(path);
    file->out_ = out;
    file->outTemp_ = temp;
    openOutputs().insert(file);
    return file;
}

Storage* PlainFile::createDir(const std::string& name) {
    std::string path = child(name);
    if (!isDir(path)) {
        std::error_code ec;
        fs::create_directory(path, ec);
    }
    return make<PlainFile>(path);
}

void PlainFile::close() {
    // A failed fclose still releases the stream, so it is never used again.
    if (in_) {
        std::fclose(in_);
        in_ = nullptr;
    }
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
