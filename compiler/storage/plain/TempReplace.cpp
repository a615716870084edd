#include "compiler/storage/plain/TempReplace.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace compiler::tempreplace {

namespace fs = std::filesystem;

std::string tempName(const std::string& path) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    int n = std::snprintf(suffix, sizeof suffix, ".%016llx~", static_cast<unsigned long long>(random()));
    // A target whose own name is close to the longest one a directory holds
    // would get a temporary name too long to create: such a name gives up
    // the end of the target's name to the suffix instead.
    size_t base = path.find_last_of('/') + 1;
    size_t room = kMaxNameBytes - static_cast<size_t>(n);
    if (path.size() - base > room) return path.substr(0, base + room) + suffix;
    return path + suffix;
}

std::FILE* openTemp(const std::string& temp) {
    std::FILE* out = std::fopen(temp.c_str(), "wbx");
    // Set before any output, so the stream never asks the file for a block
    // size nor allocates a buffer.
    if (out != nullptr) std::setvbuf(out, nullptr, _IONBF, 0);
    return out;
}

Outcome finish(std::FILE* out, const std::string& target, const std::string& temp, const int8_t* bytes,
               size_t length, const std::optional<fs::perms>& perms) {
    Outcome r;
    bool ok = length == 0 || std::fwrite(bytes, 1, length, out) == length;
    if (!ok) r.error = errno;
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        r.error = errno;
    }
    std::error_code ec;
    if (ok) {
        // The new file keeps the permissions of the one it replaces.
        if (perms) fs::permissions(temp, *perms, ec);
        fs::rename(temp, target, ec);
        if (ec) {
            ok = false;
            r.error = ec.value();
        }
    }
    if (!ok) {
        fs::remove(temp, ec);
        if (r.error == 0) r.error = EIO;
    }
    return r;
}

Outcome replace(const std::string& target, const std::string& temp, const int8_t* bytes, size_t length,
                const std::optional<fs::perms>& perms) {
    std::FILE* out = openTemp(temp);
    std::string name = temp;
    // A name taken by a file left from an earlier run that ended before its
    // rename (or by a forked copy of this process, which draws the same
    // names): draw another.
    for (int retry = 0; out == nullptr && errno == EEXIST && retry < 8; retry++) {
        name = tempName(target);
        out = openTemp(name);
    }
    if (out == nullptr) return Outcome{errno != 0 ? errno : EIO, true};
    return finish(out, target, name, bytes, length, perms);
}

Target inspect(const std::string& path) {
    Target t;
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return t;
    auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    t.directory = fs::is_directory(st);
    t.readOnly = (st.permissions() & writable) == fs::perms::none;
    if (fs::is_regular_file(st)) t.perms = st.permissions();
    return t;
}

Outcome replaceChecked(const std::string& target, const std::string& temp, const int8_t* bytes, size_t length) {
    Target t = inspect(target);
    if (t.directory) return Outcome{EISDIR, true};
    if (t.readOnly) return Outcome{EACCES, true};
    return replace(target, temp, bytes, length, t.perms);
}

Outcome write(const std::string& target, const int8_t* bytes, size_t length) {
    std::FILE* out = openTemp(target);
    // Anything in the way (a file, a directory, a link) is judged and
    // replaced as before, and a name that cannot be made fails as before
    // (a name too long fails at the rename).
    if (out == nullptr) return replaceChecked(target, tempName(target), bytes, length);
    Outcome r;
    bool ok = length == 0 || std::fwrite(bytes, 1, length, out) == length;
    if (!ok) r.error = errno;
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        r.error = errno;
    }
    if (!ok) {
        // No half-written file stays where there was none.
        std::error_code ec;
        fs::remove(target, ec);
        if (r.error == 0) r.error = EIO;
    }
    return r;
}

}  // namespace compiler::tempreplace
