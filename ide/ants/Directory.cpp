/*
 * Presents folders on disk and folders inside zip or jar archives as shared directory objects,
 * cached by a normalized key. A request enters at GetDirectory, is sent to the file or the archive
 * branch by the form of its path, and makes an object only when the cache has none. A directory
 * reads its listing at the first query and drops it when the watcher reports a change, then tells
 * its listeners. A directory's lock may be held while the manager's is taken, so code holding the
 * manager's lock must not wait for a directory.
 */
#include "ide/ants/Directory.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "ide/ants/Url.h"
#include "ide/ants/ZipDirectory.h"
#include "ide/util/DebugTrace.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"
#include "platform/FileTime.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {
// The manager constructed last; atomic, so Instance can read it from another thread without a
// lock.
std::atomic<TDirectoryManager*> gManager{nullptr};

std::string Lower(std::string_view s) { return AnsiLowerCase(s); }

// The extension of a file name with its dot, "" when none.
std::string NameExt(const std::string& name) {
    // "a.tar.gz" gives ".gz", and ".profile" counts as all extension.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}
}  // namespace

// ---- TNameTable ----

bool TNameTable::Add(const std::string& stored) {
    // Only an exact repeat is refused: "Foo.java" and "foo.java" are both listed and share one
    // folded key. The maps hold indexes into names_, so they stay right while it grows.
    if (exact_.count(stored)) return false;
    size_t i = names_.size();
    names_.push_back(stored);
    exact_.emplace(stored, i);
    folded_.emplace(Lower(stored), i);
    return true;
}

// The exact spelling wins; otherwise case is ignored, so with "Foo" and "FOO" listed in that
// order, "foo" finds "Foo". The pointer leads into the table and must not be used after the table
// changes.
const std::string* TNameTable::Find(std::string_view name) const {
    auto e = exact_.find(std::string(name));
    if (e != exact_.end()) return &names_[e->second];
    auto range = folded_.equal_range(Lower(name));
    const std::string* best = nullptr;
    size_t bestIndex = SIZE_MAX;
    // Several names of another case: the first listed one, so the answer does
    // not depend on the hash order.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second < bestIndex) {
            bestIndex = it->second;
            best = &names_[it->second];
        }
    return best;
}

bool TNameTable::ContainsExact(std::string_view name) const { return exact_.count(std::string(name)) != 0; }

void TNameTable::Clear() {
    names_.clear();
    exact_.clear();
    folded_.clear();
}

// The closing backslash makes a folder written with and without it share one cache key. An empty
// result means no usable path, which callers test for.
std::string DirectoryKey(std::string_view path) {
    std::string p = NormalizePathEntry(path);
    if (p.empty()) return p;
    if (p.back() != '\\') p += '\\';
    return p;
}

// ---- TBaseDirectory ----

TBaseDirectory::TBaseDirectory(TDirectoryManager& manager, std::string path)
    : manager_(manager), path_(std::move(path)) {}

TBaseDirectory::~TBaseDirectory() = default;

// The caller holds lock_. Load itself has to set loaded_; a Load that leaves it false is repeated
// at the next query. Clearing first keeps names that are gone from surviving a reload.
void TBaseDirectory::EnsureLoaded() {
    if (loaded_) return;
    files_.Clear();
    dirs_.Clear();
    Load();
}

// Names are appended; what the list already holds stays.
void TBaseDirectory::GetFileNames(StringList& names) {
    LockGuard g(lock_);
    EnsureLoaded();
    for (const auto& n : files_.Names()) names.Add(n);
}

void TBaseDirectory::GetFileNamesWithExtensions(const StringList& extensions, StringList& names, bool strip) {
    if (extensions.Count() == 0) return;
    LockGuard g(lock_);
    EnsureLoaded();
    for (const auto& n : files_.Names()) {
        // Files without a dot never match. The extensions are looked up with their dot, and
        // stripping turns "Foo.java" into "Foo".
        std::string ext = NameExt(n);
        if (ext.empty() || extensions.IndexOf(ext) < 0) continue;
        names.Add(strip ? n.substr(0, n.size() - ext.size()) : n);
    }
}

void TBaseDirectory::GetFileNamesWithExtension(const std::string& extension, StringList& names) {
    // "java" and ".java" ask for the same thing, while an empty extension matches the files
    // without a dot.
    std::string want = extension.empty() || extension[0] == '.' ? extension : "." + extension;
    LockGuard g(lock_);
    EnsureLoaded();
    for (const auto& n : files_.Names())
        if (AnsiSameText(NameExt(n), want)) names.Add(n);
}

void TBaseDirectory::GetSubdirectoryNames(StringList& names) {
    LockGuard g(lock_);
    EnsureLoaded();
    for (const auto& n : dirs_.Names()) names.Add(n);
}

bool TBaseDirectory::HasSubdirectory(const std::string& name) {
    std::string n = name;
    // Stored folder names have no closing backslash, so one is taken off before the lookup, which
    // ignores case.
    if (!n.empty() && n.back() == '\\') n.pop_back();
    LockGuard g(lock_);
    EnsureLoaded();
    return dirs_.Find(n) != nullptr;
}

// Stricter than HasSubdirectory: a name found only in another case is traced and answered with
// false.
bool TBaseDirectory::IsFileInDir(const std::string& name) {
    LockGuard g(lock_);
    EnsureLoaded();
    const std::string* stored = files_.Find(name);
    if (!stored) return false;
    if (*stored == name) return true;
    DebugTrace("TBaseDirectory.IsFileInDir", {"FFileList.Get(" + *stored + ") <> " + name});
    return false;
}

bool TBaseDirectory::HasFileWithExtension(const std::string& extension) {
    std::string want = extension.empty() || extension[0] == '.' ? extension : "." + extension;
    LockGuard g(lock_);
    EnsureLoaded();
    for (const auto& n : files_.Names())
        if (AnsiSameText(NameExt(n), want)) return true;
    return false;
}

// The lookup ignores case and passes on the stored spelling, which a case-sensitive disk needs.
// Opening for writing is bound to the listing too: a name not in it gives null, so a file made
// since the load is not found until the listing is refreshed.
IStream* TBaseDirectory::OpenFile(const std::string& name, bool forReading) {
    LockGuard g(lock_);
    EnsureLoaded();
    const std::string* stored = files_.Find(name);
    if (!stored) return nullptr;
    return DoOpenFile(*stored, forReading);
}

// A lazy refresh only marks the listing as stale, and the next query pays for the reading.
void TBaseDirectory::Refresh(bool lazy) {
    LockGuard g(lock_);
    loaded_ = false;
    if (!lazy) EnsureLoaded();
}

// Listeners are called after lock_ is released, so one that waits for another thread reading this
// directory does not deadlock.
void TBaseDirectory::DirectoryChanged(const std::string&) {
    {
        LockGuard g(lock_);
        loaded_ = false;
        files_.Clear();
        dirs_.Clear();
    }
    NotifyChanged();
}

// ---- TFileDirectory ----

TFileDirectory::TFileDirectory(TDirectoryManager& manager, const std::string& path)
    : TBaseDirectory(manager, DirectoryKey(path)) {}

TFileDirectory::~TFileDirectory() {
    // The watcher was given a raw pointer to this object, so the watch has to end before the
    // object does. There is a watch only while there are listeners.
    if (onChange_.Count() > 0) UnwatchDirectory(path_);
}

void TFileDirectory::Load() {
    std::error_code ec;
    // A folder that is missing or cannot be read gives an empty listing that still counts as
    // loaded, until a refresh or a change notice.
    fs::directory_iterator it(ToNativePath(path_), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // A separate error code, so that one entry that cannot be examined is skipped without
        // ending the loop, which stops on ec.
        std::error_code ec2;
        // Folders whose names begin with a dot are hidden; sockets, devices
        // and pipes are not files of a class path.
        if (it->is_directory(ec2)) {
            if (name[0] != '.') dirs_.Add(name);
        } else if (it->is_regular_file(ec2)) {
            files_.Add(name);
        }
    }
    loaded_ = true;
}

IStream* TFileDirectory::DoOpenFile(const std::string& stored, bool forReading) {
    std::string full = path_ + stored;
    // The whole file is read into memory, so no handle stays open afterwards. Opening a class file
    // for writing is refused with null.
    if (Lower(NameExt(stored)) == ".class") {
        // Class files are handed out as their bytes.
        if (!forReading) return nullptr;
        std::ifstream in(ToNativePath(full), std::ios::binary);
        if (!in) return nullptr;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto* m = new MemoryStream();
        m->Write(bytes.data(), static_cast<long>(bytes.size()));
        // Writing leaves the position at the end; readers expect to start at the first byte.
        m->Seek(0, SeekOrigin::Begin);
        return m;
    }
    // An open failure becomes null, the same answer as for a name that is not listed.
    try {
        return new FileStream(full, forReading ? platform::file_mode::kOpenRead : platform::file_mode::kCreate);
    } catch (const EFOpenError&) {
        return nullptr;
    }
}

// Asks the disk, not the listing, so it can differ from HasSubdirectory until the next load.
bool TFileDirectory::SubdirectoryExists(const std::string& name) { return DirectoryExists(path_ + name); }

int32_t TFileDirectory::GetFileDate(const std::string& name) {
    return platform::FileAgeDos(ToNativePath(path_ + name));
}

// Goes through the manager's cache, so asking twice gives the same object.
ComPtr<IDirectory> TFileDirectory::GetSubdirectory(const std::string& name) {
    return manager_.GetFileDirectory(path_ + name);
}

// A listener is the pair of code and object, held once however often it is added. The first one
// starts the watch.
void TFileDirectory::AddChangeListener(ChangeHandler code, void* object) {
    if (onChange_.IndexOf(code, object) >= 0) return;
    onChange_.Add(code, object);
    if (onChange_.Count() == 1) WatchDirectory(path_, this);
}

void TFileDirectory::RemoveChangeListener(ChangeHandler code, void* object) {
    // An unknown pair must leave early: with no listeners, going on would end a watch that was
    // never started.
    if (onChange_.IndexOf(code, object) < 0) return;
    onChange_.Remove(code, object);
    if (onChange_.Count() == 0) UnwatchDirectory(path_);
}

void TFileDirectory::NotifyChanged() { onChange_.Fire(static_cast<IDirectory*>(this)); }

// ---- TDirectoryList ----

void TDirectoryList::Check(int index) const {
    // Valid indexes run from 0 to the count less one. The caller holds lock_, so the answer still
    // holds when the item is used.
    if (index < 0 || index >= static_cast<int>(items_.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TDirectoryList::Add(const ComPtr<IDirectory>& d) {
    LockGuard g(lock_);
    items_.push_back(d);
    return static_cast<int>(items_.size()) - 1;
}

void TDirectoryList::Insert(int index, const ComPtr<IDirectory>& d) {
    LockGuard g(lock_);
    // Unlike Check, this allows an index equal to the count, which appends.
    if (index < 0 || index > static_cast<int>(items_.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, d);
}

void TDirectoryList::Delete(int index) {
    LockGuard g(lock_);
    Check(index);
    items_.erase(items_.begin() + index);
}

// Compares object identity, not paths.
int TDirectoryList::IndexOf(IDirectory* d) const {
    LockGuard g(lock_);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Get() == d) return static_cast<int>(i);
    return -1;
}

void TDirectoryList::Clear() {
    LockGuard g(lock_);
    items_.clear();
}

// Orders by path without regard to case; indexes taken before the call may then name other items.
void TDirectoryList::Sort() {
    LockGuard g(lock_);
    std::stable_sort(items_.begin(), items_.end(), [](const ComPtr<IDirectory>& a, const ComPtr<IDirectory>& b) {
        return AnsiCompareText(a->GetPath(), b->GetPath()) < 0;
    });
}

// True only at the moment of the call: if another thread shrinks the list, a following Get can
// throw.
int TDirectoryList::GetCount() const {
    LockGuard g(lock_);
    return static_cast<int>(items_.size());
}

// Returns a counted pointer, so the directory stays alive even if another thread deletes the item.
ComPtr<IDirectory> TDirectoryList::Get(int index) const {
    LockGuard g(lock_);
    Check(index);
    return items_[static_cast<size_t>(index)];
}

void TDirectoryList::Put(int index, const ComPtr<IDirectory>& d) {
    LockGuard g(lock_);
    Check(index);
    items_[static_cast<size_t>(index)] = d;
}

// ---- TDirectoryManager ----

TDirectoryManager::TDirectoryManager() : zipSystem_(std::make_unique<TZipSystem>()) {
    // The cache installed before is remembered and put back by the destructor, so managers can
    // nest if they end in reverse order.
    previous_ = DirectoryCache();
    SetDirectoryCache(this);
    gManager.store(this);
}

TDirectoryManager::~TDirectoryManager() {
    Disconnect();
    // Both globals are reset only if they still point here; a manager made later keeps its place.
    if (DirectoryCache() == this) SetDirectoryCache(previous_);
    TDirectoryManager* self = this;
    gManager.compare_exchange_strong(self, nullptr);
    // Directories may unwatch themselves as they go; the watcher is stopped.
    // They are released outside the manager's lock: a directory's end waits
    // for its own lock, which a reader holds while it asks the manager for
    // archive entries (the other order would be a deadlock).
    decltype(dirCache_) dirs;
    decltype(archives_) archives;
    {
        LockGuard g(lock_);
        dirs.swap(dirCache_);
        archives.swap(archives_);
    }
    dirs.clear();
    archives.clear();
}

TDirectoryManager* TDirectoryManager::Instance() { return gManager.load(); }

// Can be called repeatedly, and again after Disconnect, which clears the flag so that the watcher
// starts anew.
void TDirectoryManager::ConnectZipSystem() {
    if (!watcherStarted_) {
        StartDirWatcher();
        watcherStarted_ = true;
    }
    if (!zipSystem_) zipSystem_ = std::make_unique<TZipSystem>();
}

void TDirectoryManager::CloseArchives() {
    if (zipSystem_) zipSystem_->CloseAll();
}

// Stops the watcher and closes the archives but keeps the cached directories and zipSystem_. A
// second call does not stop the watcher again.
void TDirectoryManager::Disconnect() {
    CloseArchives();
    if (watcherStarted_) {
        StopDirWatcher();
        watcherStarted_ = false;
    }
}

bool TDirectoryManager::IsBracketPath(std::string_view path) { return !path.empty() && path[0] == '['; }

// A bracket path counts by its form alone; any other needs the extension and an existing file, so
// the disk is asked only for .zip and .jar names.
bool TDirectoryManager::IsArchivePath(std::string_view path) {
    if (IsBracketPath(path)) return true;
    std::string ext = Lower(ExtractFileExt(path));
    return (ext == ".zip" || ext == ".jar") && FileExists(path);
}

ComPtr<IDirectory> TDirectoryManager::Lookup(const std::string& key) {
    LockGuard g(lock_);
    auto it = dirCache_.find(key);
    return it == dirCache_.end() ? nullptr : it->second;
}

// emplace does not replace an entry, so callers must go on with the returned directory, not with
// the one they passed in.
ComPtr<IDirectory> TDirectoryManager::AddDirectory(const std::string& key, ComPtr<IDirectory> directory) {
    LockGuard g(lock_);
    auto [it, inserted] = dirCache_.emplace(key, std::move(directory));
    return it->second;
}

size_t TDirectoryManager::CachedCount() {
    LockGuard g(lock_);
    return dirCache_.size();
}

namespace {
// Joins an inner archive path and a name with one backslash.
std::string JoinInner(std::string inner, const std::string& name) {
    if (name.empty()) return inner;
    if (!inner.empty() && inner.back() != '\\') inner += '\\';
    return inner + name;
}
}  // namespace

ComPtr<IDirectory> TDirectoryManager::GetDirectory(const std::string& path, const std::string& name) {
    if (path.empty()) return nullptr;
    if (IsBracketPath(path)) {
        size_t close = path.find(']');
        if (close == std::string::npos) return nullptr;
        std::string archive = path.substr(1, close - 1);
        std::string inner = close + 2 <= path.size() ? path.substr(close + 2) : std::string();
        return GetArchiveDirectory(archive, JoinInner(inner, name));
    }
    std::string p = NormalizePathEntry(path);
    if (IsArchivePath(p)) return GetArchiveDirectory(p, name);
    return GetFileDirectory(p, name);
}

ComPtr<IDirectory> TDirectoryManager::GetFileDirectory(const std::string& path, const std::string& name) {
    std::string key = DirectoryKey(name.empty() ? path : AddTrailingBackslash(path) + name);
    if (key.empty()) return nullptr;
    if (auto hit = Lookup(key)) return hit;
    // A missing folder is not cached, so it is found once it has been created.
    if (!DirectoryExists(key)) return nullptr;
    // Made outside the manager's lock; a directory another thread cached
    // meanwhile wins.
    return AddDirectory(key, platform::MakeComObject<TFileDirectory>(*this, key));
}

std::string TDirectoryManager::ArchiveKey(const std::string& archive, const std::string& inner) {
    std::string in = inner;
    while (!in.empty() && in[0] == '\\') in.erase(0, 1);
    if (!in.empty() && in.back() != '\\') in += '\\';
    return "[" + NormalizePathEntry(archive) + "]\\" + in;
}

// An inner folder needs its archive's root first and shares the root's open zip file. The call for
// the root has an empty inner path, so the recursion ends after one step. No lock is held while
// the archive is opened.
ComPtr<IDirectory> TDirectoryManager::GetArchiveDirectory(const std::string& archive, const std::string& inner) {
    std::string path = NormalizePathEntry(archive);
    if (path.empty()) return nullptr;
    std::string key = ArchiveKey(path, inner);
    if (auto hit = Lookup(key)) return hit;
    if (!FileExists(path)) return nullptr;
    std::string in = inner;
    while (!in.empty() && in[0] == '\\') in.erase(0, 1);
    if (!in.empty()) {
        ComPtr<IDirectory> root = GetArchiveDirectory(path, {});
        if (!root) return nullptr;
        // The cast is unchecked: it relies on a root's bracket key holding nothing but a
        // TZipDirectory.
        auto* r = static_cast<TZipDirectory*>(static_cast<TBaseDirectory*>(root->GetObject()));
        if (!r->SubdirectoryExists(in)) return nullptr;
        // The folder takes the case stored in the archive.
        auto table = GetArchiveEntries(path);
        // The table is asked for the folder name with its closing backslash.
        if (in.back() != '\\') in += '\\';
        const std::string* stored = table ? table->Find(in) : nullptr;
        if (!stored) return nullptr;
        return AddDirectory(key, platform::MakeComObject<TZipDirectory>(*this, path, *stored, r->ZipFile()));
    }
    if (!zipSystem_) return nullptr;
    auto zip = zipSystem_->GetZipFile(path);
    if (!zip) return nullptr;
    return AddDirectory(key, platform::MakeComObject<TZipDirectory>(*this, path, std::string(), zip));
}

std::shared_ptr<const TArchiveEntries> TDirectoryManager::GetArchiveEntries(const std::string& archive) {
    std::string path = NormalizePathEntry(archive);
    {
        // The lock is released before the root is loaded, because that load stores its table
        // through SetArchiveEntries, which takes the same lock.
        LockGuard g(lock_);
        auto it = archives_.find(path);
        if (it != archives_.end()) return it->second;
    }
    ComPtr<IDirectory> root = GetArchiveDirectory(path, {});
    if (!root) return nullptr;
    root->Refresh(false);  // loads it when it is not loaded; a root's load stores the table
    LockGuard g(lock_);
    auto it = archives_.find(path);
    return it == archives_.end() ? nullptr : it->second;
}

// Replaces an earlier table; a reader that already has the old one keeps it alive through its
// shared pointer. The key is normalized as in GetArchiveEntries, or the lookup there would miss.
void TDirectoryManager::SetArchiveEntries(const std::string& archive, std::shared_ptr<const TArchiveEntries> entries) {
    LockGuard g(lock_);
    archives_[NormalizePathEntry(archive)] = std::move(entries);
}

}  // namespace ide::ants
