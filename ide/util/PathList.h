// ";"-separated path strings, bracket archive paths ("[" archive "]" entry),
// rebasing paths on a base directory, finding a file along a path, and the
// help-document streams. All paths are in the internal form (PathForm.h);
// they compare case-sensitively, as the file systems here do.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ide/util/Directory.h"
#include "ide/util/Stream.h"
#include "platform/Com.h"

namespace ide {

class StringList;

// The platform's input/output error (directory creation, base directory).
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The node factory and the URL cache as these helpers use them; folders come
// from the directory cache (Directory.h).
class IPathServices {
public:
    virtual ~IPathServices() = default;
    // True when a loaded node exists for the full name; its own file name in `nodeFileName`.
    virtual bool FindFileAnt(const std::string& fullName, std::string& nodeFileName) = 0;
    // The "filename" and "#" token values of a node URL (the model root's URL cache).
    virtual void ParseUrl(const std::string& url, std::string& fileName, std::string& anchor) = 0;
};

// The HTML viewer component as help documents use it (implemented in ui/).
class IHtmlViewer {
public:
    virtual ~IHtmlViewer() = default;
    virtual void SetBusy(bool busy) = 0;  // the hourglass cursor
    virtual void SetDocumentName(const std::string& name) = 0;
    virtual void LoadFromBuffer(const std::string& bytes) = 0;
    virtual void PositionAt(const std::string& anchor) = 0;
};
IPathServices* PathServices();
void SetPathServices(IPathServices* services);

void ForceDirectoryPath(std::string_view directory);

void SplitPathToList(std::vector<std::string>& list, std::string_view pathString, bool expand);
void SplitPathToStrings(std::string_view pathString, bool normalise, std::vector<std::string>& strings,
                        bool allowDuplicates);
std::string JoinPathList(const std::vector<std::string>& strings);
std::string NormalizePathEntry(std::string_view path);

// Normalises the path against the base directory; the process's current
// directory is never changed. A base that is no directory raises EInOutError.
std::string MakePathAbsolute(std::string_view baseDirectory, std::string_view path);
std::string MakePathRelative(std::string_view baseDirectory, std::string_view path);
void MakePathsAbsolute(std::string_view base, std::vector<std::string>& strings);
void MakePathsRelative(std::string_view base, std::vector<std::string>& strings);
std::string MakePathStringAbsolute(std::string_view base, std::string_view pathString);
std::string MakePathStringRelative(std::string_view base, std::string_view pathString);

// Full name of the file along the directories, or empty.
std::string FindFileInPathList(const std::string& fileName, const std::vector<std::string>& directories, bool refresh);
std::string FindFileOnPathString(const std::string& fileName, std::string_view pathString, bool refresh);

std::string NormalizeArchivePath(std::string_view text);

// True when the native path `inner` lies inside the native directory
// `outer` (or is it, with allowSame), both resolved through links, so that
// neither ".." nor a link on the way can lead outside.
bool IsNativePathWithin(const std::string& outer, const std::string& inner, bool allowSame);
void RemoveDuplicateLines(std::vector<std::string>& list);
size_t PosOfNth(std::string_view text, std::string_view sub, int n);

// A stream for a help document or image that is not a plain file, or null.
std::unique_ptr<VirtualStream> OpenArchiveOrFileStream(const std::string& name);

// Shows a help document (a node URL) in the viewer, from a help archive or the disk.
void LoadHtmlIntoViewer(IHtmlViewer& viewer, const std::string& url);

}  // namespace ide
