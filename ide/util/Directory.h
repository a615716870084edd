// A folder of a class path, source path or output path as every user of the
// class-path directory cache sees it: a folder on disk or a folder inside a
// zip or jar archive. Listings are cached; names are looked up without regard
// to case and answered in the case stored on disk or in the archive. Paths are
// in the internal form; a folder's path ends with a backslash, an archive
// folder's is "[" archive "]\" inner path.
#pragma once

#include <cstdint>
#include <string>

#include "ide/util/Stream.h"
#include "platform/Com.h"

namespace ide {

class StringList;

struct IDirectory : platform::IInterface {
    static constexpr platform::Guid IID = platform::MakeGuid("{E020EE00-6CD6-11D0-83FE-444553540000}");
    // A change listener: called with the directory object as the sender.
    using ChangeHandler = void (*)(void* object, void* sender);

    virtual std::string GetPath() = 0;
    virtual void GetFileNames(StringList& names) = 0;
    // Files whose extension (with its dot) the extension list finds; with
    // `strip` the names lose their extension.
    virtual void GetFileNamesWithExtensions(const StringList& extensions, StringList& names, bool strip) = 0;
    virtual void GetFileNamesWithExtension(const std::string& extension, StringList& names) = 0;
    virtual void GetSubdirectoryNames(StringList& names) = 0;
    virtual bool HasSubdirectory(const std::string& name) = 0;
    // Exists now (on disk, or in the archive's entry table).
    virtual bool SubdirectoryExists(const std::string& name) = 0;
    // A listed file with exactly this case.
    virtual bool IsFileInDir(const std::string& name) = 0;
    virtual bool HasFileWithExtension(const std::string& extension) = 0;
    // DOS date-time, -1 when it cannot be had.
    virtual int32_t GetFileDate(const std::string& name) = 0;
    // The implementing object (lets the manager reach an archive folder's archive).
    virtual void* GetObject() = 0;
    virtual platform::ComPtr<IDirectory> GetSubdirectory(const std::string& name) = 0;
    // A new stream (the caller owns the reference), or null.
    virtual IStream* OpenFile(const std::string& name, bool forReading) = 0;
    virtual void Refresh(bool lazy) = 0;
    virtual void AddChangeListener(ChangeHandler code, void* object) = 0;
    virtual void RemoveChangeListener(ChangeHandler code, void* object) = 0;
};

// The directory cache: the folder or archive folder of a path (optionally
// joined with a sub-directory name), or null when there is none.
class IDirectoryCache {
public:
    virtual ~IDirectoryCache() = default;
    virtual platform::ComPtr<IDirectory> GetDirectory(const std::string& path, const std::string& name = {}) = 0;
};

// The program's directory cache (null until the directory manager exists).
IDirectoryCache* DirectoryCache();
void SetDirectoryCache(IDirectoryCache* cache);

}  // namespace ide
