/*
 * Lets add-ins hold and use a node of the model through a facade that counts the usages it has
 * taken. FacadeOfUrl finds the node on the main thread and wraps it; the facade's methods then
 * fetch it with Node() and do nearly all their work through OnMain. Once the last reference is
 * given back the facade is detached: its node is null and its methods answer false, 0, an empty
 * value or nothing at all. A mutex covers the node pointer and the count, and is released before
 * any wait for the main thread.
 */
#include "ide/addins/NodeFacade.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ide/addins/AddinShell.h"
#include "ide/addins/OnMain.h"
#include "ide/ants/Ant.h"
#include "ide/ants/AntContainer.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/TaggedProperty.h"
#include "ide/ants/filenodes/TextFileNode.h"
#include "ide/app/MainFrame.h"
#include "ide/browser/BrowseForm.h"
#include "ide/bridge/BuildStorage.h"
#include "ide/util/PathForm.h"

namespace ide::addins {

namespace {

// Cuts control characters as well as spaces from both ends, so " a b" with a line end after it
// gives "a b", and a blank string gives "". The byte is taken as unsigned so that UTF-8 bytes
// above 127 don't count as blank.
std::string Trimmed(const std::string& url) {
    auto blank = [](unsigned char c) { return c <= ' '; };
    std::size_t a = 0, b = url.size();
    while (a < b && blank(url[a])) ++a;
    while (b > a && blank(url[b - 1])) --b;
    return url.substr(a, b - a);
}

// The text of a node as it stands now: a text node's own text (its open
// buffer), else the file behind it.
class NodeText final : public bridge::IStorageSource {
public:
    // The usage taken here keeps the node for as long as the storage holds this source, even if
    // the facade lets go of it earlier. The node must not be null.
    NodeText(ants::TAnt* node, std::string path) : node_(node), path_(std::move(path)) { node_->IncUsage(); }
    ~NodeText() override { node_->DecUsage(); }

    std::string Text() override {
        std::string text;
        // Tells an empty buffer from a node without one: an emptied text node must answer "" and
        // not the older text of its file.
        bool done = false;
        OnMain([&] {
            if (auto* t = dynamic_cast<ants::TAnt_TextFile*>(node_)) {
                text = t->createReaderWriter()->GetText();
                done = true;
            }
        });
        if (done) return text;
        // Binary mode keeps the line ends as they are. A file that can't be opened reads as "".
        std::ifstream in(ToNativePath(path_), std::ios::binary);
        std::stringstream s;
        if (in) s << in.rdbuf();
        return s.str();
    }
    void SetText(const std::string& text) override {
        if (auto* t = dynamic_cast<ants::TAnt_TextFile*>(node_)) {
            auto rw = t->createReaderWriter();
            // The whole text is replaced: everything is deleted, then the new text goes in at 0.
            // For a text node this changes the buffer and leaves the writing of the file to a
            // save.
            rw->Delete(0, rw->GetSize());
            rw->Insert(0, text.data(), static_cast<int64_t>(text.size()));
            return;
        }
        std::ofstream out(ToNativePath(path_), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    int64_t Date() override { return -1; }

private:
    ants::TAnt* node_;
    std::string path_;
};

// Gives null for a null node too, so the project methods below need one test for both a detached
// facade and a node that isn't a project.
ants::TAnt_Project* AsProject(ants::TAnt* node) { return dynamic_cast<ants::TAnt_Project*>(node); }

}  // namespace

// Null for a blank URL, without a model, or when the factory has no node for the URL. Surrounding
// blanks are cut first, as addChild and removeChild do.
bridge::ComPtr<bridge::ComAnt> FacadeOfUrl(const std::string& url) {
    std::string u = Trimmed(url);
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (u.empty() || !hill) return nullptr;
    ants::TAnt* node = nullptr;
    OnMain([&] { node = hill->Factory().GetAnt(u); });
    if (!node) return nullptr;
    return bridge::ComPtr<bridge::ComAnt>(new TComAnt(node));
}

TComAnt::TComAnt(ants::TAnt* node) : node_(node) {
    if (node_) {
        node_->IncUsage();
        // The count matches the usages this facade holds on the node, and the two must change
        // together.
        references_ = 1;
    }
}

TComAnt::~TComAnt() {
    // The node and count are taken out under the lock but given back after it. Each usage still
    // held is returned, so a facade dropped with a count of 3 calls DecUsage three times.
    ants::TAnt* node = nullptr;
    int refs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        node = node_;
        refs = references_;
        node_ = nullptr;
    }
    if (node) OnMain([&] {
            while (refs-- > 0) node->DecUsage();
        });
}

// Null once the facade is detached, so every caller tests the result.
ants::TAnt* TComAnt::Node() {
    std::lock_guard<std::mutex> lock(mutex_);
    return node_;
}

void TComAnt::incrementUsage() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A detached facade can't be brought back by counting up again.
    if (!node_) return;
    node_->IncUsage();
    ++references_;
}

// Gives back one reference; the last one detaches the facade.
void TComAnt::decrementUsage() {
    // With a count of 2 the node just loses one usage and stays attached. With a count of 1 the
    // pointer is cleared first, so no other call can fetch it, and the last usage is given back on
    // the main thread after the lock is released.
    ants::TAnt* last = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!node_) return;
        if (references_ > 1) {
            --references_;
            node_->DecUsage();
            return;
        }
        last = node_;
        node_ = nullptr;
        references_ = 0;
    }
    OnMain([last] { last->DecUsage(); });
}

std::string TComAnt::getUrl() {
    ants::TAnt* n = Node();
    return n ? n->URL() : std::string();
}

void TComAnt::save(bool) {
    // The add-in's flag isn't passed on; the node is saved with both of its own flags false.
    if (ants::TAnt* n = Node()) OnMain([n] { n->save(false, false); });
}

std::optional<std::vector<std::string>> TComAnt::getChildren() {
    std::vector<std::string> urls;
    if (ants::TAnt* n = Node()) OnMain([&] {
            if (const std::vector<ants::TAnt*>* children = n->getChildren())
                for (ants::TAnt* c : *children) urls.push_back(c->URL());
        });
    return urls;  // an empty list, never the no-list marker
}

int32_t TComAnt::addChild(const std::string& url) {
    auto* container = dynamic_cast<ants::TAnt_Container*>(Node());
    ants::TAntHill* hill = ants::TAntHill::Instance();
    // The cast gives null for a detached facade as well as for a node that can't hold children, so
    // both answer 0.
    if (!container || !hill || Trimmed(url).empty()) return 0;
    bool added = false;
    OnMain([&] {
        ants::TAnt* child = hill->Factory().GetAnt(Trimmed(url));
        if (!child) return;
        // Keeps the child alive through the insertion and the search after it, even when the
        // container refuses it.
        child->IncUsage();
        try {
            container->InsertChild("", child->URL());
            const std::vector<ants::TAnt*>* children = container->getChildren();
            // Success is read from the list afterwards, not from the call itself, so a child that
            // was already there can answer 1 too.
            added = children && std::find(children->begin(), children->end(), child) != children->end();
        } catch (const std::exception& e) {
            // A refused add (a read-only container) answers failure and says why.
            if (AddinShell().frame && AddinShell().frame()) AddinShell().frame()->ShowStatusText("", e.what());
        }
        child->DecUsage();
    });
    return added ? 1 : 0;
}

int32_t TComAnt::removeChild(const std::string& url, bool discard1, bool discard2) {
    auto* container = dynamic_cast<ants::TAnt_Container*>(Node());
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!container || !hill || Trimmed(url).empty()) return 0;
    bool removed = false;
    OnMain([&] {
        ants::TAnt* child = hill->Factory().GetAnt(Trimmed(url));
        if (!child) return;
        child->IncUsage();
        try {
            // Changes are dropped only when both flags are set, and before the removal, so that
            // the child is no longer marked as modified when it leaves.
            if (discard1 && discard2) child->setModified(false);
            container->RemoveChild(child->URL());
            const std::vector<ants::TAnt*>* children = container->getChildren();
            // Having no list at all counts as removed, and so does a URL that wasn't among the
            // children, provided RemoveChild doesn't throw.
            removed = !children || std::find(children->begin(), children->end(), child) == children->end();
        } catch (const std::exception& e) {
            if (AddinShell().frame && AddinShell().frame()) AddinShell().frame()->ShowStatusText("", e.what());
        }
        child->DecUsage();
    });
    return removed ? 1 : 0;
}

void TComAnt::make() {
    if (ants::TAnt* n = Node()) OnMain([n] {
            // False asks the compile hook for a make; rebuild passes true. Without the hook
            // nothing happens.
            if (AddinShell().compile) AddinShell().compile(n, false);
        });
}

void TComAnt::rebuild() {
    if (ants::TAnt* n = Node()) OnMain([n] {
            if (AddinShell().compile) AddinShell().compile(n, true);
        });
}

bool TComAnt::isBuildable() {
    bool b = false;
    if (ants::TAnt* n = Node()) OnMain([&] { b = n->isBuildable(); });
    return b;
}

bool TComAnt::isRunnable() {
    bool b = false;
    if (ants::TAnt* n = Node()) OnMain([&] { b = n->isRunnable(); });
    return b;
}

bool TComAnt::isOpen() {
    bool b = false;
    // Open means loaded here; it doesn't tell whether a browser shows the node.
    if (ants::TAnt* n = Node()) OnMain([&] { b = n->isLoaded(); });
    return b;
}

void TComAnt::reload() {
    // Nodes that aren't text files are skipped.
    if (auto* t = dynamic_cast<ants::TAnt_TextFile*>(Node())) OnMain([t] { t->reload(); });
}

void TComAnt::run() {
    ants::TAnt* n = Node();
    if (!n) return;
    OnMain([n] {
        // Being runnable isn't enough: only HTML and Java files are handed to the run hook, and
        // other kinds are ignored.
        bool runnable = n->isRunnable() && (n->Kind() == ants::AntKind::HTMLFile || n->Kind() == ants::AntKind::JavaFile);
        if (runnable && AddinShell().run) AddinShell().run(n);
    });
}

bridge::ComPtr<bridge::ComStorage> TComAnt::getStorage() {
    ants::TAnt* n = Node();
    if (!n) return nullptr;
    // The path is the last token of the node's URL, or the whole URL when there is no parsed one.
    // The storage gets it in native form, while NodeText keeps the model's form and converts it on
    // each file access.
    std::string path = n->ParsedURL() ? n->ParsedURL()->GetLastTokenValue() : n->URL();
    return bridge::ComPtr<bridge::ComStorage>(
        new bridge::TComStorage(ToNativePath(path), std::make_unique<NodeText>(n, path), platform::MainDispatcher()));
}

void TComAnt::setProperty(const std::string& name, const std::string& value) {
    ants::TAnt* n = Node();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!n || !hill) return;
    OnMain([&] {
        // A project keeps the setting itself, by name. For other nodes it is stored in the active
        // project under the node's URL, and is dropped when no project is active. The IDL category
        // is used for a project's "OrbixPath" and for IDL files; the rest goes to the system
        // category.
        if (ants::TAnt_Project* p = AsProject(n)) {
            if (name == "SourcePath" || name == "BrowserSourcePath")
                p->StorePaths();
            else if (name == "CompilerSourcePath")
                p->SetSourcePath(value);
            else
                p->WriteSettingByName(name == "OrbixPath" ? ants::catIdl : ants::catSys, name, value);
            return;
        }
        if (ants::TAnt_Project* active = hill->ProjectList().ActiveProject())
            active->WriteNodeSetting(n->URL(), n->Kind() == ants::AntKind::IDLFile ? ants::catIdl : ants::catSys, value,
                                     ants::LookupSettingKey(name));
    });
}

std::string TComAnt::getProperty(const std::string& name) {
    ants::TAnt* n = Node();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    std::string value;
    if (!n || !hill) return value;
    OnMain([&] {
        // Looks in the same places as setProperty: the project itself, or the active project under
        // the node's URL. The value stays "" when there is no active project.
        if (ants::TAnt_Project* p = AsProject(n)) {
            if (name == "SourcePath" || name == "BrowserSourcePath")
                value = p->GetSourcePath();
            else if (name == "CompilerSourcePath")
                value = p->GetBrowsePath();
            else
                p->ReadSettingByName(name == "OrbixPath" ? ants::catIdl : ants::catSys, name, value);
            return;
        }
        if (ants::TAnt_Project* active = hill->ProjectList().ActiveProject())
            active->ReadNodeSetting(n->URL(), n->Kind() == ants::AntKind::IDLFile ? ants::catIdl : ants::catSys,
                                    ants::LookupSettingKey(name), value);
    });
    return value;
}

int32_t TComAnt::getTimestamp() {
    int64_t date = 0;
    if (ants::TAnt* n = Node()) OnMain([&] { date = n->getDate(); });
    return static_cast<int32_t>(date);
}

std::string TComAnt::getSourcePath() {
    std::string v;
    // Only projects have paths; other nodes answer "".
    if (ants::TAnt_Project* p = AsProject(Node())) OnMain([&] { v = p->GetSourcePath(); });
    return v;
}

std::string TComAnt::getClassPath() {
    std::string v;
    if (ants::TAnt_Project* p = AsProject(Node())) OnMain([&] { v = p->GetClassPath(); });
    return v;
}

std::string TComAnt::getOutputDirectory() {
    std::string v;
    if (ants::TAnt_Project* p = AsProject(Node())) OnMain([&] { v = p->GetOutPath(); });
    return v;
}

// The given path is not used: the project's current paths are stored again.
void TComAnt::setSourcePath(const std::string&) {
    if (ants::TAnt_Project* p = AsProject(Node())) OnMain([p] { p->StorePaths(); });
}

void TComAnt::setClassPath(const std::string& path) {
    if (ants::TAnt_Project* p = AsProject(Node())) OnMain([&] { p->SetClassPath(path); });
}

void TComAnt::setOutputDirectory(const std::string& path) {
    if (ants::TAnt_Project* p = AsProject(Node())) OnMain([&] { p->SetOutPath(path); });
}

bool TComAnt::isUndoable() {
    bool b = false;
    if (ants::TAnt* n = Node()) OnMain([&] { b = n->canUndo(); });
    return b;
}

void TComAnt::undo() {
    if (ants::TAnt* n = Node()) OnMain([n] { n->undo(); });
}

bool TComAnt::isRedoable() {
    bool b = false;
    if (ants::TAnt* n = Node()) OnMain([&] { b = n->canRedo(); });
    return b;
}

void TComAnt::redo() {
    if (ants::TAnt* n = Node()) OnMain([n] { n->redo(); });
}

void TComAnt::preventUndo() {
    if (ants::TAnt* n = Node()) OnMain([n] { n->preventUndo(); });
}

bool TComAnt::isReadOnly() {
    bool b = false;
    if (ants::TAnt* n = Node()) OnMain([&] { b = n->isReadOnly(); });
    return b;
}

bool TComAnt::getModified() {
    bool b = false;
    if (ants::TAnt* n = Node()) OnMain([&] { b = n->isModified(); });
    return b;
}

// Out of every browser's work set, its changes dropped; neither saved nor unloaded.
void TComAnt::close() {
    ants::TAnt* n = Node();
    if (!n) return;
    OnMain([n] {
        // Comes before the test for a main window, so the changes are dropped even when there are
        // no browsers to leave.
        n->setModified(false);
        app::TMainFrame* frame = AddinShell().frame ? AddinShell().frame() : nullptr;
        if (!frame) return;
        // Goes through every browser, since the node may be open in several; those that aren't a
        // TBrowseForm are passed over.
        for (int i = 0; i < frame->BrowserCount(); ++i)
            if (auto* form = dynamic_cast<browser::TBrowseForm*>(frame->Browser(i)))
                form->Intf().RemoveFromOpened(n->URL());
    });
}

}  // namespace ide::addins
