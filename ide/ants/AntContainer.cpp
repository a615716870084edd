/*
 * Keeps an ordered list of child nodes by URL and holds one project usage per listed entry. The
 * guarded entry points refuse a read-only container and then hand over to virtual methods of the
 * same name in lower case, which subclasses can replace. children_ is the list itself, while
 * sorted_ is a display copy that getChildren() rebuilds. An insertion resolves the URL, gets the
 * node from the factory and takes the usage; a removal first asks the child whether it may close,
 * then gives the usage back.
 */
#include "ide/ants/AntContainer.h"

#include <algorithm>

#include "ide/ants/AntHill.h"
#include "ide/ants/WorkerActions.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"
#include "platform/Assert.h"
#include "platform/FileTime.h"

namespace ide::ants {

namespace {
bool SameURL(const std::string& a, const std::string& b) {
    return TAntFactory::CacheKey(a) == TAntFactory::CacheKey(b);
}
}  // namespace

TAnt_Container::TAnt_Container(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_Base(std::move(url), hill, queen, AntKind::Container) {
    SetImageIndex(17);
    std::string path = ParsedURL()->GetLastTokenValue();
    int32_t dos = path.empty() ? -1 : platform::FileAgeDos(ToNativePath(path));
    date_ = dos == -1 ? 0 : platform::DosDateTimeToUnix(uint32_t(dos));
    uint8_t p = ParsedURL()->GetProtocol();
    if (p == protoMoxet || p == protoFile) SetDisplayName(ExtractFileName(DisplayName()));
}

TAnt_Container::~TAnt_Container() {
    // Giving back a usage can free a child and rethrow an error from its closed(); that must not
    // leave a destructor.
    try {
        ReleaseChildren();
    } catch (const std::exception& e) {
        Hill()->ShowError(e.what());
    }
}

void TAnt_Container::setText(const std::string&, const std::string&) {
    TW_ASSERT_MSG(false, "setText on a container");
}
void TAnt_Container::undo() { TW_ASSERT_MSG(false, "undo on a container"); }
void TAnt_Container::redo() { TW_ASSERT_MSG(false, "redo on a container"); }
void TAnt_Container::print() { throw EAntError("cannot print a project"); }

void TAnt_Container::CheckWritable() const {
    if (readOnly_) throw EAntError("Container is readonly");
}

void TAnt_Container::setModified(bool b) {
    // The check applies to clearing the flag too; SetModifiedFlag() skips both the check and the
    // new date.
    CheckWritable();
    modified_ = b;
    if (b) date_ = AntNow();
}

bool TAnt_Container::isBuildable() {
    if (hasChildren_) {
        for (auto& [u, n] : children_)
            if (n->isBuildable()) return true;
        return false;
    }
    return std::any_of(sorted_.begin(), sorted_.end(), [](TAnt* n) { return n->isBuildable(); });
}

const std::vector<TAnt*>* TAnt_Container::getChildren() {
    // Gives a subclass the chance to fill the list. The load() of this class does nothing, so an
    // unfilled container yields null, not an empty list.
    if (!hasChildren_) load();
    if (!hasChildren_ || children_.empty()) return nullptr;
    sorted_.clear();
    for (auto& [u, n] : children_) sorted_.push_back(n);
    std::stable_sort(sorted_.begin(), sorted_.end(), [](TAnt* a, TAnt* b) { return CompareChildren(a, b) < 0; });
    return &sorted_;
}

int TAnt_Container::IndexOfChild(const std::string& url) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (SameURL(children_[i].first, url)) return int(i);
    return -1;
}

bool TAnt_Container::HasChild(const std::string& url) const { return hasChildren_ && IndexOfChild(url) >= 0; }

TAnt* TAnt_Container::FindChild(const std::string& url) const {
    int i = hasChildren_ ? IndexOfChild(url) : -1;
    return i < 0 ? nullptr : children_[size_t(i)].second;
}

void TAnt_Container::childRemoved(const std::string&) {}

void TAnt_Container::InsertChild(const std::string& before, const std::string& url) {
    CheckWritable();
    insertChild(before, url);
}
void TAnt_Container::AddChildren(const std::string& before, const std::vector<std::string>& urls) {
    CheckWritable();
    addChildren(before, urls);
}
void TAnt_Container::AddChildNode(TAnt* node, bool allowDuplicate) {
    CheckWritable();
    addChildNode(node, allowDuplicate);
}
void TAnt_Container::RemoveChild(const std::string& url) {
    CheckWritable();
    removeChild(url);
}

void TAnt_Container::insertChild(const std::string& before, const std::string& urlIn) {
    std::string url = ResolveChildURL(urlIn);
    TAnt* node = Hill()->Factory().GetAnt(url);
    // From here on the duplicate test and the list use the spelling the node itself carries, not
    // the one asked for.
    url = node->URL();
    hasChildren_ = true;
    // A duplicate leaves before the usage is taken, so no count, notice or modified flag changes.
    if (IndexOfChild(url) >= 0) return;
    NotifyChanging(ckChildren);
    node->IncProjectUsage();
    // An empty or unlisted before appends. With A, B listed, X before B gives A, X, B; X before an
    // unlisted C gives A, B, X.
    int at = before.empty() ? -1 : IndexOfChild(before);
    if (at < 0) children_.emplace_back(url, node);
    else children_.insert(children_.begin() + at, {url, node});
    childAdded(url);
    if (FireAddinEvents && OnAddinEvent) OnAddinEvent(200, this, node);
    setModified(true);
    NotifyChanged(ckChildren);
}

void TAnt_Container::addChildren(const std::string& before, const std::vector<std::string>& urls) {
    // Sent before suspending, which would swallow it; the InsertChild() calls then stay silent, so
    // many URLs share one pair of notices.
    NotifyChanging(ckChildren);
    SuspendNotifications();
    try {
        for (const std::string& u : urls) {
            std::string canonical = Hill()->Factory().CanonicalURL(u);
            if (SameURL(canonical, URL())) {
                Hill()->ShowError("Cannot add project to itself!");
                continue;
            }
            InsertChild(before, canonical);
        }
    } catch (...) {
        // Without this a throw would leave the container's notices switched off.
        ResumeNotifications();
        throw;
    }
    ResumeNotifications();
    NotifyChanged(ckChildren);
}

void TAnt_Container::removeChild(const std::string& url) {
    int i = hasChildren_ ? IndexOfChild(url) : -1;
    if (i < 0) return;
    NotifyChanging(ckChildren);
    TAnt* child = children_[size_t(i)].second;
    // Asked while the child is still listed; a refusal, such as Cancel at the save question, keeps
    // the entry and its usage.
    if (!child->closeQuery()) return;
    if (OnAddinEvent) OnAddinEvent(201, this, child);
    // Copied because erase destroys the entry, and childRemoved() still needs the URL afterwards.
    std::string childURL = children_[size_t(i)].first;
    children_.erase(children_.begin() + i);
    std::erase(sorted_, child);
    // This may free the child, so whatever needs the node, including event 201 and the clean-up of
    // sorted_, comes before it.
    child->DecProjectUsage();
    childRemoved(childURL);
    // The removed node may be the file code completion follows.
    if (ICompletionEngine* engine = CompletionEngine()) engine->Reset();
    setModified(true);
    NotifyChanged(ckChildren);
}

void TAnt_Container::addChildNode(TAnt* node, bool allowDuplicate) {
    if (!node) return;
    hasChildren_ = true;
    // With allowDuplicate the same node can be listed twice, and each entry takes a project usage
    // of its own.
    if (!allowDuplicate && IndexOfChild(node->URL()) >= 0) return;
    NotifyChanging(ckChildren);
    node->IncProjectUsage();
    children_.emplace_back(node->URL(), node);
    childAdded(node->URL());
    if (FireAddinEvents && OnAddinEvent) OnAddinEvent(200, this, node);
    setModified(true);
    NotifyChanged(ckChildren);
}

void TAnt_Container::AppendChildRaw(const std::string& url, TAnt* node) {
    hasChildren_ = true;
    // Needed even without notices, because ReleaseChildren() gives back one usage per entry.
    node->IncProjectUsage();
    children_.emplace_back(url, node);
}

void TAnt_Container::ReleaseChildren() {
    if (hasChildren_) {
        // The list is taken out first, so code that runs while a child closes or is freed sees an
        // empty container and cannot release an entry twice.
        auto list = std::move(children_);
        children_.clear();
        sorted_.clear();
        hasChildren_ = false;
        for (auto& [u, n] : list) n->DecProjectUsage();
    } else if (!sorted_.empty()) {
        auto list = std::move(sorted_);
        sorted_.clear();
        for (TAnt* n : list) n->DecProjectUsage();
    }
}

void TAnt_Container::DecChildren() {
    // The caller's usage must be the only one; at 2 this throws before any child is released.
    if (UsageCount() != 1) throw EAntError("DecChildren on project with usage <> 1");
    if (!CloseHandled()) closed();
    ReleaseChildren();
}

std::string TAnt_Container::ResolveChildURL(const std::string& urlText) {
    URLPtr u = Hill()->GetURL(urlText);
    uint8_t p = u->GetProtocol();
    if (p != protoFtp && p != protoHttp && !u->HasToken(tkPackage)) {
        auto complete = [&](int token) {
            std::string path = u->GetToken(token);
            // Only a bare name is completed: with default directory C:\work, Main.java becomes
            // C:\work\Main.java, while sub\Main.java is left alone.
            if (!path.empty() && ExtractFilePath(path).empty())
                u = u->WithTokenValue(token, NormalizePathEntry(getDefaultDir() + "\\" + path));
        };
        if (u->HasToken(tkFilename)) complete(tkFilename);
        else if (u->HasToken(tkJava)) complete(tkJava);
        else if (u->HasToken(tkProject)) {
            // An empty project token is filled with this container's own URL behind a bracket, not
            // with a path.
            if (u->GetToken(tkProject).empty()) u = u->WithTokenValue(tkProject, "[" + URL());
            else complete(tkProject);
        }
    }
    return u->Format();
}

}  // namespace ide::ants

namespace ide::ants {

void TAnt_Container::AddFiles(const std::string& before) {
    CheckWritable();
    addFiles(before);
}

void TAnt_Container::addFiles(const std::string& before) {
    auto& choose = Hill()->Hooks().ChooseOpenFiles;
    if (!choose) return;
    std::vector<std::string> files = choose("Add files to " + DisplayName(), getDefaultDir(), FileFilter, NoChangeDir, MustExist);
    if (files.empty()) return;
    NotifyChanging(ckChildren);
    SuspendNotifications();
    struct Resume {
        TAnt_Container* c;
        ~Resume() { c->ResumeNotifications(); }
    } resume{this};
    for (std::string path : files) {
        // A name typed without extension means the Java source of that name.
        if (ExtractFileName(path).find('.') == std::string::npos && !FileExists(path) && FileExists(path + ".java"))
            path += ".java";
        std::string url = Hill()->Factory().CanonicalURL("file:///" + path);
        if (SameURL(url, URL())) {
            Hill()->ShowError("Cannot add project to itself!");
            continue;
        }
        InsertChild(before, url);
    }
    NotifyChanged(ckChildren);
}

bool TAnt_Container::buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) {
    bool added = TAnt_Base::buildContextMenu(menu, withCommands, tagNode);
    if (withCommands && Kind() == AntKind::Project) {
        menu.Add("Add Folder...", [this] {
            std::string name;
            auto& ask = Hill()->Hooks().InputQuery;
            if (!ask || !ask("Add Folder", "Enter Folder Name", name) || name.empty()) return;
            std::string url = "moxet:project:folder//" + ParsedURL()->GetLastTokenValue() + "/" + name;
            // insertChild() drops a duplicate silently, so this test is what lets the user hear of
            // it.
            if (HasChild(url)) Hill()->ShowError("Duplicate folder names are not allowed.");
            else InsertChild({}, url);
        });
        added = true;
    }
    if (tagNode && tagNode->Kind() == AntKind::Folder && HasChild(tagNode->URL())) {
        // The item keeps the URL, not the node: if the folder is no longer listed at the click,
        // RemoveChild() finds nothing and returns.
        std::string url = tagNode->URL();
        menu.Add("Remove Folder", [this, url] { RemoveChild(url); });
        added = true;
    }
    return added;
}

}  // namespace ide::ants
