/*
 * Carries a model node from parsing its URL at construction, through counting its users, to
 * freeing it. The DecUsage that brings the count to zero marks the node dying and frees it, and
 * the destructor then sends the ckGone notice. A project use is counted on top of an ordinary use,
 * so it keeps the node alive as well. NotifyChanging goes out before a change and NotifyChanged
 * after it; both stay silent while notifications are suspended.
 */
#include "ide/ants/Ant.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "ide/ants/AntHill.h"
#include "ide/util/TextConv.h"
#include "platform/Assert.h"
#include "platform/Dispatcher.h"

namespace ide::ants {

AntDate AntNow() { return static_cast<AntDate>(std::time(nullptr)); }

TAnt::TAnt(std::string url, TAntHill* hill, TAntQueen* queen)
    : url_(std::move(url)), queen_(queen), hill_(hill) {
    parsedUrl_ = hill_->GetURL(url_);
    displayName_ = parsedUrl_->GetDisplayName();
}

TAnt::~TAnt() {
    // Internal-consistency checks: reported, the free goes on.
    if (usage_ > 0) hill_->ShowError("Ant destroyed while still in use");
    try {
        NotifyChanging(ckGone);
    } catch (const std::exception& e) {
        hill_->ShowError(e.what());
    }
    listeners_.reset();
    if (readerWriters_ > 0) hill_->ShowError("Ant destroyed while reader/writer open");
    if (viewers_ > 0) hill_->ShowError("Ant destroyed while a viewer was open");
}

void TAnt::SetURL(std::string url) {
    // Parsing comes first because the move takes the text out of url; if parsing throws, the node
    // keeps its old URL.
    parsedUrl_ = hill_->GetURL(url);
    url_ = std::move(url);
}

bool TAnt::closeQuery() {
    bool result = true;
    if (isModified()) {
        if (OnAddinNodeEvent && !OnAddinNodeEvent(502, this)) return false;
        auto& ask = hill_->Hooks().AskYesNoCancel;
        // With no question hook the answer is No: the close goes ahead and the changes are not
        // saved.
        AskAnswer a = ask ? ask("Save changes to " + parsedUrl_->GetLastTokenValue() + "?") : AskAnswer::No;
        if (a == AskAnswer::Cancel) result = false;
        else if (a == AskAnswer::Yes) save(false, false);
    }
    return result;
}

void TAnt::IncUsage() {
    LockGuard g(hill_->Factory().FactoryLock());
    // DecUsage sets dying_ under this same lock, so a node on its way to being freed cannot gain a
    // new user.
    if (dying_) throw EAntError("Ant incremented usage during death: " + url_);
    ++usage_;
}

int TAnt::UsageCount() const {
    LockGuard g(hill_->Factory().FactoryLock());
    return usage_;
}

bool TAnt::IsInUse() const { return UsageCount() > 0; }

void TAnt::DecUsage() {
    TAntFactory& factory = hill_->Factory();
    Lock& lock = factory.FactoryLock();
    std::exception_ptr closeError;
    bool freeNow = false;
    lock.Enter();
    if (usage_ == 0) {
        lock.Leave();
        throw EAntError("Ant Usage count decremented below 0 = \"" + url_ + "\"");
    }
    if (dying_) {
        lock.Leave();
        return;
    }
    // The last user runs closed() with the lock released. Another thread can add a use meanwhile,
    // so the count is lowered and tested only after re-entering: if it rose from 1 to 2, it drops
    // back to 1 and the node lives on.
    if (usage_ == 1 && !closeHandled_) {
        lock.Leave();
        try {
            closed();
        } catch (...) {
            // The error is held until the count has dropped and the node is freed; thrown at once,
            // it would leave this use counted.
            closeError = std::current_exception();
        }
        lock.Enter();
    }
    if (--usage_ == 0) {
        dying_ = true;
        if (cached_) factory.UncacheOnZero(this);
        freeNow = true;
    }
    lock.Leave();

    if (freeNow) {
        // Nodes are freed on the main thread; a worker waits until that is done.
        auto freeStep = [this, &factory] {
            if (cached_) factory.FreeAnt(this);
            else delete this;
        };
        platform::Dispatcher* d = platform::MainDispatcher();
        // Without a dispatcher the free runs on the calling thread. After this step no member may
        // be touched, since the node may be gone; the rethrow needs only a local.
        if (!d || d->IsMainThread()) freeStep();
        else d->Send(freeStep);
    }
    if (closeError) std::rethrow_exception(closeError);
}

bool TAnt::buildContextMenu(TAntMenu& menu, bool withCommands, TAnt*) {
    auto& show = hill_->Hooks().ShowClassHierarchy;
    AntKind k = Kind();
    bool fits = k == AntKind::JavaFile || k == AntKind::Project || k == AntKind::Container || k == AntKind::Folder ||
                k == AntKind::Package || k == AntKind::WorkSet;
    // Nodes made outside the factory (a hierarchy's own classes) get no item.
    if (!withCommands || !show || !fits || !queen_) return false;
    menu.Add("Class &Hierarchy", [show, this] { show(this); }, 25626);
    return true;
}

void TAnt::IncProjectUsage() {
    // Goes first: if it throws for a dying node, the project count stays unchanged.
    IncUsage();
    ++projectUsage_;
    inProject_ = true;
}

void TAnt::DecProjectUsage() {
    if (projectUsage_.load() == 0) throw EAntError("Ant Project Usage count decremented below 0");
    --projectUsage_;
    // Must come last, as it can delete this node.
    DecUsage();
}

void TAnt::EndReadWrite() {
    if (readerWriters_.load() == 0) throw EAntError("ReadWriteCount decremented past 0");
    --readerWriters_;
}

void TAnt::RemoveViewer() {
    if (viewers_.load() == 0) throw EAntError("Viewer Count Decremented past ZERO");
    --viewers_;
}

void TAnt::ResumeNotifications() {
    int v = notifySuspend_.load();
    // A failed exchange reloads v, so concurrent calls each take off one level and the count never
    // falls below 0. From 2 it goes to 1 and notices stay off; a resume without a suspend does
    // nothing.
    while (v > 0 && !notifySuspend_.compare_exchange_weak(v, v - 1)) {
    }
}

void TAnt::AddListener(IAntListener* listener) {
    {
        // Two threads adding the first listener could otherwise each create a list, and one
        // registration would be lost.
        LockGuard g(listenerCreateLock_);
        if (!listeners_) listeners_ = std::make_unique<XThreadList<IAntListener*>>();
    }
    auto& list = listeners_->LockList();
    if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
    listeners_->UnlockList();
}

void TAnt::RemoveListener(IAntListener* listener) {
    if (!listeners_) return;
    auto& list = listeners_->LockList();
    std::erase(list, listener);
    listeners_->UnlockList();
}

void TAnt::NotifyChanging(int kind) {
    if (notifySuspend_.load() != 0) return;
    hill_->Notify(this, false, kind);
    if (!listeners_ || kind != ckGone) return;
    for (IAntListener* l : listeners_->CopyList()) l->AntGone(this);
}

void TAnt::NotifyChanged(int kind) {
    if (notifySuspend_.load() != 0) return;
    hill_->Notify(this, true, kind);
    if (!listeners_) return;
    for (IAntListener* l : listeners_->CopyList()) {
        if (kind == ckIdentity || kind == ckContent) l->AntChanged(this);
        else if (kind == ckChildren) l->ChildrenChanged(this);
        else if (kind == ckStructure) l->StructureChanged(this);
    }
}

void TAnt::Rename(const std::string& newName) {
    NotifyChanging(ckIdentity);
    std::string old = displayName_;
    displayName_ = newName;
    setText(old, newName);
    setModified(true);
    NotifyChanged(ckIdentity);
}

void TAnt::UnloadIfIdle() {
    if (isLoaded() && !isModified() && readerWriters_.load() == 0 && viewers_.load() == 0) unload();
}

void TAnt_Base::print() { TW_ASSERT_MSG(false, "print is not supported by this node"); }
void TAnt_Base::undo() { TW_ASSERT_MSG(false, "undo is not supported by this node"); }
void TAnt_Base::redo() { TW_ASSERT_MSG(false, "redo is not supported by this node"); }

TAnt_Unknown::TAnt_Unknown(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_Base(std::move(url), hill, queen, AntKind::Unknown) {
    SetImageIndex(1);
    std::string name = ParsedURL()->GetLastTokenValue();
    SetDisplayName(name.empty() ? "<unknown>" : name);
}

// reload() calls load() and Rename() calls setModified(true), so on an unknown node both run into
// these assertions.
void TAnt_Unknown::setDate(AntDate) { TW_ASSERT_MSG(false, "setDate on an unknown node"); }
void TAnt_Unknown::load() { TW_ASSERT_MSG(false, "load on an unknown node"); }
void TAnt_Unknown::setModified(bool) { TW_ASSERT_MSG(false, "setModified on an unknown node"); }

int CompareChildren(TAnt* a, TAnt* b) {
    // The group letter is compared before the name: folder Zoo gives aZoo, package app gives bapp
    // and file Main.java gives cMain.java, so they sort in that order.
    auto key = [](TAnt* n) {
        AntKind k = n->Kind();
        char group = k == AntKind::Folder ? 'a' : k == AntKind::Package ? 'b' : 'c';
        return std::string(1, group) + n->DisplayName();
    };
    return AnsiCompareText(key(a), key(b));
}

}  // namespace ide::ants
