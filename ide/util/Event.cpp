/*
 * Keeps lists of (code, object) handlers that are called together, and carries call objects over
 * to the main thread. The handler list is made by the first Add, so the other Event methods treat
 * a null list as an empty one. Call objects go through SendSync or PostSync to the main window's
 * dispatcher, which calls RunOnMainThread. An exception caught there goes to ShowException, and
 * from it to the handler set by SetSyncExceptionHandler or else to stderr.
 */
#include "ide/util/Event.h"

#include <cstdio>
#include <mutex>

#include "ide/common/MainWindow.h"

namespace ide {

Event::~Event() {
    if (!list_) return;
    list_->LockList().clear();
    list_->UnlockList();
}

void Event::Add(Code code, void* object) {
    {
        // Two threads may make the first Add at once; the lock lets one create the list and the
        // other find it.
        LockGuard g(createLock_);
        if (!list_) list_ = std::make_unique<XThreadList<Handler>>();
    }
    auto& v = list_->LockList();
    bool present = false;
    for (const auto& h : v)
        if (h.code == code && h.object == object) present = true;
    if (!present) v.push_back({code, object});
    list_->UnlockList();
}

int Event::IndexOf(Code code, void* object) const {
    if (!list_) return -1;
    auto& v = list_->LockList();
    int index = -1;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].code == code && v[i].object == object) {
            index = static_cast<int>(i);
            break;
        }
    list_->UnlockList();
    return index;
}

void Event::Remove(Code code, void* object) {
    if (!list_) return;
    auto& v = list_->LockList();
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].code == code && v[i].object == object) {
            // One erase is enough, since Add keeps each pair unique; the order of the remaining
            // handlers is kept.
            v.erase(v.begin() + static_cast<long>(i));
            break;
        }
    list_->UnlockList();
}

int Event::Count() const {
    if (!list_) return 0;
    int n = static_cast<int>(list_->LockList().size());
    list_->UnlockList();
    return n;
}

void Event::Fire(void* sender) {
    if (!list_) return;
    auto& v = list_->LockList();
    struct Unlock {
        XThreadList<Handler>* l;
        ~Unlock() { l->UnlockList(); }
    } unlock{list_.get()};
    // A handler may add or remove handlers of this event (same thread): the
    // index is checked against the current list at every step.
    for (size_t i = v.size(); i-- > 0;) {
        if (i >= v.size()) {
            if (v.empty()) break;
            i = v.size() - 1;
        }
        // Copied by value, because the call may change the vector and move its elements.
        Handler h = v[i];
        h.code(h.object, sender);
    }
}

namespace {
std::mutex g_handlerMutex;
std::function<void(std::exception_ptr)> g_exceptionHandler;

void ShowException(std::exception_ptr e) {
    std::function<void(std::exception_ptr)> h;
    {
        std::lock_guard<std::mutex> g(g_handlerMutex);
        // Copied so that it runs outside the lock: std::mutex is not recursive, and a handler that
        // calls SetSyncExceptionHandler would block on itself.
        h = g_exceptionHandler;
    }
    if (h) {
        h(e);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        std::fprintf(stderr, "%s\n", x.what());
    } catch (...) {
        std::fprintf(stderr, "unknown exception in a main-thread call\n");
    }
}
}  // namespace

void SetSyncExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard<std::mutex> g(g_handlerMutex);
    g_exceptionHandler = std::move(handler);
}

void SyncObj::RunOnMainThread() {
    try {
        if (method_) method_(this);
        // Comes last because the procedure may free this object; no member is touched afterwards.
        // It is skipped when the method throws.
        if (proc_) proc_(this);
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void SyncObj::Synchronize() { SendSync(this); }

void SendSync(SyncObj* sync) {
    platform::Dispatcher* d = MainWindowDispatcher();
    if (!d || !sync) return;
    d->Send([sync] { sync->RunOnMainThread(); });
}

void PostSync(SyncObj* sync) {
    platform::Dispatcher* d = MainWindowDispatcher();
    // Without a dispatcher nothing is queued and the procedure does not run, so the object stays
    // with the caller.
    if (!d || !sync) return;
    d->Post([sync] { sync->RunOnMainThread(); });
}

}  // namespace ide
