// The class-name resolver: finds the file that defines a class named in a
// Java source (simple or dotted) along the active project's source path and
// then its output and class paths, through the source's own directory, its
// package, its imports and "java.lang.*". Results are "file$$qualified.Name"
// (a package: "directory\*$$package.*"), empty when nothing was found.
// Paths are in the internal (backslash) form. Keeps no state of its own: any
// thread may ask; the directory cache guards itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ide::ants {
class TAnt;
}

namespace ide::editor::completion {

// The search paths as ";"-separated path strings.
struct TResolverPaths {
    std::string SourcePath;
    std::string ClassPath;
    std::string OutPath;
};

// Where the paths come from; by default the active project's Java settings
// (the environment's defaults without a project).
void SetResolverPathsProvider(std::function<TResolverPaths()> provider);
TResolverPaths ResolverPaths();

// `imports` as the source model records them: dotted class names, or
// package names followed by ".*"; may be null.
std::string ResolveClassName(const std::string& name, const std::string& currentDirectory,
                             const std::string& currentPackage, const std::vector<std::string>* imports);
std::string ResolvePackagePath(const std::string& dottedName);
// The name with its last component spelled as its directory lists it.
std::string MatchFileNameCase(const std::string& fileName);

// Project nodes for the project model's walks. Sources: Java file nodes that
// do not stand for class files (a Java class node stands for its loaded file
// node), with flags & 2 HTML files, with flags & 4 deployable content
// (resources, serialized objects, images). Containers' children are visited
// while depth is above 0, a package's only with flags & 1.  Nodes are collected before their children, or after them with
// `postOrder`.
void CollectSourceNodes(ants::TAnt* node, std::vector<ants::TAnt*>& list, bool postOrder, int flags, int depth);
void CollectPackageNodes(ants::TAnt* node, std::vector<ants::TAnt*>& list, bool postOrder, int depth);

// The two result parts; false when the text holds no "$$".
bool SplitResolverResult(const std::string& result, std::string& path, std::string& name);

}  // namespace ide::editor::completion
