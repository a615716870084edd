/*
 * Serves the folders of an archive from one shared open file. TZipSystem hands out the TZipFile
 * for a path, and the root TZipDirectory walks its entry names once, collecting its own files and
 * subfolders and publishing a table of entries and folders through the manager. Inner folders list
 * themselves from that table, so they come out empty while it is absent. Names carry backslashes
 * in the table and turn back to slashes just before an entry is looked up in the archive.
 */
#include "ide/ants/ZipDirectory.h"

#include <algorithm>

#include "compiler/interfaces/Storage.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/storage/zip/ZippedFile.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

// ---- TZipFile ----

TZipFile::TZipFile(std::unique_ptr<compiler::ZipDir> zip) : zip_(std::move(zip)) {}
TZipFile::~TZipFile() = default;

std::vector<std::string> TZipFile::ListEntries() {
    std::lock_guard g(lock_);
    return zip_ ? zip_->filenames : std::vector<std::string>();
}

int32_t TZipFile::GetEntry(const std::string& name) {
    std::lock_guard g(lock_);
    return zip_ ? zip_->index(name) : -1;
}

bool TZipFile::Read(int32_t entry, std::string& bytes) {
    std::lock_guard g(lock_);
    // The range check comes before filenames is indexed, so the -1 that GetEntry returns for an
    // unknown name simply gives false here.
    if (!zip_ || !zip_->isDirectory() || entry < 0 || entry >= zip_->entryCount()) return false;
    try {
        compiler::ZippedFile file(zip_.get(), zip_->filenames[static_cast<size_t>(entry)]);
        compiler::ByteArray content = file.read();
        bytes.assign(reinterpret_cast<const char*>(content.data()), content.size());
        return true;
    } catch (const std::exception&) {
        return false;  // a damaged entry reads as nothing
    }
}

int32_t TZipFile::GetTime(int32_t entry) {
    std::lock_guard g(lock_);
    if (!zip_ || entry < 0 || entry >= zip_->entryCount()) return -1;
    return zip_->dostimes[static_cast<size_t>(entry)];
}

int32_t TZipFile::GetSize(int32_t entry) {
    std::lock_guard g(lock_);
    if (!zip_ || entry < 0 || entry >= zip_->entryCount()) return -1;
    return zip_->sizes[static_cast<size_t>(entry)];
}

void TZipFile::Close() {
    // The ZipDir is closed but still owned, because folders can hold this TZipFile through their
    // shared pointers after CloseAll has emptied the map.
    std::lock_guard g(lock_);
    if (zip_) zip_->close();
}

// ---- TZipSystem ----

std::shared_ptr<TZipFile> TZipSystem::GetZipFile(const std::string& archivePath) {
    // The lock is held while the archive is opened, so two threads asking for the same path cannot
    // both open it. The path as given is the key: callers share a file only when they pass the
    // same spelling.
    std::lock_guard g(lock_);
    auto it = files_.find(archivePath);
    if (it != files_.end()) return it->second;
    auto zip = std::make_unique<compiler::ZipDir>(ToNativePath(archivePath));
    if (!zip->isDirectory()) return nullptr;
    auto file = std::make_shared<TZipFile>(std::move(zip));
    files_.emplace(archivePath, file);
    return file;
}

void TZipSystem::CloseAll() {
    std::lock_guard g(lock_);
    for (auto& [path, file] : files_) file->Close();
    files_.clear();
}

// ---- TZipDirectory ----

TZipDirectory::TZipDirectory(TDirectoryManager& manager, const std::string& archive, const std::string& inner,
                             std::shared_ptr<TZipFile> zip)
    : TBaseDirectory(manager, TDirectoryManager::ArchiveKey(archive, inner)),
      archive_(NormalizePathEntry(archive)),
      subPath_(inner.empty() || inner.back() == '\\' ? inner : inner + "\\"),
      zip_(std::move(zip)) {}

void TZipDirectory::Load() {
    const bool root = subPath_.empty();
    std::vector<std::string> names;
    std::shared_ptr<TArchiveEntries> entries;
    TNameTable folders;
    if (root) {
        names = zip_ ? zip_->ListEntries() : std::vector<std::string>();
        entries = std::make_shared<TArchiveEntries>();
    } else if (auto table = manager_.GetArchiveEntries(archive_)) {
        names = table->Names();
    }
    // The separator of the archive's entries, decided by the first that has one.
    bool slashes = false;
    for (const auto& n : names)
        if (n.find_first_of("/\\") != std::string::npos) {
            slashes = n[n.find_first_of("/\\")] == '/';
            break;
        }
    // A start value unlike an ordinary folder, so that the first entry counts as a new folder even
    // when it lies in the root and its folder is empty.
    std::string previousFolder = "\x01";
    std::string previousName;
    for (std::string entry : names) {
        if (entry.empty()) continue;
        if (slashes) std::replace(entry.begin(), entry.end(), '/', '\\');
        std::string folder;
        bool isFile = entry.back() != '\\';
        if (!isFile) {
            folder = entry;
        } else {
            size_t slash = entry.rfind('\\');
            folder = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
            if (folder == subPath_) files_.Add(entry.substr(folder.size()));
        }
        bool newFolder = folder != previousFolder;
        if (root) {
            if (newFolder)
                for (std::string level = folder; !level.empty();) {
                    if (!folders.Add(level)) break;
                    level.pop_back();
                    size_t up = level.rfind('\\');
                    level = up == std::string::npos ? std::string() : level.substr(0, up + 1);
                }
            if (isFile) entries->Add(entry);
        }
        if (newFolder && folder.size() > subPath_.size() && folder.compare(0, subPath_.size(), subPath_) == 0) {
            std::string rest = folder.substr(subPath_.size());
            std::string name = rest.substr(0, rest.find('\\'));
            if (!name.empty() && name != previousName) {
                dirs_.Add(name);
                previousName = name;
            }
        }
        previousFolder = folder;
    }
    if (root) {
        for (const auto& f : folders.Names()) entries->Add(f);
        // Published only when files and folders are all in, since inner folders and FindEntry work
        // from this table.
        manager_.SetArchiveEntries(archive_, entries);
    }
    loaded_ = true;
}

int32_t TZipDirectory::FindEntry(const std::string& name) {
    auto entries = manager_.GetArchiveEntries(archive_);
    if (!entries || !zip_) return -1;
    // The table gives the stored spelling of the name when it has one, because GetEntry wants the
    // exact name; otherwise the name is tried as asked.
    std::string inner = subPath_ + name;
    const std::string* stored = entries->Find(inner);
    std::string path = stored ? *stored : inner;
    std::replace(path.begin(), path.end(), '\\', '/');
    return zip_->GetEntry(path);
}

IStream* TZipDirectory::DoOpenFile(const std::string& stored, bool forReading) {
    if (!forReading) return nullptr;  // archives are read-only
    int32_t entry = FindEntry(stored);
    std::string bytes;
    if (entry < 0 || !zip_->Read(entry, bytes)) return nullptr;
    auto* m = new MemoryStream();
    m->Write(bytes.data(), static_cast<long>(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound for the reader.
    m->Seek(0, SeekOrigin::Begin);
    return m;
}

int32_t TZipDirectory::GetFileDate(const std::string& name) {
    int32_t entry = FindEntry(name);
    return entry < 0 ? -1 : zip_->GetTime(entry);
}

bool TZipDirectory::SubdirectoryExists(const std::string& name) {
    {
        // Loading comes first because the root's load publishes the table read below; the lock is
        // let go before the manager is asked.
        LockGuard g(lock_);
        EnsureLoaded();
    }
    auto entries = manager_.GetArchiveEntries(archive_);
    if (!entries) return false;
    std::string n = subPath_ + name;
    // Folders stand in the table with a trailing backslash, which keeps a file of the same name
    // from passing as one.
    if (!n.empty() && n.back() != '\\') n += '\\';
    return entries->Find(n) != nullptr;
}

ComPtr<IDirectory> TZipDirectory::GetSubdirectory(const std::string& name) {
    return manager_.GetArchiveDirectory(archive_, subPath_ + name);
}

void TZipDirectory::Refresh(bool lazy) {
    LockGuard g(lock_);
    if (!lazy && !loaded_) EnsureLoaded();
}

}  // namespace ide::ants
