/*
 * Splits and joins semicolon-separated path strings, makes their entries absolute or relative, and
 * finds and opens files in directories or archives. An archive path starts with "[" and ends the
 * archive's name with "]". Directory lookups go through the registered cache, and without one the
 * searches find nothing. LoadHtmlIntoViewer ties the parts together: it has the URL parsed,
 * normalises the file name, tries for an archive stream and otherwise reads the plain file.
 */
#include "ide/util/PathList.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ide/common/ShellServices.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"

namespace ide {

namespace {

// Neither object is owned here; whoever registers one must keep it alive. The release store and
// acquire load let a thread that sees the pointer also see the object's earlier setup.
std::atomic<IPathServices*> g_pathServices{nullptr};
std::atomic<IDirectoryCache*> g_directoryCache{nullptr};

// Control characters count as blanks too. The cast keeps UTF-8 bytes above 127 from comparing as
// negative and being cut off.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(0, e));
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A failed query reads as false, just like a missing directory.
bool DirectoryExists(const std::string& internal) {
    std::error_code ec;
    return std::filesystem::is_directory(ToNativePath(internal), ec);
}

// Splits by the path-string rule: entries before each ";", the remainder
// losing trailing blanks each step.
std::vector<std::string> SplitEntries(std::string_view pathString) {
    std::vector<std::string> out;
    std::string text(pathString);
    // With a ";" at the end of the text, find cannot miss. An empty string gives one empty entry,
    // "a;" gives one, and "a;;b" gives three with an empty one in the middle.
    if (text.empty() || text.back() != ';') text += ';';
    while (!text.empty()) {
        size_t p = text.find(';');
        out.push_back(text.substr(0, p));
        text = TrimRight(std::string_view(text).substr(p + 1));
    }
    return out;
}

// The trailing backslash stays: "\p\A.java" gives "\p\". A bare name gives an empty string.
std::string ExtractFilePath(const std::string& path) {
    size_t p = path.find_last_of('\\');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t p = path.find_last_of('\\');
    return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

IPathServices* PathServices() { return g_pathServices.load(std::memory_order_acquire); }
IDirectoryCache* DirectoryCache() { return g_directoryCache.load(std::memory_order_acquire); }
void SetDirectoryCache(IDirectoryCache* cache) { g_directoryCache.store(cache, std::memory_order_release); }
void SetPathServices(IPathServices* services) { g_pathServices.store(services, std::memory_order_release); }

void ForceDirectoryPath(std::string_view directory) {
    std::string dir = RemoveTrailingBackslash(directory);
    // Names of up to two characters, such as "c:", return without any work.
    if (dir.size() <= 2 || DirectoryExists(dir)) return;
    std::string parent = RemoveTrailingBackslash(ExtractFilePath(dir));
    if (parent != dir) {
        // A bare relative name has no parent part and is refused, not created in the current
        // directory.
        if (parent.empty()) throw EInOutError("Unable to create directory");
        std::error_code ec;
        std::filesystem::create_directories(ToNativePath(parent), ec);
        if (ec) throw EInOutError(ec.message());
    }
    std::error_code ec;
    std::filesystem::create_directory(ToNativePath(dir), ec);
    // The second test covers a creation that reports no error and still leaves no directory.
    if (ec || !DirectoryExists(dir)) throw EInOutError(ec ? ec.message() : "Unable to create directory");
}

void SplitPathToList(std::vector<std::string>& list, std::string_view pathString, bool expand) {
    // Entries are added to what the list already holds. A "." stays as it is and is not tied to
    // the current directory.
    for (auto& e : SplitEntries(pathString)) list.push_back(expand && e != "." ? ExpandFileName(e) : e);
}

void SplitPathToStrings(std::string_view pathString, bool normalise, std::vector<std::string>& strings,
                        bool allowDuplicates) {
    for (auto& e : SplitEntries(pathString)) {
        std::string entry = normalise && e != "." ? NormalizePathEntry(e) : e;
        // The comparison is exact, comes after normalising, and includes what the caller's list
        // already held. Two spellings of one directory can therefore count as duplicates only when
        // normalise is set.
        if (!allowDuplicates && std::find(strings.begin(), strings.end(), entry) != strings.end()) continue;
        strings.push_back(entry);
    }
}

std::string JoinPathList(const std::vector<std::string>& strings) {
    std::string out;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i) out += ';';
        out += strings[i];
    }
    // An empty last entry leaves a separator behind: "a" and "" join to "a", not to "a;".
    if (!out.empty() && out.back() == ';') out.pop_back();
    return out;
}

namespace {
std::string NormalizeAgainst(std::string_view path, std::string_view base) {
    if (path.empty()) return {};
    std::string s;
    s.reserve(path.size());
    // Drops a backslash that another one follows, except at the very start: a leading "\\"
    // survives, while "\a\\b" becomes "\a\b".
    for (size_t i = 0; i < path.size(); ++i) {
        // Paths are UTF-8 here, where no trail byte can be a backslash.
        if (path[i] == '\\' && i > 0 && i + 1 < path.size() && path[i + 1] == '\\') continue;
        s += path[i];
    }
    // The bracket comes off for the expansion and goes back on after it. Left in place, it would
    // make a full archive path look relative and put it under the base.
    bool bracket = !s.empty() && s[0] == '[';
    if (bracket) s.erase(0, 1);
    s = ExpandFileName(s, base);
    return bracket ? "[" + s : s;
}
}  // namespace

std::string NormalizePathEntry(std::string_view path) { return NormalizeAgainst(path, {}); }

std::string MakePathAbsolute(std::string_view baseDirectory, std::string_view path) {
    std::string p = Trim(path);
    // A blank path returns before the base is checked, so a missing base raises an error only for
    // entries with content.
    if (p.empty()) return p;
    std::string base = ExpandFileName(baseDirectory);
    if (base.empty() || !DirectoryExists(base))
        throw EInOutError("Cannot make \"" + ToNativePath(baseDirectory) + "\" the current directory");
    // The base travels as an argument, so the process's current directory is not switched.
    return NormalizeAgainst(p, base);
}

std::string MakePathRelative(std::string_view baseDirectory, std::string_view path) {
    std::string p = Trim(path);
    if (p.empty()) return p;
    if (p[0] == '[') p.erase(0, 1);
    std::string base = AddTrailingBackslash(baseDirectory);
    std::string result = p;
    if (StartsWith(p, base)) {
        // Taking one character less than the base keeps its backslash: "\p\" and "\p\A.java" give
        // ".\A.java".
        result = "." + p.substr(base.size() - 1);
    } else {
        std::string up;
        while (!base.empty()) {
            if (StartsWith(p, base)) {
                // When only the root "\" is shared, no ".." is used and the path stays absolute.
                result = (IsRootPath(base) ? std::string() : up) + p.substr(base.size() - 1);
                break;
            }
            if (IsRootPath(base)) break;
            std::string trimmed = RemoveTrailingBackslash(base);
            base = ExtractFilePath(trimmed);
            up = up.empty() ? std::string("..") : up + "\\..";
        }
    }
    // The opening bracket was taken off for the comparison; a "]" still in the result shows that
    // it belongs back.
    if (result.find(']') != std::string::npos) result = "[" + result;
    return result;
}

void MakePathsAbsolute(std::string_view base, std::vector<std::string>& strings) {
    for (auto& s : strings) s = MakePathAbsolute(base, s);
}

void MakePathsRelative(std::string_view base, std::vector<std::string>& strings) {
    for (auto& s : strings) s = MakePathRelative(base, s);
}

std::string MakePathStringAbsolute(std::string_view base, std::string_view pathString) {
    std::vector<std::string> v;
    // Duplicates are kept, so each entry holds its place in the joined string. An empty path
    // string comes back empty.
    SplitPathToStrings(pathString, false, v, true);
    MakePathsAbsolute(base, v);
    return JoinPathList(v);
}

std::string MakePathStringRelative(std::string_view base, std::string_view pathString) {
    std::vector<std::string> v;
    SplitPathToStrings(pathString, false, v, true);
    MakePathsRelative(base, v);
    return JoinPathList(v);
}

std::string FindFileInPathList(const std::string& fileName, const std::vector<std::string>& directories, bool refresh) {
    IDirectoryCache* cache = DirectoryCache();
    if (!cache || fileName.empty()) return {};
    IPathServices* services = PathServices();
    // A directory part in the name is looked up below each entry: for "a\B.java" the search is for
    // B.java in the subdirectory "a". The first entry with a match wins.
    std::string subPath = RemoveTrailingBackslash(ExtractFilePath(fileName));
    std::string bare = ExtractFileName(fileName);
    for (const auto& entry : directories) {
        auto dir = cache->GetDirectory(entry);
        if (!dir) continue;
        if (refresh) dir->Refresh(true);
        if (!subPath.empty()) {
            dir = dir->GetSubdirectory(subPath);
            if (!dir) continue;
            if (refresh) dir->Refresh(true);
        }
        std::string full = AddTrailingBackslash(dir->GetPath()) + bare;
        if (dir->IsFileInDir(bare)) return full;
        std::string nodeName;
        // The second lookup counts only when the name it reports equals the wanted one exactly,
        // letter case included.
        if (services && services->FindFileAnt(full, nodeName) && nodeName == bare) return full;
    }
    return {};
}

std::string FindFileOnPathString(const std::string& fileName, std::string_view pathString, bool refresh) {
    std::vector<std::string> dirs;
    SplitPathToStrings(pathString, false, dirs, true);
    return FindFileInPathList(fileName, dirs, refresh);
}

// Points "[archive]/entry" at the help folder in use. If the shell names help.zip for the entry
// and its base is "\new", "[\old\help.zip]/a/b.html" becomes "[\new\help.zip]/a/b.html". Text of
// another form, or an entry without an archive name from the shell, comes back unchanged.
std::string NormalizeArchivePath(std::string_view text) {
    if (text.size() <= 2 || text[0] != '[') return std::string(text);
    size_t close = text.find(']', 2);
    if (close == std::string_view::npos || close + 1 >= text.size()) return std::string(text);
    std::string archive(text.substr(1, close - 1));
    // Skips the closing bracket and the separator after it.
    std::string entry(text.substr(close + 2 <= text.size() ? close + 2 : text.size()));
    for (char& c : entry)
        if (c == '\\') c = '/';
    IShellServices* shell = ShellServices();
    if (!shell) return std::string(text);
    std::string name = shell->HelpArchiveOf(entry);
    if (name.empty()) return std::string(text);
    std::string full = AddTrailingBackslash(NormalizePathEntry(shell->HelpBase())) + name;
    if (full != archive) return "[" + full + "]/" + entry;
    return std::string(text);
}

bool IsNativePathWithin(const std::string& outer, const std::string& inner, bool allowSame) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Links and dot steps are resolved as far as the path exists; the rest is only tidied, so
    // neither path has to exist.
    fs::path o = fs::weakly_canonical(outer, ec);
    if (ec || o.empty()) return false;
    fs::path i = fs::weakly_canonical(inner, ec);
    if (ec) return false;
    if (i == o) return allowSame;
    auto ii = i.begin();
    // Whole path elements are compared, so "/a/bc" is not within "/a/b" although the text begins
    // alike.
    for (auto oi = o.begin(); oi != o.end(); ++oi, ++ii) {
        // A trailing separator gives an empty last element.
        if (oi->empty() && std::next(oi) == o.end()) break;
        if (ii == i.end() || *oi != *ii) return false;
    }
    return true;
}

void RemoveDuplicateLines(std::vector<std::string>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j] == list[i]) {
                list.erase(list.begin() + static_cast<long>(j));
                break;
            }
    }
}

// Gives a position counted from 1, or 0 when there is no hit. With fewer than n hits the last one
// counts: ";" in "a;b;c" gives 4 for n = 2 and also for n = 5. The search resumes one character
// after a hit, so overlapping hits count too.
size_t PosOfNth(std::string_view text, std::string_view sub, int n) {
    if (n < 1 || sub.empty()) return 0;
    size_t last = 0;
    size_t from = 0;
    for (int k = 0; k < n; ++k) {
        size_t p = text.find(sub, from);
        if (p == std::string_view::npos) break;
        last = p + 1;
        from = p + 1;
    }
    return last;
}

namespace {
std::unique_ptr<VirtualStream> OpenBracketed(const std::string& name) {
    IDirectoryCache* cache = DirectoryCache();
    if (!cache) return nullptr;
    // The last backslash parts the file from its directory; the bracketed archive stays in the
    // name given to the cache.
    size_t slash = name.find_last_of('\\');
    if (slash == std::string::npos) return nullptr;
    auto dir = cache->GetDirectory(name.substr(0, slash));
    std::string file = name.substr(slash + 1);
    if (!dir || !dir->IsFileInDir(file)) return nullptr;
    IStream* s = dir->OpenFile(file, true);
    return s ? std::make_unique<VirtualStream>(s) : nullptr;
}
}  // namespace

std::unique_ptr<VirtualStream> OpenArchiveOrFileStream(const std::string& name) {
    std::error_code ec;
    // Null for a file on disk tells the caller to read it directly, so null alone does not mean
    // that the document is missing.
    if (!name.empty() && std::filesystem::is_regular_file(ToNativePath(name), ec)) return nullptr;
    if (!name.empty() && name[0] == '[') return OpenBracketed(name);
    IShellServices* shell = ShellServices();
    if (!shell) return nullptr;
    // The first help archive that opens the document wins.
    for (const auto& archive : shell->HelpArchives()) {
        // Whichever of the two comes last decides, so a dot in a folder name is not taken for an
        // extension. "\h\api.zip" gives the folder "\h\api\".
        size_t dot = archive.find_last_of(".\\");
        std::string folder = AddTrailingBackslash(
            dot != std::string::npos && archive[dot] == '.' ? archive.substr(0, dot) : archive);
        if (name.size() >= folder.size() && name.compare(0, folder.size(), folder) == 0) {
            // The folder's last backslash is kept as the separator: "\h\api\x\A.html" is tried as
            // "[\h\api.zip]\x\A.html".
            auto s = OpenBracketed("[" + archive + "]" + name.substr(folder.size() - 1));
            if (s) return s;
        }
    }
    return nullptr;
}

void LoadHtmlIntoViewer(IHtmlViewer& viewer, const std::string& url) {
    IPathServices* services = PathServices();
    if (url.empty() || !services) return;
    // The destructor ends the busy state on every way out, exceptions included.
    struct Busy {
        IHtmlViewer& v;
        explicit Busy(IHtmlViewer& x) : v(x) { v.SetBusy(true); }
        ~Busy() { v.SetBusy(false); }
    } busy(viewer);
    std::string fileName, anchor;
    services->ParseUrl(url, fileName, anchor);
    viewer.SetDocumentName(url);
    fileName = NormalizePathEntry(fileName);
    std::string bytes;
    if (auto s = OpenArchiveOrFileStream(fileName)) {
        bytes = s->ReadAll();
    } else {
        std::ifstream in(ToNativePath(fileName), std::ios::binary);
        // A file that cannot be opened leaves bytes empty, and the viewer is then loaded with
        // empty content.
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    viewer.LoadFromBuffer(bytes);
    // The anchor belongs to the new document, so positioning has to follow the load.
    if (!anchor.empty()) viewer.PositionAt(anchor);
    viewer.SetDocumentName(url);
}

}  // namespace ide
