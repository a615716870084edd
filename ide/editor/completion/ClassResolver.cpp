// Class and package names to files and directories along the project's paths.
#include "ide/editor/completion/ClassResolver.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "ide/ants/Ant.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/JavaSettings.h"
#include "ide/util/Directory.h"
#include "ide/util/PathList.h"
#include "ide/util/Stream.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"

namespace ide::editor::completion {

namespace {

// Guards g_provider, which may be set and read from different threads.
std::mutex g_providerMutex;
std::function<TResolverPaths()> g_provider;

// Used when no provider is set. Without a hill or settings the paths stay empty, so lookups along
// them find nothing.
TResolverPaths PathsFromSettings() {
    TResolverPaths p;
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill) return p;
    auto settings = ants::TJavaSettings::Create(*hill);
    if (!settings) return p;
    p.SourcePath = settings->GetSourcePath();
    p.ClassPath = settings->GetClassPath();
    p.OutPath = settings->GetOutPath();
    return p;
}

std::string Replace(std::string s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
    return s;
}

std::vector<std::string> Split(const std::string& pathString) {
    std::vector<std::string> entries;
    // An empty path string gives no entries, not one empty entry.
    if (!pathString.empty()) SplitPathToStrings(pathString, false, entries, true);
    return entries;
}

// The entry's folder walked down a relative directory ("a\b\"), or null.
platform::ComPtr<IDirectory> SubdirectoryOf(const std::string& entry, const std::string& relative) {
    IDirectoryCache* cache = DirectoryCache();
    if (!cache) return {};
    auto dir = cache->GetDirectory(entry);
    size_t start = 0;
    while (dir && start < relative.size()) {
        size_t end = relative.find('\\', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (!dir->HasSubdirectory(part)) return {};
        dir = dir->GetSubdirectory(part);
    }
    return dir;
}

}  // namespace

// An empty function brings back the paths from the settings.
void SetResolverPathsProvider(std::function<TResolverPaths()> provider) {
    std::lock_guard<std::mutex> g(g_providerMutex);
    g_provider = std::move(provider);
}

TResolverPaths ResolverPaths() {
    std::function<TResolverPaths()> provider;
    {
        // Only the copy is made under the lock. The provider runs after it is released, so it may
        // take its time or call SetResolverPathsProvider without a deadlock.
        std::lock_guard<std::mutex> g(g_providerMutex);
        provider = g_provider;
    }
    return provider ? provider() : PathsFromSettings();
}

// Takes apart what ResolveClassName and ResolvePackagePath return: "C:\src\a\B.java$$a.B" gives
// the path "C:\src\a\B.java" and the name "a.B". Without a "$$" it returns false and leaves both
// outputs as they were.
bool SplitResolverResult(const std::string& result, std::string& path, std::string& name) {
    size_t at = result.find("$$");
    if (at == std::string::npos) return false;
    path = result.substr(0, at);
    name = result.substr(at + 2);
    return true;
}

// Replaces the bare file name by the spelling in the folder's own list; the folder part stays as
// given. The input comes back unchanged when there is no cache, backslash, folder or matching
// name.
std::string MatchFileNameCase(const std::string& fileName) {
    IDirectoryCache* cache = DirectoryCache();
    size_t slash = fileName.rfind('\\');
    if (!cache || slash == std::string::npos) return fileName;
    std::string folder = fileName.substr(0, slash + 1);
    std::string bare = fileName.substr(slash + 1);
    auto dir = cache->GetDirectory(folder);
    if (!dir) return fileName;
    StringList names;
    dir->GetFileNames(names);
    if (dir->IsFileInDir(bare)) return fileName;
    int i = names.IndexOf(bare);  // without regard to case
    return i < 0 ? fileName : folder + names.Get(i);
}

namespace {

// Bytes from 0x80 up count as letters, so a name with non-ASCII characters is not taken for two
// words.
bool IsNameByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// True when the source's text declares a class or interface of that name
// ("class Inner", "interface Inner" as words): a dotted name's last part may
// as well be a method or field, which is no class.
bool SourceDeclares(const std::string& path, const std::string& simpleName) {
    IDirectoryCache* cache = DirectoryCache();
    size_t slash = path.rfind('\\');
    if (!cache || slash == std::string::npos) return false;
    auto dir = cache->GetDirectory(path.substr(0, slash + 1));
    IStream* stream = dir ? dir->OpenFile(path.substr(slash + 1), true) : nullptr;
    if (!stream) return false;
    std::string text = VirtualStream(stream).ReadAll();
    for (size_t at = text.find(simpleName); at != std::string::npos; at = text.find(simpleName, at + 1)) {
        size_t end = at + simpleName.size();
        // Only whole words count: "Inner" inside "InnerMost" or "MyInner" is passed over.
        if ((at > 0 && IsNameByte(static_cast<unsigned char>(text[at - 1]))) ||
            (end < text.size() && IsNameByte(static_cast<unsigned char>(text[end]))))
            continue;
        // Steps back over the white space, then over the word before it. In "static class  Inner
        // {" that word is "class", and the name is declared. With no white space in between, as in
        // "Map.Inner", no keyword can precede it.
        size_t word = at;
        while (word > 0 && std::isspace(static_cast<unsigned char>(text[word - 1]))) --word;
        if (word == at) continue;
        size_t start = word;
        while (start > 0 && IsNameByte(static_cast<unsigned char>(text[start - 1]))) --start;
        std::string keyword = text.substr(start, word - start);
        if (keyword == "class" || keyword == "interface") return true;
    }
    return false;
}

// A member class written with full stops ("java.util.Map.Entry",
// "Thread.State"), as sources name them: the enclosing class is the name
// without its last part, resolved in the same context. A compiled class's
// member class is a class file of its own beside it ("Map$Entry.class"); a
// source holds its member classes itself (its text declares them). The qualified name joins the
// nested levels with "$". Without this every such name went unresolved.
std::string ResolveMemberClass(const std::string& name, const std::string& currentDirectory,
                               const std::string& currentPackage, const std::vector<std::string>* imports,
                               const std::vector<std::string>& classList) {
    size_t dot = name.rfind('.');
    // A name without a dot, or with an empty part before or after the last one, has no enclosing
    // class to look for.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    // ResolveClassName comes back here when it fails, so deeper nesting resolves level by level:
    // "a.B.C.D" asks for "a.B.C", which asks for "a.B", and the result is named "a.B$C$D". Each
    // round drops one part, so the recursion ends.
    std::string outer = ResolveClassName(name.substr(0, dot), currentDirectory, currentPackage, imports);
    size_t sep = outer.find("$$");
    if (sep == std::string::npos) return {};
    std::string file = outer.substr(0, sep);
    std::string member = outer.substr(sep + 2) + "$" + name.substr(dot + 1);
    static const std::string kClass = ".class";
    // Compares the tail from the back without regard to case, so "Map.CLASS" counts as compiled
    // too. The length test keeps the comparison from running off a short name.
    bool compiled = file.size() > kClass.size() &&
                    std::equal(kClass.rbegin(), kClass.rend(), file.rbegin(),
                               [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    // A member of a source class resolves to the enclosing source file, with the nested name
    // behind "$$".
    if (!compiled) return SourceDeclares(file, name.substr(dot + 1)) ? file + "$$" + member : std::string();
    std::string found = FindFileInPathList(Replace(member, '.', '\\') + kClass, classList, true);
    return found.empty() ? std::string() : MatchFileNameCase(found) + "$$" + member;
}

}  // namespace

// Returns "file$$qualified name", or an empty string when nothing fits. Sources are tried before
// class files, and within each pass the order is current directory, imports in their order, then
// the path roots. A dotted name skips the first two, and the member class lookup is the last
// resort.
std::string ResolveClassName(const std::string& name, const std::string& currentDirectory,
                             const std::string& currentPackage, const std::vector<std::string>* imports) {
    if (name.empty()) return {};
    // The referring source's own package comes before every import.
    if (!currentPackage.empty() && name.find('.') == std::string::npos) {
        // The package is handed over as an import and the inner call gets no package of its own,
        // so it cannot come back to this branch.
        std::vector<std::string> own{currentPackage + ".*"};
        std::string r = ResolveClassName(name, {}, {}, &own);
        if (!r.empty()) return r;
    }
    std::vector<std::string> imps;
    // A copy, because java.lang is appended below and the caller's list must not change.
    if (imports) imps = *imports;
    imps.push_back("java.lang.*");

    std::string relative = Replace(name, '.', '\\');
    size_t last = relative.rfind('\\');
    std::string packagePart = last == std::string::npos ? std::string() : relative.substr(0, last + 1);
    bool qualified = !packagePart.empty();
    std::string qualifiedName = name;

    std::string localDir;
    if (!currentDirectory.empty() && currentDirectory != ".")
        localDir = NormalizePathEntry(AddTrailingBackslash(currentDirectory));

    TResolverPaths paths = ResolverPaths();
    std::vector<std::string> sourceList = Split(paths.SourcePath);
    std::vector<std::string> classList;
    // The output folder goes ahead of the class path, so the project's own compiled class wins
    // over one of the same name in a library.
    if (!paths.OutPath.empty()) classList.push_back(paths.OutPath);
    for (auto& e : Split(paths.ClassPath)) classList.push_back(e);

    // A source found in the first pass ends the search, even if a class file for the same name
    // exists.
    struct Pass {
        const char* extension;
        const std::vector<std::string>* list;
    } passes[] = {{".java", &sourceList}, {".class", &classList}};

    std::string found;
    for (const Pass& pass : passes) {
        std::string file = relative + pass.extension;
        if (!qualified && !localDir.empty()) {
            found = FindFileOnPathString(file, localDir, true);
            if (!found.empty()) {
                // The current directory is taken to hold the current package: "Foo" found there
                // with package "a.b" is reported as "a.b.Foo". Without a package the plain name
                // stays.
                if (!currentPackage.empty()) qualifiedName = currentPackage + "." + name;
                break;
            }
        }
        if (!qualified) {
            for (const std::string& imp : imps) {
                std::string packageDir;
                if (imp.size() > 2 && imp.compare(imp.size() - 2, 2, ".*") == 0) {
                    packageDir = Replace(imp.substr(0, imp.size() - 2), '.', '\\') + "\\";
                } else {
                    size_t dot = imp.rfind('.');
                    // A single-class import counts only if its last part is the name sought:
                    // "java.util.Map" serves "Map" and is skipped for "List".
                    if (dot == std::string::npos || imp.compare(dot + 1, std::string::npos, name) != 0) continue;
                    packageDir = Replace(imp.substr(0, dot), '.', '\\') + "\\";
                }
                for (const std::string& entry : *pass.list) {
                    // Asks the directory cache first, which saves a file search in entries that
                    // lack the package folder.
                    if (!SubdirectoryOf(entry, packageDir)) continue;
                    found = FindFileInPathList(packageDir + file, {entry}, true);
                    if (!found.empty()) break;
                }
                if (!found.empty()) {
                    qualifiedName = Replace(packageDir.substr(0, packageDir.size() - 1), '\\', '.') + "." + name;
                    break;
                }
            }
            if (!found.empty()) break;
        }
        // Searches from the path roots. A qualified name carries its package folders in `file`; a
        // plain name is found here only if it lies directly in a root.
        found = FindFileInPathList(file, *pass.list, true);
        if (!found.empty()) break;
    }
    if (found.empty()) return ResolveMemberClass(name, currentDirectory, currentPackage, imports, classList);
    return MatchFileNameCase(found) + "$$" + qualifiedName;
}

// Accepts "java.util" and "java.util.*" alike and returns "folder\*$$java.util.*" for the first
// entry that has the folder, or an empty string. Source path entries come first, then the output
// folder, then the class path.
std::string ResolvePackagePath(const std::string& dottedName) {
    if (dottedName.empty()) return {};
    TResolverPaths paths = ResolverPaths();
    std::vector<std::string> list = Split(paths.SourcePath);
    if (!paths.OutPath.empty()) list.push_back(paths.OutPath);
    for (auto& e : Split(paths.ClassPath)) list.push_back(e);

    std::string relative = Replace(dottedName, '.', '\\');
    std::string dotted = dottedName;
    std::string packageDir;
    size_t last = relative.rfind('\\');
    std::string lastPart = last == std::string::npos ? relative : relative.substr(last + 1);
    if (lastPart != "*") {
        packageDir = relative;
        dotted += ".*";
    } else {
        packageDir = relative.substr(0, relative.size() - 1);
    }
    for (const std::string& entry : list) {
        auto dir = SubdirectoryOf(entry, packageDir);
        if (!dir) continue;
        // The folder's own path: normalised, and in the bracket form inside an archive.
        return AddTrailingBackslash(dir->GetPath()) + "*$$" + dotted;
    }
    return {};
}

namespace {

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

constexpr const char* kClassNodeScheme = "moxet:java:class//";
constexpr const char* kJavaFileScheme = "moxet:java//";

}  // namespace

// Appends to `list` without clearing it or removing duplicates. Flag 1 also walks into packages, 2
// takes HTML files, 4 takes deployable, binary deployable and image files. At depth 0 only the
// node itself is considered; `postOrder` puts a node behind its children.
void CollectSourceNodes(ants::TAnt* node, std::vector<ants::TAnt*>& list, bool postOrder, int flags, int depth) {
    if (!node) return;
    const std::string& url = node->URL();
    if (url.rfind(kClassNodeScheme, 0) == 0) {
        // The file node that holds the class, when it is loaded.
        std::string rest = url.substr(std::char_traits<char>::length(kClassNodeScheme));
        // The part after the last slash is cut off: "moxet:java:class//P/Q" looks for the node
        // "moxet:java//P". If that is not loaded, nothing is collected.
        size_t slash = rest.rfind('/');
        ants::TAnt* file = nullptr;
        if (slash != std::string::npos && node->Hill())
            file = node->Hill()->Factory().FindAnt(kJavaFileScheme + rest.substr(0, slash));
        if (!file || file == node) return;
        // From here on the file stands in for the class, so the same tests decide whether it is
        // taken; a ".class" file is not.
        node = file;
    }
    using ants::AntKind;
    AntKind kind = node->Kind();
    bool take = (kind == AntKind::JavaFile && !EndsWith(node->URL(), ".class")) ||
                (kind == AntKind::HTMLFile && (flags & 2)) ||
                ((kind == AntKind::DeployableFile || kind == AntKind::BinaryDeployableFile || kind == AntKind::ImageFile) &&
                 (flags & 4));
    if (take && !postOrder) list.push_back(node);
    // The file browser's directory nodes are no containers: their ".." child leads upwards.
    bool container = kind == AntKind::Container || kind == AntKind::Folder || kind == AntKind::Project ||
                     kind == AntKind::WorkSet || (kind == AntKind::Package && (flags & 1));
    if (container && depth > 0) {
        if (const std::vector<ants::TAnt*>* children = node->getChildren()) {
            std::vector<ants::TAnt*> copy = *children;  // valid until the node's next call
            for (ants::TAnt* child : copy) CollectSourceNodes(child, list, postOrder, flags, depth - 1);
        }
    }
    if (take && postOrder) list.push_back(node);
}

// Collects packages at any level down to `depth`, including those inside other packages, since a
// package is walked like other nodes.
void CollectPackageNodes(ants::TAnt* node, std::vector<ants::TAnt*>& list, bool postOrder, int depth) {
    if (list.empty()) list.reserve(100);
    if (!node) return;
    bool package = node->Kind() == ants::AntKind::Package;
    if (package && !postOrder) list.push_back(node);
    ants::AntKind kind = node->Kind();
    // Directory nodes are not entered, because their ".." child would lead the walk upwards.
    bool walk = kind != ants::AntKind::Directory && kind != ants::AntKind::SubDir;
    if (depth > 0 && walk) {
        if (const std::vector<ants::TAnt*>* children = node->getChildren()) {
            // Walks a copy, as the recursive calls may make the node's own child list invalid.
            std::vector<ants::TAnt*> copy = *children;
            for (ants::TAnt* child : copy) CollectPackageNodes(child, list, postOrder, depth - 1);
        }
    }
    if (package && postOrder) list.push_back(node);
}

}  // namespace ide::editor::completion
