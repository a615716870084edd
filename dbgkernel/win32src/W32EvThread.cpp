#include "W32EvThread.h"

#include <algorithm>

#include "DbkTrace.h"
#include "IDbk.h"
#include "W32Proc.h"

namespace dbk {

W32EvThread::W32EvThread(IDbk* session) : DbgEvThread(session, "ev32", 2, main) {}

W32EvThread::~W32EvThread() { shutdown(); }

W32EvThread* W32EvThread::of(IDbk* s) {
    for (DbgEvThread* t : s->evThreads)
        if (auto* w = dynamic_cast<W32EvThread*>(t)) return w;
    for (DbgEvThread*& slot : s->evThreads) {
        if (slot) continue;
        auto* t = new W32EvThread(s);
        slot = t;
        s->setMessageHandler(DBK_EV_WIN32, [t](uintptr_t, uintptr_t) { t->handleOnIdeThread(); });
        s->setMessageHandler(DBK_EV_PROC_DONE, [t](uintptr_t, uintptr_t l) { t->procDone(reinterpret_cast<W32Proc*>(l)); });
        return t;
    }
    DBK_ASSERT_TEXT("no free event-thread slot");
    return nullptr;
}

void W32EvThread::main(DbgEvThread* self) { static_cast<W32EvThread*>(self)->loop(); }

void W32EvThread::applyContinues() {
    ContinueParms::Entry e;
    while (session->continueParms.take(e)) {
        if (auto* w = dynamic_cast<W32Proc*>(e.proc)) w->applyContinueValue(e.cont);
        else DBK_LOG("ContinueParms::apply: not a native process");
    }
}

void W32EvThread::loop() {
    running = 1;
    for (;;) {
        if (!keepRunning()) {
            DBK_LOG("evThreadMain(%s) exiting", name.c_str());
            // An event still held is continued, so the debuggee is not left stopped.
            if (handledCount_ && currentProc) currentProc->applyContinueValue(CONT_CONTINUE);
            return;
        }
        if (IProc* p = procToInit.exchange(nullptr)) {
            DBK_LOG(" createProc ");
            auto* w = static_cast<W32Proc*>(p);
            platform::CriticalSectionLocker g(lock1);
            if (w->doInit() == 0) monitored_.push_back(w);
        }
        {
            platform::CriticalSectionLocker g(lock1);
            applyContinues();
        }
        if (handledCount_) {
            // The IDE thread handles the event; look at the token now and then.
            if (handledDbgEv.Wait(30)) {
                handledDbgEv.Reset();
                handledCount_ = 0;
                currentProc = nullptr;
            }
            continue;
        }
        lock1.Enter();
        applyContinues();
        // A debuggee whose exit was handled is done.
        for (auto it = monitored_.begin(); it != monitored_.end();) {
            if ((*it)->exited()) {
                W32Proc* done = *it;
                it = monitored_.erase(it);
                session->postMessage(DBK_EV_PROC_DONE, 0, reinterpret_cast<uintptr_t>(done));
            } else {
                ++it;
            }
        }
        if (monitored_.empty()) {
            lock1.Leave();
            wake.Wait(30);
            wake.Reset();
            continue;
        }
        const uint32_t ms = std::max<uint32_t>(1, 30 / uint32_t(monitored_.size()));
        for (W32Proc* w : monitored_) {
            w32::DebugEvent ev;
            if (!w->waitEvent(ev, ms)) continue;
            current = ev;
            currentProc = w;
            handledCount_ = 1;
            ++messages;
            traceDebugEvent("threadMain", ev.code, ev.pid, ev.tid);
            if (!session->postMessage(DBK_EV_WIN32, 0, reinterpret_cast<uintptr_t>(this))) {
                DBK_LOG("PostMessageFailed on synch : %d", 0);
                w->applyContinueValue(CONT_CONTINUE);
                handledCount_ = 0;
            }
            break;
        }
        lock1.Leave();
    }
}

void W32EvThread::handleOnIdeThread() {
    W32Proc* p = currentProc;
    // A process the session no longer knows (its object went, and its
    // emulator with it): the event needs no continue and never leaves the
    // event thread waiting.
    if (!p || session->findProc(p->dbkProcId_) != p) {
        DBK_LOG("event of an unknown process dropped");
        handledDbgEv.Set();
        return;
    }
    p->handleEvent(current);
    handledDbgEv.Set();
}

void W32EvThread::procDone(W32Proc* p) {
    if (session->findProc(p->dbkProcId_) != p) return;
    p->procExitCleanup();
    session->removeProcess(p);
}

}  // namespace dbk

namespace dbk {

void W32EvThread::forget(W32Proc* p) {
    platform::CriticalSectionLocker g(lock1);
    monitored_.erase(std::remove(monitored_.begin(), monitored_.end(), p), monitored_.end());
    if (currentProc == p) currentProc = nullptr;
}

}  // namespace dbk
