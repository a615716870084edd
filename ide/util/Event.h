// Multicast events and main-thread call objects.
//
// Event: any number of handlers, each a (code, object) pair registered once;
// Fire calls them newest first under the event's lock.
// SyncObj: a call that must run on the main thread, carried there by the main
// window's dispatcher (the WM_USER+0x100 road).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "ide/util/Lock.h"

namespace ide {

class Event {
public:
    // A handler's code: called with its object and the sender.
    using Code = void (*)(void* object, void* sender);

    Event() = default;
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Add(Code code, void* object);
    int IndexOf(Code code, void* object) const;
    void Remove(Code code, void* object);
    int Count() const;
    bool HasList() const { return list_ != nullptr; }
    // Calls every handler, newest first, with the lock held; a handler's
    // exception ends the firing and reaches the caller.
    void Fire(void* sender);

    // Member-function handlers: Add<&Form::OnSize>(form).
    template <auto Method, class C>
    void Add(C* object) { Add(&Thunk<Method, C>, object); }
    template <auto Method, class C>
    void Remove(C* object) { Remove(&Thunk<Method, C>, object); }
    template <auto Method, class C>
    int IndexOf(C* object) const { return IndexOf(&Thunk<Method, C>, object); }

private:
    template <auto Method, class C>
    static void Thunk(void* object, void* sender) { (static_cast<C*>(object)->*Method)(sender); }

    struct Handler {
        Code code;
        void* object;
    };
    mutable Lock createLock_;
    std::unique_ptr<XThreadList<Handler>> list_;
};

// A call to run on the main thread. Subclasses add the call's inputs and
// results. The main thread calls the method (with this object as sender),
// then the procedure (with this object); it never frees the object.
class SyncObj {
public:
    using Method = std::function<void(SyncObj* sender)>;
    using Procedure = void (*)(SyncObj* self);

    SyncObj() = default;
    explicit SyncObj(Method method) : method_(std::move(method)) {}
    static std::unique_ptr<SyncObj> CreateProc(Procedure proc) {
        auto s = std::make_unique<SyncObj>();
        s->proc_ = proc;
        return s;
    }
    virtual ~SyncObj() = default;

    void SetMethod(Method method) { method_ = std::move(method); }
    void SetProcedure(Procedure proc) { proc_ = proc; }

    // Runs the call on the main thread and returns when it has run; nothing
    // happens while there is no main window. On the main thread it runs at once.
    void Synchronize();

    // The main window's handling of the call (main thread).
    void RunOnMainThread();

private:
    Method method_;
    Procedure proc_ = nullptr;
};

// The main window's send and post of a call object. A posted object must stay
// alive until it ran (its procedure may free it).
void SendSync(SyncObj* sync);
void PostSync(SyncObj* sync);

// How the main window shows an exception raised by a call (default: stderr).
void SetSyncExceptionHandler(std::function<void(std::exception_ptr)> handler);

}  // namespace ide
