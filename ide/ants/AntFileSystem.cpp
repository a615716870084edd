/*
 * Serves file operations on names given as URLs, including entries inside archives. TAntFileSystem
 * chooses one of four file systems by protocol and form of the path, then forwards the call with
 * the name that system expects: a plain path for DefaultFileSystem, the URL itself for the others.
 * TMoxetFileSystem takes the path out of the URL, reads archive entries and class files through
 * the directory manager and uses the disk for other files. Archive entries can be read but not
 * renamed or deleted.
 */
#include "ide/ants/AntFileSystem.h"

#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/FileHandle.h"
#include "platform/FileTime.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

// The mode that asks for a new file. It is only compared against; FileStream gets the platform's
// own create mode instead.
constexpr unsigned kCreateEntry = 0xFFFF;

bool IsClassFile(const std::string& path) { return AnsiLowerCase(ide::ants::ExtractFileExt(path)) == ".class"; }

// An archive entry split into archive, folder part and file name.
struct Entry {
    std::string archive, folder, file;
};

// Splits "[C:\lib\a.jar]\java\lang\String.class" into archive "C:\lib\a.jar", folder "java\lang"
// and file "String.class". The + 2 skips the bracket and the backslash after it. An entry at the
// top level has an empty folder, and a path that does not start with a bracket gives false.
bool SplitEntry(const std::string& f, Entry& e) {
    if (f.empty() || f[0] != '[') return false;
    size_t close = f.find(']');
    if (close == std::string::npos) return false;
    e.archive = f.substr(1, close - 1);
    std::string inner = close + 2 <= f.size() ? f.substr(close + 2, 8192) : std::string();
    size_t slash = inner.rfind('\\');
    e.folder = slash == std::string::npos ? std::string() : inner.substr(0, slash);
    e.file = slash == std::string::npos ? inner : inner.substr(slash + 1);
    return true;
}

ComPtr<IDirectory> ArchiveFolder(const Entry& e) {
    auto* m = TDirectoryManager::Instance();
    return m ? m->GetArchiveDirectory(e.archive, e.folder) : nullptr;
}

// Copies the whole source into memory and rewinds, so the reader starts at the first byte. A null
// source gives an empty stream, and a date of -1 means none is known, so none is set.
std::unique_ptr<VirtualStream> Bytes(IStream* s, int32_t date) {
    auto* m = new MemoryStream();
    if (s) {
        VirtualStream in(s);
        std::string bytes = in.ReadAll();
        m->Write(bytes.data(), static_cast<long>(bytes.size()));
        m->Seek(0, SeekOrigin::Begin);
    }
    if (date != -1) m->SetDate(static_cast<uint32_t>(date));
    return std::make_unique<VirtualStream>(m);
}

// The file system of ftp and http names: there is none, every operation refuses.
class TNoFileSystem : public VirtualFileSystem {
public:
    std::unique_ptr<VirtualStream> OpenStream(const std::string& n, unsigned) override {
        throw EFOpenError("No file system for \"" + n + "\"");
    }
    int32_t FileAge(const std::string&) override { return -1; }
    bool Rename(const std::string&, const std::string&) override { return false; }
    bool IsReadOnly(const std::string&) override { return true; }
    bool IsAvailable() override { return false; }
    bool DeleteFile(const std::string&) override { return false; }
    bool FileExists(const std::string&) override { return false; }
    std::string GetWorkFileName(const std::string&) override { return {}; }
    std::string GetBackupFileName(const std::string&) override { return {}; }
    std::string GetName() override { return {}; }
};

}  // namespace

// ---- TMoxetFileSystem ----

std::string TMoxetFileSystem::FileNameOf(const std::string& name) { return hill_.GetURL(name)->GetLastTokenValue(); }

std::unique_ptr<VirtualStream> TMoxetFileSystem::OpenStream(const std::string& name, unsigned mode) {
    std::string f = FileNameOf(name);
    Entry e;
    if (SplitEntry(f, e)) {
        // A new entry starts as an empty stream in memory; the archive is not touched.
        if (mode == kCreateEntry) return std::make_unique<VirtualStream>(new MemoryStream());
        if (auto dir = ArchiveFolder(e)) return Bytes(dir->OpenFile(e.file, true), FileAge(name));
    }
    if (!IsClassFile(f)) return std::make_unique<VirtualStream>(new FileStream(f, mode == kCreateEntry ? platform::file_mode::kCreate : mode));
    auto* m = TDirectoryManager::Instance();
    // Class files are read through their folder's directory object. If there is no such object,
    // the result is an empty stream and not an exception.
    auto dir = m ? m->GetFileDirectory(ide::ants::ExtractFilePath(f)) : nullptr;
    return Bytes(dir ? dir->OpenFile(ide::ants::ExtractFileName(f), true) : nullptr, FileAge(name));
}

int32_t TMoxetFileSystem::FileAge(const std::string& name) {
    std::string f = FileNameOf(name);
    Entry e;
    if (SplitEntry(f, e))
        if (auto dir = ArchiveFolder(e)) return dir->GetFileDate(e.file);
    return platform::FileAgeDos(ToNativePath(f));
}

bool TMoxetFileSystem::Rename(const std::string& oldName, const std::string& newName) {
    std::string a = FileNameOf(oldName), b = FileNameOf(newName);
    Entry e;
    // Refused if either name lies in an archive, so a file cannot be renamed into or out of one.
    if (SplitEntry(a, e) || SplitEntry(b, e)) return false;
    std::error_code ec;
    fs::rename(ToNativePath(a), ToNativePath(b), ec);
    return !ec;
}

bool TMoxetFileSystem::IsReadOnly(const std::string& name) {
    std::string f = FileNameOf(name);
    Entry e;
    // Archive entries and class files count as read-only whatever the disk says.
    if (SplitEntry(f, e) || IsClassFile(f)) return true;
    return platform::IsFileReadOnly(ToNativePath(f));
}

bool TMoxetFileSystem::DeleteFile(const std::string& name) {
    std::string f = FileNameOf(name);
    Entry e;
    if (SplitEntry(f, e)) return false;
    std::error_code ec;
    // fs::remove gives false without an error for a missing file, so deleting a file that is not
    // there also returns false.
    return fs::remove(ToNativePath(f), ec) && !ec;
}

bool TMoxetFileSystem::FileExists(const std::string& name) {
    std::string f = FileNameOf(name);
    Entry e;
    if (SplitEntry(f, e)) {
        auto dir = ArchiveFolder(e);
        return dir && dir->IsFileInDir(e.file);
    }
    return ide::ants::FileExists(f);
}

std::string TMoxetFileSystem::GetWorkFileName(const std::string& name) {
    // Built from the plain path, so the URL of "C:\src\Main.java" gives "C:\src\Main.$$$" without
    // a protocol.
    return ide::ChangeFileExt(FileNameOf(name), ".$$$");
}

std::string TMoxetFileSystem::GetBackupFileName(const std::string& name) {
    // Puts "~" after the dot and drops the last character of a long extension first: ".java"
    // becomes ".~jav", ".c" becomes ".~c", and no extension gives ".~". Unlike the work name, the
    // result keeps the form of the name passed in, URL or path.
    std::string ext = ide::ants::ExtractFileExt(FileNameOf(name));
    if (ext.empty()) ext = ".";
    if (ext.size() > 3) ext.pop_back();
    ext.insert(1, "~");
    return ide::ChangeFileExt(name, ext);
}

// ---- TAntFileSystem ----

TAntFileSystem::TAntFileSystem(TAntHill& hill) : hill_(hill) {
    // The slots are indexed by protocol number, which lets ChooseFileSystem use the protocol of a
    // URL directly.
    systems_[protoFtp] = std::make_unique<TNoFileSystem>();
    systems_[protoHttp] = std::make_unique<TNoFileSystem>();
    systems_[protoMoxet] = std::make_unique<TMoxetFileSystem>(hill);
    systems_[protoFile] = std::make_unique<DefaultFileSystem>();
}

// Rewrites name to the plain path when the default file system is chosen and leaves it as a URL
// otherwise, so callers pass a copy. A last token starting with "[" marks an archive entry and
// goes to the moxet system under any protocol, as do class files on disk. The tokens are checked
// for being empty before the last one is read.
VirtualFileSystem& TAntFileSystem::ChooseFileSystem(std::string& name) {
    URLPtr u = hill_.GetURL(name);
    int protocol = u->GetProtocol();
    std::string plain = protocol == protoFile ? u->GetToken(tkFilename) : std::string();
    VirtualFileSystem* chosen;
    if (protocol == protoMoxet) chosen = systems_[protoMoxet].get();
    else if (!u->Tokens().empty() && u->GetLastTokenValue().rfind('[', 0) == 0) chosen = systems_[protoMoxet].get();
    else if (protocol == protoFile && !plain.empty())
        chosen = IsClassFile(plain) ? systems_[protoMoxet].get() : systems_[protoFile].get();
    else chosen = systems_[protocol].get();
    if (chosen == systems_[protoFile].get()) name = plain;
    return *chosen;
}

std::unique_ptr<VirtualStream> TAntFileSystem::OpenStream(const std::string& name, unsigned mode) {
    std::string n = name;
    return ChooseFileSystem(n).OpenStream(n, mode);
}

int32_t TAntFileSystem::FileAge(const std::string& name) {
    std::string n = name;
    return ChooseFileSystem(n).FileAge(n);
}

bool TAntFileSystem::Rename(const std::string& oldName, const std::string& newName) {
    std::string b = newName;
    // Called only to bring the new name into the right form; the system that does the renaming is
    // chosen by the old name. Two file URLs thus both arrive as plain paths.
    ChooseFileSystem(b);
    std::string a = oldName;
    return ChooseFileSystem(a).Rename(a, b);
}

bool TAntFileSystem::IsReadOnly(const std::string& name) {
    std::string n = name;
    return ChooseFileSystem(n).IsReadOnly(n);
}

bool TAntFileSystem::DeleteFile(const std::string& name) {
    std::string n = name;
    return ChooseFileSystem(n).DeleteFile(n);
}

bool TAntFileSystem::FileExists(const std::string& name) {
    std::string n = name;
    return ChooseFileSystem(n).FileExists(n);
}

std::string TAntFileSystem::GetWorkFileName(const std::string& name) {
    std::string n = name;
    return ChooseFileSystem(n).GetWorkFileName(n);
}

std::string TAntFileSystem::GetBackupFileName(const std::string& name) {
    std::string n = name;
    // The name has been rewritten by now, so an ordinary file gets its backup name as a plain
    // path, while the moxet system returns one in URL form.
    return ChooseFileSystem(n).GetBackupFileName(n);
}

}  // namespace ide::ants
