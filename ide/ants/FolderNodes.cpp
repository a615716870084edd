/*
 * Builds the tree nodes that show packages, folders of a project, directories on disk and search
 * results. Package, directory and search nodes own their child lists: a node takes one project
 * usage as it enters a list and gives it back through ReleaseAll. Packages and directories also
 * listen to the cached IDirectory of their folder, whose change reports make the tree ask
 * getChildren again. A search node is filled by callbacks from its thread, which is created in the
 * constructor, set going by StartSearch and ended by StopSearch or the destructor.
 * RegisterFolderNodes supplies the creators for the kinds that can be built from a URL alone.
 */
#include "ide/ants/FolderNodes.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/AntQueens.h"
#include "ide/ants/Directory.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/SearchThread.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"
#include "platform/Assert.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the text is all white space, since substr with npos would throw. For
// "  a.java\n" b is 2 and e is 7, so 6 characters are kept.
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Being stable, it leaves nodes that compare equal in the order they were collected.
void SortChildren(std::vector<TAnt*>& v) {
    std::stable_sort(v.begin(), v.end(), [](TAnt* a, TAnt* b) { return CompareChildren(a, b) < 0; });
}

// The list is emptied before the first usage is dropped, so code that runs during a release never
// finds a pointer in it whose usage is already gone.
void ReleaseAll(std::vector<TAnt*>& v) {
    auto old = std::move(v);
    v.clear();
    for (TAnt* n : old) n->DecProjectUsage();
}

// The node of a file of a listing; null for files of unknown kinds.
TAnt* FileChild(TAntHill* hill, const std::string& path) {
    TAnt* n = hill->Factory().GetFileAnt(path);
    if (n->Kind() == AntKind::Unknown) {
        // Held and let go, so an uncached node of nobody's is freed.
        n->IncUsage();
        n->DecUsage();
        return nullptr;
    }
    // This usage belongs to the caller's list, which must return it through ReleaseAll.
    n->IncProjectUsage();
    return n;
}

// Answers the directory it registered with, because the listener must later be removed from that
// same object with the same handler and self. Null means nothing is watched, and the destructors
// test for that.
ComPtr<IDirectory> WatchDirectoryOf(const std::string& path, IDirectory::ChangeHandler handler, void* self) {
    auto* m = TDirectoryManager::Instance();
    ComPtr<IDirectory> d = m ? m->GetDirectory(path) : nullptr;
    if (d) d->AddChangeListener(handler, self);
    return d;
}

}  // namespace

// ---- TAnt_JavaPackage ----

TAnt_JavaPackage::TAnt_JavaPackage(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_FoldBase(std::move(url), hill, queen) {
    SetImageIndex(16);
    FileFilter = "Java Source (*.java)|*.java";
    std::string dir = ParsedURL()->GetToken(tkJava);
    if (dir.empty()) throw EAntError("A package URL must have the specified package path");
    DefaultDir = NormalizePathEntry(dir);
    std::string name = ParsedURL()->GetToken(tkPackage);
    if (name.empty()) throw EAntError("A package MUST have a package name!");
    // A URL naming "java.util.*" yields "java.util"; getDropText puts the ".*" back.
    if (name.size() >= 2 && name.ends_with(".*")) name.resize(name.size() - 2);
    packageName_ = name;
    SetDisplayName(name);
    expandedByDefault_ = false;
    // Comes after both throws: a constructor that throws gets no destructor call, so a listener
    // registered earlier would stay behind pointing at a dead node.
    watched_ = WatchDirectoryOf(DefaultDir, &TAnt_JavaPackage::Changed, this);
}

TAnt_JavaPackage::~TAnt_JavaPackage() {
    // The directory object can live on in the manager's cache, so it must forget this node before
    // the node is gone.
    if (watched_) watched_->RemoveChangeListener(&TAnt_JavaPackage::Changed, this);
    ReleaseAll(children_);
}

// Only marks the list as stale; the old children stay valid until the next getChildren. The mark
// is set before NotifyChanged so that a listener asking for children at once gets a new listing.
void TAnt_JavaPackage::Changed(void* self, void*) {
    auto* p = static_cast<TAnt_JavaPackage*>(self);
    p->NotifyChanging(ckChildren);
    p->stale_ = true;
    p->NotifyChanged(ckChildren);
}

const std::vector<TAnt*>* TAnt_JavaPackage::getChildren() {
    // An empty list is not treated as cached, so a package without files is listed again on each
    // call.
    if (!children_.empty() && !stale_) return &children_;
    auto* m = TDirectoryManager::Instance();
    ComPtr<IDirectory> dir = m ? m->GetDirectory(DefaultDir) : nullptr;
    // Leaves the old children and the stale mark untouched, so a later call tries again.
    if (!dir) return nullptr;
    StringList exts, names;
    for (const char* e : {".java", ".class", ".shtml", ".html", ".htm", ".gif", ".jpg", ".properties"}) exts.Add(e);
    dir->GetFileNamesWithExtensions(exts, names, false);
    std::vector<std::string> files = names.Strings();
    std::sort(files.begin(), files.end());
    // One source file is enough to hide every class file: Foo.java with Foo.class and Bar.class
    // shows just Foo.java, while a folder holding only class files shows them all.
    bool sources = std::any_of(files.begin(), files.end(),
                               [](const std::string& f) { return AnsiSameText(ExtractFileExt(f), ".java"); });
    std::vector<TAnt*> fresh;
    for (const auto& f : files) {
        if (sources && AnsiSameText(ExtractFileExt(f), ".class")) continue;  // sources hide their class files
        TAnt* n = Hill()->Factory().GetFileAnt(AddTrailingBackslash(dir->GetPath()) + f);
        n->IncProjectUsage();
        fresh.push_back(n);
    }
    // The new list took its usages above, before the old ones are dropped here. In the reverse
    // order, a node present in both lists could lose its last usage in between.
    ReleaseAll(children_);
    SortChildren(fresh);
    children_ = std::move(fresh);
    stale_ = false;
    return children_.empty() ? nullptr : &children_;
}

bool TAnt_JavaPackage::getDropText(std::string& text, bool& flag) {
    text = "import " + packageName_ + ".*;";
    flag = true;
    return true;
}

bool TAnt_JavaPackage::buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) {
    menu.DeleteTagged(999);
    return TAnt_FoldBase::buildContextMenu(menu, withCommands, tagNode);
}

void TAnt_JavaPackage::insertChild(const std::string&, const std::string&) {
    throw EAntError("You cannot arbitrarily add files to a package");
}
void TAnt_JavaPackage::addChildren(const std::string&, const std::vector<std::string>&) {
    throw EAntError("You cannot arbitrarily add files to a package");
}
void TAnt_JavaPackage::addFiles(const std::string&) { throw EAntError("You cannot arbitrarily add files to a package"); }
void TAnt_JavaPackage::removeChild(const std::string&) {
    throw EAntError("You cannot arbitrarily delete files from a package");
}

// ---- TAnt_WorkSet ----

TAnt_WorkSet::TAnt_WorkSet(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_FoldBase(std::move(url), hill, queen) {
    SetImageIndex(33);
    SetDisplayName("Opened List");
}

// ---- TAnt_Folder ----

TAnt_Folder::TAnt_Folder(std::string url, TAnt_Project* project, TAntHill* hill, TAntQueen* queen)
    : TAnt_FoldBase(std::move(url), hill, queen), project_(project) {
    SetImageIndex(31);
    SetDisplayName(ParsedURL()->GetToken(tkFolder));
}

// Nodes made through the registered creator start without a project and look it up by the URL's
// project token on first need. A failed lookup, or a node of another type, leaves null and is
// tried again next time. No usage is taken on the project.
TAnt_Project* TAnt_Folder::FindProject() {
    if (!project_)
        project_ = dynamic_cast<TAnt_Project*>(
            Hill()->Factory().FindAnt("moxet:project//" + ParsedURL()->GetToken(tkProject)));
    return project_;
}

// The project keeps the record of what is in the folder, under the folder's URL; when no project
// is found, nothing is recorded.
void TAnt_Folder::childAdded(const std::string& url) {
    if (TAnt_Project* p = FindProject()) p->AddFolderChild(URL(), url);
}

void TAnt_Folder::childRemoved(const std::string& url) {
    if (TAnt_Project* p = FindProject()) p->RemoveFolderChild(URL(), url);
}

// Works in two modes: with commands it offers adding to this folder; without, it offers removal
// when the tagged node is a child of this folder and not itself a folder.
bool TAnt_Folder::buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) {
    bool added = TAnt_FoldBase::buildContextMenu(menu, withCommands, tagNode);
    if (withCommands) {
        menu.Add("Add to Folder...", [this] { AddFiles({}); });
        added = true;
    } else if (tagNode && tagNode->Kind() != AntKind::Folder && HasChild(tagNode->URL())) {
        // Copied as text so that the menu action does not depend on tagNode still existing when it
        // runs.
        std::string url = tagNode->URL();
        menu.Add("Remove from Folder", [this, url] { RemoveChild(url); });
        added = true;
    }
    return added;
}

// ---- TAnt_Directory ----

TAnt_Directory::TAnt_Directory(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_FoldBase(std::move(url), hill, queen) {
    SetImageIndex(31);
    dirPath_ = NormalizePathEntry(ParsedURL()->GetLastTokenValue());
    SetDisplayName(dirPath_);
    expandedByDefault_ = true;
    if (!dirPath_.empty()) watched_ = WatchDirectoryOf(dirPath_, &TAnt_Directory::Changed, this);
}

TAnt_Directory::~TAnt_Directory() {
    if (watched_) watched_->RemoveChangeListener(&TAnt_Directory::Changed, this);
    ReleaseAll(children_);
}

// Needs no stale mark, unlike the package node, because getChildren here reads the disk on every
// call.
void TAnt_Directory::Changed(void* self, void*) {
    auto* d = static_cast<TAnt_Directory*>(self);
    d->NotifyChanging(ckChildren);
    d->NotifyChanged(ckChildren);
}

// Takes over the usages the incoming nodes already carry, so callers must add one to each node
// first. That also keeps a node found in both lists alive while the old list is released.
void TAnt_Directory::SetChildren(std::vector<TAnt*> children) {
    ReleaseAll(children_);
    children_ = std::move(children);
}

// Rebuilds the list from disk each time, so a call releases the nodes the previous one returned.
// Reading does not descend: a subfolder becomes a TAnt_SubDir entry, not another listing.
const std::vector<TAnt*>* TAnt_Directory::getChildren() {
    std::vector<TAnt*> dirs, files;
    std::string base = AddTrailingBackslash(dirPath_);
    // The root has no parent, so it gets no ".." entry.
    if (!IsRootPath(base)) {
        auto* up = new TAnt_SubDir("file:///" + NormalizePathEntry(base + ".."), true, Hill(), Queen());
        up->IncProjectUsage();
        dirs.push_back(up);
    }
    std::error_code ec;
    // With an error code the iterator does not throw; a folder that cannot be read ends the loop
    // at once and shows just the parent link, if there is one.
    fs::directory_iterator it(ToNativePath(base), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code e2;
        // Uses its own error code, so one entry that cannot be examined does not end the loop
        // through ec; it is then handled as a file. Links are followed, so a link to a folder
        // counts as a folder.
        if (it->is_directory(e2)) {
            auto* sub = new TAnt_SubDir("file:///" + NormalizePathEntry(base + name), false, Hill(), Queen());
            sub->IncProjectUsage();
            dirs.push_back(sub);
        } else if (TAnt* f = FileChild(Hill(), NormalizePathEntry(base + name))) {
            files.push_back(f);
        }
    }
    // ".." sorts first: its display name is the smallest of all.
    SortChildren(dirs);
    // Folders and files are sorted apart and then joined, which puts all folders ahead of the
    // files whatever CompareChildren says.
    SortChildren(files);
    dirs.insert(dirs.end(), files.begin(), files.end());
    SetChildren(std::move(dirs));
    return children_.empty() ? nullptr : &children_;
}

void TAnt_Directory::insertChild(const std::string&, const std::string&) {
    throw EAntError("You cannot add files to a directory");
}
void TAnt_Directory::addChildren(const std::string&, const std::vector<std::string>&) {
    throw EAntError("You cannot add files to a directory");
}
void TAnt_Directory::addFiles(const std::string&) { throw EAntError("You cannot add files to a directory"); }
void TAnt_Directory::removeChild(const std::string&) { throw EAntError("You cannot delete files from a directory"); }

// ---- TAnt_System ----

TAnt_System::TAnt_System(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_Directory(std::move(url), hill, queen) {
    SetImageIndex(29);
    SetDisplayName("System");
    expandedByDefault_ = true;
}

const std::vector<TAnt*>* TAnt_System::getChildren() {
    // Linux has no drive letters: the file system's root and the home folder.
    std::vector<TAnt*> roots;
    std::vector<std::string> paths = {"\\"};
    // A home of "/" would repeat the root entry already in the list, and an unset or empty one
    // gives no path. With HOME=/home/me there are two entries.
    if (const char* home = std::getenv("HOME"); home && *home && std::string(home) != "/")
        paths.push_back(ToInternalPath(home));
    for (const auto& p : paths) {
        auto* d = new TAnt_SubDir("file:///" + p, false, Hill(), Queen());
        d->SetImageIndex(30);
        d->IncProjectUsage();
        roots.push_back(d);
    }
    SortChildren(roots);
    SetChildren(std::move(roots));
    // The root entry is always present, so this version never answers null as the base one can.
    return &children_;
}

// ---- TAnt_SubDir ----

TAnt_SubDir::TAnt_SubDir(std::string url, bool parentLink, TAntHill* hill, TAntQueen* queen)
    : TAnt_Base(std::move(url), hill, queen, AntKind::SubDir), parentLink_(parentLink) {
    SetImageIndex(32);
    std::string path = ParsedURL()->GetLastTokenValue();
    // The trailing backslash goes first, as the name after it would be empty: "\src\lib\" shows as
    // "lib". The root has no name left, so its whole path is shown.
    std::string name = ExtractFileName(RemoveTrailingBackslash(path));
    SetDisplayName(parentLink ? ".." : name.empty() ? path : name);
}

// This entry stands for a folder in a listing and has no document behind it, so the date, load,
// print and undo calls below are asserted against.
void TAnt_SubDir::setDate(AntDate) { TW_ASSERT_MSG(false, "setDate on a directory entry"); }
AntDate TAnt_SubDir::getDate() {
    TW_ASSERT_MSG(false, "getDate on a directory entry");
    return 0;
}
void TAnt_SubDir::load() { TW_ASSERT_MSG(false, "load on a directory entry"); }
void TAnt_SubDir::print() { TW_ASSERT_MSG(false, "print on a directory entry"); }
void TAnt_SubDir::undo() { TW_ASSERT_MSG(false, "undo on a directory entry"); }
void TAnt_SubDir::redo() { TW_ASSERT_MSG(false, "redo on a directory entry"); }

// ---- TAnt_Grep ----

TAnt_Grep::TAnt_Grep(std::string url, bool caseSensitive, bool recurse, std::vector<std::string> directories,
                     std::string pattern, TAntHill* hill, TAntQueen* queen)
    : TAnt_Container(std::move(url), hill, queen),
      pattern_(std::move(pattern)),
      directories_(std::move(directories)),
      recurse_(recurse),
      caseSensitive_(caseSensitive) {
    SetImageIndex(17);
    SetDisplayName("Searching for \"" + pattern_ + "\"");
    expandedByDefault_ = true;
    // The arguments were moved into the members, so the members must be read here. Both callbacks
    // hold a bare pointer to this node, which is why the destructor has to end the thread before
    // the node goes away.
    thread_ = TSearchThread::Create(
        caseSensitive_, &TAnt_Grep::SearchProgress, this,
        [this](const std::string& path, const std::string& line, bool isError, bool isFile) {
            FileFound(path, line, isError, isFile);
        },
        "*.java", directories_, pattern_, recurse_, true);
}

TAnt_Grep::~TAnt_Grep() {
    // Set before the thread is stopped, so that a StopSearch arriving meanwhile returns without
    // sending notifications from a node being destroyed.
    destroying_ = true;
    directories_.clear();
    if (thread_) {
        auto t = std::move(thread_);
        t->Terminate();
        t->WaitFor();
    }
    // Comes after the wait because FileFound appends to this list while the search runs.
    ReleaseAll(results_);
}

void TAnt_Grep::StartSearch() {
    if (thread_) thread_->Resume();
}

// Ends the search and retitles the node. Moving thread_ into a local makes it null first, so a
// repeated call has no thread to stop and the Stop command is built disabled.
void TAnt_Grep::StopSearch(bool aborted) {
    if (thread_) {
        auto t = std::move(thread_);
        t->Terminate();
        // Only an aborted search is waited for here; a completed one arrives through
        // SearchProgress, from the search's own callback.
        if (aborted && !destroying_) t->WaitFor();
    }
    if (destroying_) return;
    NotifyChanging(ckIdentity);
    SetDisplayName(std::string(aborted ? "Search ABORTED for" : "Search Complete for") + " \"" + pattern_ + "\"");
    NotifyChanged(ckIdentity);
    NotifyChanging(ckChildren);
    // Results stand in the order found until now; this one sort, between the two notifications,
    // also announces those FileFound added without telling.
    SortChildren(results_);
    NotifyChanged(ckChildren);
}

void TAnt_Grep::FileFound(const std::string& path, const std::string&, bool, bool isFile) {
    if (!isFile) return;
    TAnt* n = Hill()->Factory().GetFileAnt(Trimmed(path));
    n->IncProjectUsage();
    // Limits redrawing in long searches: finds 1 to 19 are announced singly, then only the 20th,
    // 30th and so on. The answer is worked out once, before the count rises, so that
    // NotifyChanging and NotifyChanged stay paired.
    bool tell = foundCount_ + 1 < 20 || (foundCount_ + 1) % 10 == 0;
    if (tell) NotifyChanging(ckChildren);
    results_.push_back(n);
    ++foundCount_;
    if (tell) NotifyChanged(ckChildren);
}

// The text "!" marks the end of the search and leads to the "Search Complete for" title; other
// progress text is ignored.
void TAnt_Grep::SearchProgress(void* self, const std::string& text) {
    if (text == "!") static_cast<TAnt_Grep*>(self)->StopSearch(false);
}

bool TAnt_Grep::buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) {
    if (withCommands) {
        // Whether Stop is enabled is settled as the menu is built; if the search ends while the
        // menu is open, StopSearch copes with the missing thread.
        menu.Add("Stop", [this] { StopSearch(true); }).Enabled = thread_ != nullptr;
        menu.Add("-");
    }
    TAnt_Container::buildContextMenu(menu, withCommands, tagNode);
    return true;
}

// ---- registration ----

void RegisterFolderNodes() {
    RegisterAntClass(AntKind::Package, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_JavaPackage(url, hill, queen);
    });
    RegisterAntClass(AntKind::WorkSet, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_WorkSet(url, hill, queen);
    });
    RegisterAntClass(AntKind::Folder, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        // No project is known at this point; FindProject looks it up later from the URL.
        return new TAnt_Folder(url, nullptr, hill, queen);
    });
    RegisterAntClass(AntKind::Directory, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_Directory(url, hill, queen);
    });
    RegisterAntClass(AntKind::System, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_System(url, hill, queen);
    });
}

}  // namespace ide::ants
