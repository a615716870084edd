/*
 * Carries out file operations on the disk and derives work and backup names from a file's
 * extension. Paths are turned into their native form before they reach std::filesystem or the
 * platform calls. A failed rename or delete comes back as false, while an outside file system that
 * yields no stream makes OpenStream throw EFOpenError.
 */
#include "ide/util/FileSystem.h"

#include <cstdio>
#include <filesystem>

#include "ide/util/PathForm.h"
#include "platform/FileTime.h"

namespace ide {

namespace {
size_t ExtPos(const std::string& name) {
    // A dot counts when no separator follows it: "src.old\Main" has no extension, "a.b.c" has
    // ".c".
    size_t p = name.find_last_of(".\\/:");
    return (p != std::string::npos && name[p] == '.') ? p : std::string::npos;
}
}  // namespace

std::string ExtractFileExt(const std::string& fileName) {
    size_t p = ExtPos(fileName);
    return p == std::string::npos ? std::string() : fileName.substr(p);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
    size_t p = ExtPos(fileName);
    return (p == std::string::npos ? fileName : fileName.substr(0, p)) + ext;
}

std::unique_ptr<VirtualStream> DefaultFileSystem::OpenStream(const std::string& fileName, unsigned mode) {
    return std::make_unique<VirtualStream>(new FileStream(fileName, mode));
}

int32_t DefaultFileSystem::FileAge(const std::string& fileName) { return platform::FileAgeDos(ToNativePath(fileName)); }

bool DefaultFileSystem::Rename(const std::string& oldName, const std::string& newName) {
    std::error_code ec;
    std::filesystem::path to(ToNativePath(newName));
    // A move never replaces an existing file, as the system's move does not.
    if (std::filesystem::exists(to, ec)) return false;
    std::filesystem::rename(ToNativePath(oldName), to, ec);
    return !ec;
}

bool DefaultFileSystem::IsReadOnly(const std::string& fileName) { return platform::IsFileReadOnly(ToNativePath(fileName)); }

bool DefaultFileSystem::DeleteFile(const std::string& fileName) {
    std::error_code ec;
    std::filesystem::path p(ToNativePath(fileName));
    // std::filesystem::remove would also delete an empty folder, so folders are refused first. A
    // missing file gives false as well.
    if (std::filesystem::is_directory(p, ec)) return false;
    return std::filesystem::remove(p, ec);
}

// A file whose date cannot be had counts as missing.
bool DefaultFileSystem::FileExists(const std::string& fileName) { return FileAge(fileName) != -1; }

std::string DefaultFileSystem::GetWorkFileName(const std::string& fileName) { return ChangeFileExt(fileName, ".$$$"); }

std::string DefaultFileSystem::GetBackupFileName(const std::string& fileName) {
    std::string ext = ExtractFileExt(fileName);
    // Gives the insert below a position 1 to work at.
    if (ext.empty()) ext = ".";
    // Keeps the result at four characters or fewer: ".html" is cut to ".htm" and becomes ".~htm",
    // while ".cc" is short enough and becomes ".~cc".
    if (ext.size() > 3) ext.pop_back();
    ext.insert(1, "~");
    return ChangeFileExt(fileName, ext);
}

std::unique_ptr<VirtualStream> ExternalFileSystem::OpenStream(const std::string& fileName, unsigned mode) {
    IStream* s = fs_->OpenStream(fileName, mode);
    if (!s) throw EFOpenError("Cannot open file \"" + fileName + "\"");
    return std::make_unique<VirtualStream>(s);
}

}  // namespace ide
