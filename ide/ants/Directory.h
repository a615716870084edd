// The class-path directory cache: one TDirectoryManager for the program,
// handing out IDirectory objects for folders on disk (TFileDirectory) and
// folders inside zip and jar archives (TZipDirectory, ZipDirectory.h).
//
// Paths are in the internal form. Linux file systems are case-sensitive, so
// cache keys keep their case and two names that differ only in case are two
// entries; a name asked in another case than any listed one is still found
// (the listing answers the stored case).
//
// Lock discipline: the manager's lock guards only its two tables and is never
// held while a directory is created, loaded or asked anything; a directory's
// lock may be held while the manager is asked (directory before manager, never
// the other way round), so the two cannot deadlock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ide/util/DirWatcher.h"
#include "ide/util/Directory.h"
#include "ide/util/Event.h"
#include "ide/util/Lock.h"

namespace ide::ants {

using platform::ComPtr;
class TDirectoryManager;
class TZipSystem;
class TZipFile;

// File or folder names of one listing: kept in the order met, found exactly
// first and else without regard to case.
class TNameTable {
public:
    // False when exactly this name is listed already.
    bool Add(const std::string& stored);
    // The stored name for the name, or null.
    const std::string* Find(std::string_view name) const;
    bool ContainsExact(std::string_view name) const;
    const std::vector<std::string>& Names() const { return names_; }
    void Clear();
    bool Empty() const { return names_.empty(); }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, size_t> exact_;
    std::unordered_multimap<std::string, size_t> folded_;
};

// The entry table of one archive: every file entry (inner path with
// backslashes) and every folder (with a trailing backslash), intermediate
// folders included.
using TArchiveEntries = TNameTable;

class TBaseDirectory : public platform::ComObject<IDirectory, IDirChangeEvent> {
public:
    TBaseDirectory(TDirectoryManager& manager, std::string path);
    ~TBaseDirectory() override;

    std::string GetPath() override { return path_; }
    void GetFileNames(StringList& names) override;
    void GetFileNamesWithExtensions(const StringList& extensions, StringList& names, bool strip) override;
    void GetFileNamesWithExtension(const std::string& extension, StringList& names) override;
    void GetSubdirectoryNames(StringList& names) override;
    bool HasSubdirectory(const std::string& name) override;
    bool SubdirectoryExists(const std::string&) override { return false; }
    bool IsFileInDir(const std::string& name) override;
    bool HasFileWithExtension(const std::string& extension) override;
    int32_t GetFileDate(const std::string&) override { return -1; }
    void* GetObject() override { return this; }
    ComPtr<IDirectory> GetSubdirectory(const std::string&) override { return nullptr; }
    IStream* OpenFile(const std::string& name, bool forReading) override;
    void Refresh(bool lazy) override;
    void AddChangeListener(ChangeHandler, void*) override {}
    void RemoveChangeListener(ChangeHandler, void*) override {}

    // The watcher's report (main thread): forget the listing, tell the listeners.
    void DirectoryChanged(const std::string& path) override;

    bool Loaded() const { return loaded_; }

protected:
    // Fills the tables; called under the lock, only when not loaded.
    virtual void Load() = 0;
    // Opens a listed file by its stored name.
    virtual IStream* DoOpenFile(const std::string&, bool) { return nullptr; }
    virtual void NotifyChanged() {}
    // Under the lock: loads when not loaded.
    void EnsureLoaded();

    TDirectoryManager& manager_;
    Lock lock_;
    TNameTable files_;
    TNameTable dirs_;
    std::string path_;
    bool loaded_ = false;
};

class TFileDirectory : public TBaseDirectory {
public:
    // `path` names an existing folder; it is held with a trailing backslash.
    TFileDirectory(TDirectoryManager& manager, const std::string& path);
    ~TFileDirectory() override;

    bool SubdirectoryExists(const std::string& name) override;
    int32_t GetFileDate(const std::string& name) override;
    ComPtr<IDirectory> GetSubdirectory(const std::string& name) override;
    void AddChangeListener(ChangeHandler code, void* object) override;
    void RemoveChangeListener(ChangeHandler code, void* object) override;

protected:
    void Load() override;
    IStream* DoOpenFile(const std::string& stored, bool forReading) override;
    void NotifyChanged() override;

private:
    Event onChange_;
};

// A list of directories (the package tree keeps one per package).
class TDirectoryList {
public:
    int Add(const ComPtr<IDirectory>& d);
    void Insert(int index, const ComPtr<IDirectory>& d);
    void Delete(int index);
    int IndexOf(IDirectory* d) const;
    void Clear();
    // By path, without regard to case (locale rules).
    void Sort();
    int GetCount() const;
    ComPtr<IDirectory> Get(int index) const;
    void Put(int index, const ComPtr<IDirectory>& d);

private:
    void Check(int index) const;
    mutable Lock lock_;
    std::vector<ComPtr<IDirectory>> items_;
};

class TDirectoryManager : public IDirectoryCache {
public:
    // Becomes the program's directory cache (DirectoryCache()).
    TDirectoryManager();
    ~TDirectoryManager() override;
    TDirectoryManager(const TDirectoryManager&) = delete;
    TDirectoryManager& operator=(const TDirectoryManager&) = delete;

    static TDirectoryManager* Instance();

    // Starts the directory watcher and opens the archive service.
    void ConnectZipSystem();
    void CloseArchives();
    void Disconnect();
    TZipSystem* ZipSystem() const { return zipSystem_.get(); }

    static bool IsBracketPath(std::string_view path);
    // A bracket path, or an existing file whose extension is ".zip" or ".jar".
    static bool IsArchivePath(std::string_view path);

    ComPtr<IDirectory> GetDirectory(const std::string& path, const std::string& name = {}) override;
    ComPtr<IDirectory> GetFileDirectory(const std::string& path, const std::string& name = {});
    // Caches the directory under the key unless one is there; answers the cached one.
    ComPtr<IDirectory> AddDirectory(const std::string& key, ComPtr<IDirectory> directory);

    ComPtr<IDirectory> GetArchiveDirectory(const std::string& archive, const std::string& inner = {});
    std::shared_ptr<const TArchiveEntries> GetArchiveEntries(const std::string& archive);
    void SetArchiveEntries(const std::string& archive, std::shared_ptr<const TArchiveEntries> entries);
    // "[" archive "]\" inner path (one leading backslash removed, a trailing one added).
    static std::string ArchiveKey(const std::string& archive, const std::string& inner);

    size_t CachedCount();

private:
    ComPtr<IDirectory> Lookup(const std::string& key);

    std::unique_ptr<TZipSystem> zipSystem_;
    std::unordered_map<std::string, ComPtr<IDirectory>> dirCache_;
    std::unordered_map<std::string, std::shared_ptr<const TArchiveEntries>> archives_;
    Lock lock_;
    IDirectoryCache* previous_ = nullptr;
    bool watcherStarted_ = false;
};

// The directory key of a folder path: normalised, one trailing backslash.
std::string DirectoryKey(std::string_view path);

}  // namespace ide::ants
