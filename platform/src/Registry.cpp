/*
 * Keeps a tree of keys with named string values in one text file. Each public call takes g_lock
 * and loads the whole store; a change is made in memory and then written back with save, so
 * nothing is cached between calls. Keys form a flat list in which a backslash in the path marks
 * the levels, and parents are entries of their own. Key and value names compare without regard to
 * ASCII case but keep the spelling they were first stored with.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::registry {

namespace {

// The store as read from its file: keys in creation order, each with its
// values in creation order. Lines: "K <path>" opens a key, "V <name>\t<value>"
// adds a value to it; backslash, tab and line ends in names and values are
// escaped.
struct Key {
    // The full path from the top, such as "A\B\C", not just the last part.
    std::string path;
    std::vector<std::pair<std::string, std::string>> values;
};

// Held from load to save, so that two threads cannot overwrite each other's changes. The helpers
// below do not take it themselves.
std::mutex g_lock;

// Changes ASCII letters only and keeps the length, so isUnder can compare prefixes by size.
std::string lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

bool sameKey(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

std::string escape(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '\\') r += "\\\\";
        else if (c == '\t') r += "\\t";
        else if (c == '\n') r += "\\n";
        else if (c == '\r') r += "\\r";
        else r += c;
    }
    return r;
}

std::string unescape(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            // Any other character after a backslash stands for itself, which also covers the
            // doubled backslash. A single backslash at the very end is kept.
            r += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Rules out empty path parts: "A\B" passes, while "\A", "A\" and "A\\B" do not.
bool validPath(const std::string& key) {
    if (key.empty() || key.front() == '\\' || key.back() == '\\') return false;
    return key.find("\\\\") == std::string::npos;
}

// A missing file reads as an empty store. Lines that fit neither form, and values before the first
// key, are skipped.
std::vector<Key> load() {
    std::vector<Key> keys;
    std::ifstream in(StorePath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[1] != ' ') continue;
        if (line[0] == 'K') {
            keys.push_back({line.substr(2), {}});
        } else if (line[0] == 'V' && !keys.empty()) {
            std::string rest = line.substr(2);
            // escape leaves no raw tab in a name, so the first one is the separator.
            size_t tab = rest.find('\t');
            if (tab == std::string::npos) continue;
            keys.back().values.emplace_back(unescape(rest.substr(0, tab)), unescape(rest.substr(tab + 1)));
        }
    }
    return keys;
}

// Creates missing parents first, from the top down; slash > 0 ends the recursion below the root.
bool ensureDir(const std::string& dir) {
    if (dir.empty()) return false;
    struct stat st{};
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ensureDir(dir.substr(0, slash))) return false;
    // EEXIST is success because another process may have created the directory since the stat.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes a temporary file beside the store and renames it over the store.
bool save(const std::vector<Key>& keys) {
    const std::string path = StorePath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || !ensureDir(path.substr(0, slash))) return false;
    std::ostringstream out;
    for (const Key& k : keys) {
        out << "K " << k.path << '\n';
        for (const auto& [n, v] : k.values) out << "V " << escape(n) << '\t' << escape(v) << '\n';
    }
    const std::string text = out.str();
    // The pid keeps two processes from writing the same temporary file. It lies in the store's own
    // directory because rename works only within one file system.
    const std::string tmp = path + ".tmp." + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // The data must be on disk before the rename, or a crash could leave the store's name on an
    // incomplete file.
    bool ok = done == text.size() && fsync(fd) == 0;
    // close comes first in the expression so that it runs even when ok is already false.
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

// The pointer is valid only until keys grows.
Key* find(std::vector<Key>& keys, const std::string& path) {
    for (Key& k : keys)
        if (sameKey(k.path, path)) return &k;
    return nullptr;
}

// Creates the key and every missing parent; answers the key.
Key& create(std::vector<Key>& keys, const std::string& path) {
    // For "A\B\C" the loop adds "A" and "A\B" where they are missing, and the key itself follows.
    // The returned reference lasts until the next insertion into keys.
    size_t pos = 0;
    while ((pos = path.find('\\', pos + 1)) != std::string::npos) {
        std::string parent = path.substr(0, pos);
        if (!find(keys, parent)) keys.push_back({parent, {}});
    }
    if (Key* k = find(keys, path)) return *k;
    keys.push_back({path, {}});
    return keys.back();
}

// The backslash test keeps "A\BC" from counting as a key under "A\B".
bool isUnder(const std::string& path, const std::string& key) {
    return path.size() > key.size() && path[key.size()] == '\\' && sameKey(path.substr(0, key.size()), key);
}

}  // namespace

// The first variable that holds an absolute path wins; relative ones are ignored, since they would
// make the store depend on the current directory.
std::string StorePath() {
    if (const char* f = std::getenv("TW_REGISTRY_FILE"); f && f[0] == '/') return f;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
        return std::string(x) + "/tarnwick/registry";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "/tmp") + "/.config/tarnwick/registry";
}

// An existing key is left as it is, and the call still succeeds.
long CreateKey(const std::string& key) {
    if (!validPath(key)) return REG_INVALID;
    std::lock_guard<std::mutex> g(g_lock);
    auto keys = load();
    create(keys, key);
    return save(keys) ? REG_OK : REG_ACCESS_DENIED;
}

long SetValue(const std::string& key, const std::string& name, const std::string& value) {
    if (!validPath(key)) return REG_INVALID;
    std::lock_guard<std::mutex> g(g_lock);
    auto keys = load();
    Key& k = create(keys, key);
    bool found = false;
    for (auto& [n, v] : k.values)
        if (sameKey(n, name)) { v = value; found = true; break; }
    // k points into keys, which must not grow between create and this line.
    if (!found) k.values.emplace_back(name, value);
    return save(keys) ? REG_OK : REG_ACCESS_DENIED;
}

// value is left untouched when the key or the name is not found.
long GetValue(const std::string& key, const std::string& name, std::string& value) {
    std::lock_guard<std::mutex> g(g_lock);
    auto keys = load();
    Key* k = find(keys, key);
    if (!k) return REG_NOT_FOUND;
    for (auto& [n, v] : k->values)
        if (sameKey(n, name)) { value = v; return REG_OK; }
    return REG_NOT_FOUND;
}

bool KeyExists(const std::string& key) {
    std::lock_guard<std::mutex> g(g_lock);
    auto keys = load();
    return find(keys, key) != nullptr;
}

// Lists direct children by their last part only: for "A", the key "A\B" gives "B", while "A\B\C"
// has a further backslash and is left out.
std::vector<std::string> SubKeys(const std::string& key) {
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<std::string> out;
    for (const Key& k : load())
        if (isUnder(k.path, key) && k.path.find('\\', key.size() + 1) == std::string::npos)
            out.push_back(k.path.substr(key.size() + 1));
    return out;
}

long DeleteTree(const std::string& key) {
    if (!validPath(key)) return REG_INVALID;
    std::lock_guard<std::mutex> g(g_lock);
    auto keys = load();
    if (!find(keys, key)) return REG_NOT_FOUND;
    // Keys that stay keep their order, and each takes its values along.
    std::vector<Key> kept;
    for (Key& k : keys)
        if (!sameKey(k.path, key) && !isUnder(k.path, key)) kept.push_back(std::move(k));
    return save(kept) ? REG_OK : REG_ACCESS_DENIED;
}

}  // namespace platform::registry
