/*
 * Maps each URL to one live node and picks the registered maker that creates it. A request runs
 * through ResolveQueen, which rewrites the URL to its canonical form, then through the maker's
 * OwnerURL and the cache; a node is created only on a miss. The factory lock spans lookup and
 * creation, while the cache lock guards the map; where both are taken, the factory lock comes
 * first. Saving, refreshing and renaming work on a copied list from ListAnts, so nodes are called
 * without the cache lock held.
 */
#include "ide/ants/AntFactory.h"

#include <algorithm>

#include "ide/ants/AntContainer.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

TAntFactory::~TAntFactory() {
    LockGuard c(cacheLock_);
    cache_.clear();  // nodes still cached are not freed
}

std::string TAntFactory::CacheKey(const std::string& url) {
    size_t scheme = url.find("//");
    if (scheme == std::string::npos) return url;  // a bare path
    return AnsiLowerCase(url.substr(0, scheme + 2)) + url.substr(scheme + 2);
}

void TAntFactory::RegisterQueen(std::unique_ptr<TAntQueen> queen) {
    Registration r;
    // Both lists are read once, before the maker is moved into the registration; later changes in
    // what the maker returns are not seen. FindQueen tries registrations in the order they were
    // added.
    r.patterns = queen->GetPatterns();
    r.protocols = queen->GetProtocols();
    r.queen = std::move(queen);
    queens_.push_back(std::move(r));
}

// Expects a URL that is already canonical, since only the key folding of CacheKey is applied here.
TAnt* TAntFactory::LookupAnt(const std::string& url) {
    LockGuard c(cacheLock_);
    auto it = cache_.find(CacheKey(url));
    return it == cache_.end() ? nullptr : it->second;
}

size_t TAntFactory::CacheSize() {
    LockGuard c(cacheLock_);
    return cache_.size();
}

TAnt* TAntFactory::GetAnt(const std::string& url, int /*capacityHint*/) {
    // Held from lookup to insertion, so two threads asking for the same URL cannot both create a
    // node.
    LockGuard g(factoryLock_);
    std::string key = url;
    TAntQueen* queen = ResolveQueen(key);
    // The owner's URL replaces the key, so both the lookup and the creation below use the owner,
    // not the URL asked for.
    if (queen) key = queen->OwnerURL(key);
    if (TAnt* found = LookupAnt(key)) return found;

    TAnt* node = queen ? queen->CreateAnt(key) : nullptr;
    // A URL without a maker, or one its maker declines with null, still gets a node.
    if (!node) node = new TAnt_Unknown(key, hill_, nullptr);
    {
        LockGuard c(cacheLock_);
        // The key comes from the node's own URL, which may differ from the one requested. Uncache
        // searches by that same URL and would otherwise miss the entry.
        std::string nodeKey = CacheKey(node->URL());
        auto it = cache_.find(nodeKey);
        if (it != cache_.end() && it->second != node) {
            // The maker made a node under a URL that already has one: the
            // living node stays the only one, the new one goes.
            TAnt* existing = it->second;
            if (node->Queen()) node->Queen()->FreeAnt(node);
            else delete node;
            return existing;
        }
        cache_[nodeKey] = node;
    }
    node->cached_ = true;
    return node;
}

// Never creates a node: null means either that no maker takes the URL or that its node is not
// cached.
TAnt* TAntFactory::FindAnt(const std::string& url) {
    LockGuard g(factoryLock_);
    std::string key = url;
    if (!ResolveQueen(key)) return nullptr;
    return LookupAnt(key);
}

std::string TAntFactory::CanonicalURL(const std::string& url) {
    LockGuard g(factoryLock_);
    std::string key = url;
    // The result is ignored on purpose: ResolveQueen writes to key only once it has a canonical
    // form, so an unresolved URL comes back unchanged.
    ResolveQueen(key);
    return key;
}

TAntQueen* TAntFactory::ResolveQueen(std::string& url) {
    TAntQueen* queen = FindQueen(url);
    if (!queen) return nullptr;
    std::string canonical = queen->CanonicalURL(url);
    if (canonical.empty()) return nullptr;
    url = canonical;
    // The canonical form may belong to a different maker than the original spelling, so the search
    // is repeated. This can still give null after url has been rewritten.
    return FindQueen(url);
}

TAntQueen* TAntFactory::FindQueen(const std::string& url) {
    URLPtr u = hill_->GetURL(url);
    auto contains = [](const std::vector<std::string>& list, std::string_view s) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return AnsiSameText(e, s); });
    };
    Registration* candidate = nullptr;
    for (auto& r : queens_) {
        uint8_t p = u->GetProtocol();
        // For ftp, http and file URLs a maker with patterns is judged by them alone; its protocol
        // list counts only for other protocols or when it has no patterns.
        if (!r.patterns.empty() && (p == protoFtp || p == protoHttp || p == protoFile)) {
            std::string path = u->GetToken(tkFilename);
            std::string name = ExtractFileName(path);
            std::string ext = ExtractFileExt(path);
            // Patterns are written without the dot: "C:\src\Main.java" gives ".java", which is cut
            // to "java" before the comparison.
            if (!ext.empty()) ext.erase(0, 1);
            // A folder matches only the pattern "\"; "*" stands for files, with or without an
            // extension.
            if (name.empty() || DirectoryExists(path)) {
                if (contains(r.patterns, "\\")) candidate = &r;
            } else if (!ext.empty()) {
                if (contains(r.patterns, "*") || contains(r.patterns, ext)) candidate = &r;
            } else if (contains(r.patterns, "*")) {
                candidate = &r;
            }
        } else if (!r.protocols.empty() && contains(r.protocols, TURL::ProtocolName(p))) {
            candidate = &r;
        }
        // A match only nominates the maker. If Accepts refuses the URL, the search goes on to
        // later registrations.
        if (candidate && candidate->queen->Accepts(url)) return candidate->queen.get();
    }
    return nullptr;
}

void TAntFactory::Cache(TAnt* node) {
    LockGuard g(factoryLock_);
    {
        LockGuard c(cacheLock_);
        auto [it, inserted] = cache_.emplace(CacheKey(node->URL()), node);
        // On a clash the entry already in the map stays, and the error is shown instead of thrown.
        if (!inserted && it->second != node) hill_->ShowError("Duplicate node URL in cache: " + node->URL());
    }
    node->cached_ = true;
}

bool TAntFactory::Uncache(TAnt* node) {
    LockGuard g(factoryLock_);
    LockGuard c(cacheLock_);
    bool removed = false;
    if (node->cached_) {
        auto it = cache_.find(CacheKey(node->URL()));
        // The pointer is compared as well as the key, so another node that holds the same URL is
        // not removed.
        if (it != cache_.end() && it->second == node) {
            cache_.erase(it);
            removed = true;
        }
        node->cached_ = false;
    }
    return removed;
}

void TAntFactory::UncacheOnZero(TAnt* node) {
    LockGuard c(cacheLock_);
    if (!node->cached_) return;
    auto it = cache_.find(CacheKey(node->URL()));
    // Only this node's own entry: a newer node of the URL keeps its place.
    if (it != cache_.end() && it->second == node) cache_.erase(it);
}

// Frees one node per pass and then searches the map again, because a destructor can change the
// usage of other nodes; a file node, for instance, gives back its generated nodes.
void TAntFactory::FreeIdleNodes() {
    for (;;) {
        TAnt* idle = nullptr;
        {
            LockGuard g(factoryLock_);
            LockGuard c(cacheLock_);
            for (auto& [k, n] : cache_)
                if (n->usage_ == 0 && !n->dying_) {
                    idle = n;
                    break;
                }
            if (!idle) return;
            // Marked and removed while both locks are held, so no lookup can hand the node out
            // again. The free itself runs after the locks are released, as it may call back into
            // the factory.
            idle->dying_ = true;
            cache_.erase(CacheKey(idle->URL()));
        }
        FreeAnt(idle);
    }
}

void TAntFactory::FreeAnt(TAnt* node) {
    // The maker frees its own nodes and may override how; a node without a maker, such as the
    // TAnt_Unknown from GetAnt, is deleted directly.
    if (node->Queen()) node->Queen()->FreeAnt(node);
    else delete node;
}

// Copies the pointers under the lock and filters them after releasing it. The pointers carry no
// usage reference.
std::vector<TAnt*> TAntFactory::ListAnts(bool loadedOnly, bool modifiedOnly) {
    std::vector<TAnt*> nodes;
    {
        LockGuard c(cacheLock_);
        for (auto& [k, n] : cache_) nodes.push_back(n);
    }
    std::vector<TAnt*> out;
    for (TAnt* n : nodes)
        if ((!loadedOnly || n->isLoaded()) && (!modifiedOnly || n->isModified())) out.push_back(n);
    return out;
}

namespace {
bool IsFileOrProject(TAnt* n) {
    switch (n->Kind()) {
    case AntKind::TextFile: case AntKind::JavaFile: case AntKind::Project: case AntKind::HTMLFile:
    case AntKind::ImageFile: case AntKind::DeployableFile: case AntKind::BinaryDeployableFile:
    case AntKind::IDLFile:
        return true;
    default:
        return false;
    }
}
}  // namespace

TSaveCounter TAntFactory::SaveAll() {
    auto& hooks = hill_->Hooks();
    if (hooks.SuspendWatcher) hooks.SuspendWatcher(true);
    // Resumes the watcher on every way out, including the exception thrown at the end.
    struct Resume {
        TAntShellHooks& h;
        ~Resume() { if (h.SuspendWatcher) h.SuspendWatcher(false); }
    } resume{hooks};
    TSaveCounter c;
    std::vector<std::string> failed;
    for (TAnt* n : ListAnts(false, false)) {
        if (!IsFileOrProject(n)) continue;
        ++c.Total;
        if (n->isLoaded()) ++c.InMemory;
        if (n->isModified()) {
            ++c.Modified;
            // One file that cannot be saved does not keep the others from
            // being saved; each failure is named at the end.
            try {
                n->save(false, false);
            } catch (const std::exception& e) {
                std::string text = n->DisplayName() + ": " + e.what();
                if (auto* p = dynamic_cast<const EProjectFileError*>(&e)) text += " " + p->Reason();
                failed.push_back(std::move(text));
            }
            // Asked again after the save, so a save that returns without clearing the change is
            // not counted as saved. With three modified files and one failure, Modified is 3,
            // Saved 2 and StillModified 1.
            if (n->isModified()) {
                ++c.StillModified;
            } else {
                ++c.Saved;
                hill_->ShowStatus("Saved:", n->URL());
            }
        }
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "Total nodes(%d)  Files in memory(%d)  Files Modified(%d)  Files Saved(%d)",
                  c.Total, c.InMemory, c.Modified, c.Saved);
    hill_->ShowStatus("Save All:", buf);
    if (!failed.empty()) {
        std::string text = "Cannot save";
        for (const std::string& f : failed) text += "\n" + f;
        // Thrown after the status line, so the counts are shown even when the caller gets no
        // counter back.
        throw EAntError(text);
    }
    return c;
}

void TAntFactory::RefreshStructures() {
    for (TAnt* n : ListAnts(true, false))
        if (n->hasStructure() && (n->Kind() == AntKind::TextFile || n->Kind() == AntKind::JavaFile))
            n->rebuildStructure();
}

void TAntFactory::ClearCloseMarks() {
    LockGuard c(cacheLock_);
    for (auto& [k, n] : cache_) n->closeHandled_ = false;
}

void TAntFactory::RenameContainerChild(const std::string& oldURL, const std::string& newURL) {
    std::vector<TAnt*> tried;
    for (;;) {
        TAnt_Container* hit = nullptr;
        // The list is taken anew for each container, since removing and inserting children can
        // change the cache. The tried list ends the loop even if a container still has the old
        // child afterwards.
        for (TAnt* n : ListAnts(false, false)) {
            auto* c = dynamic_cast<TAnt_Container*>(n);
            if (c && c->HasChild(oldURL) && std::find(tried.begin(), tried.end(), n) == tried.end()) {
                hit = c;
                break;
            }
        }
        if (!hit) return;
        tried.push_back(hit);  // each container is tried once
        hit->SuspendNotifications();
        try {
            hit->RemoveChild(oldURL);
        } catch (...) {
            hit->ResumeNotifications();
            throw;
        }
        hit->ResumeNotifications();
        hit->InsertChild("", newURL);
        if (AnsiSameText(oldURL, newURL)) return;
    }
}

}  // namespace ide::ants
