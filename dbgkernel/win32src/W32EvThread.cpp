#include "W32EvThread.h"

#include <algorithm>

#include "DbkTrace.h"
#include "IDbk.h"
#include "W32Proc.h"

namespace dbk {

namespace {
// Events one window message handles at most: five end in a wait for the next.
constexpr uint32_t kChainedEvents = 5;
}  // namespace

W32EvThread::W32EvThread(IDbk* session) : DbgEvThread(session, "ev32", 2, main) {}

W32EvThread::~W32EvThread() { shutdown(); }

W32EvThread* W32EvThread::of(IDbk* s) {
    for (DbgEvThread* t : s->evThreads)
        if (auto* w = dynamic_cast<W32EvThread*>(t)) return w;
    for (DbgEvThread*& slot : s->evThreads) {
        if (slot) continue;
        auto* t = new W32EvThread(s);
        slot = t;
        s->setMessageHandler(DBK_EV_WIN32, [t](uintptr_t w, uintptr_t) { t->handleOnIdeThread(w); });
        s->setMessageHandler(DBK_EV_ADVANCE, [t](uintptr_t w, uintptr_t) { t->handleAdvance(w); });
        s->setMessageHandler(DBK_EV_PROC_DONE, [t](uintptr_t, uintptr_t l) { t->procDone(reinterpret_cast<W32Proc*>(l)); });
        return t;
    }
    DBK_ASSERT_TEXT("no free event-thread slot");
    return nullptr;
}

void W32EvThread::main(DbgEvThread* self) { static_cast<W32EvThread*>(self)->loop(); }

void W32EvThread::serviceInit() {
    IProc* p = procToInit.exchange(nullptr);
    if (!p) return;
    DBK_LOG(" createProc ");
    auto* w = static_cast<W32Proc*>(p);
    platform::CriticalSectionLocker g(lock1);
    if (w->doInit() == 0 && std::find(monitored_.begin(), monitored_.end(), w) == monitored_.end())
        monitored_.push_back(w);
}

void W32EvThread::deliver(W32Proc* w, const w32::DebugEvent& ev) {
    {
        platform::CriticalSectionLocker g(lock1);
        // Forgotten while it was asked (its object goes): the event is dropped.
        if (std::find(monitored_.begin(), monitored_.end(), w) == monitored_.end()) return;
        current = ev;
        currentProc = w;
        currentSerial = ++serial_;
        currentGeneration = w->generation;
    }
    handledDbgEv.Reset();
    traceDebugEvent("threadMain", ev.code, ev.pid, ev.tid);
    if (ideWaiting_) {
        // The IDE thread still handles the message before: it takes this
        // event at once.
        ideWaiting_ = false;
        ++chained;
        session->apiThreadBlocked.release(ev.pid ? ev.pid : 1);
    } else {
        ++messages;
        if (!session->postMessage(DBK_EV_WIN32, currentSerial, reinterpret_cast<uintptr_t>(this))) {
            DBK_LOG("PostMessageFailed on synch : %d", 0);
            w->applyContinue(CONT_CONTINUE);
            return;
        }
    }
    // The IDE thread handles the event; programs it starts meanwhile are
    // started here, and the token is looked at now and then.
    while (!handledDbgEv.Wait(30)) {
        if (!keepRunning()) return;
        serviceInit();
    }
    session->continueParms.apply(this);
    ideWaiting_ = session->apiThreadBlocked.takeWaiting();
}

void W32EvThread::loop() {
    running = 1;
    for (;;) {
        if (!keepRunning()) {
            DBK_LOG("evThreadMain(%s) exiting", name.c_str());
            if (ideWaiting_) session->apiThreadBlocked.release(0);
            return;
        }
        serviceInit();
        // Continues recorded by commands outside an event.
        session->continueParms.apply(this);
        std::vector<W32Proc*> procs;
        {
            platform::CriticalSectionLocker g(lock1);
            // A debuggee whose exit was handled is done.
            for (auto it = monitored_.begin(); it != monitored_.end();) {
                if ((*it)->debuggeeExited()) {
                    W32Proc* done = *it;
                    it = monitored_.erase(it);
                    session->postMessage(DBK_EV_PROC_DONE, 0, reinterpret_cast<uintptr_t>(done));
                } else {
                    ++it;
                }
            }
            procs = monitored_;
            // Programs that all stand give no event: wait for a command's
            // wake instead of asking them again at once.
            std::erase_if(procs, [](W32Proc* w) { return !w->debuggeeMayReport(); });
        }
        if (procs.empty()) {
            if (ideWaiting_) {
                ideWaiting_ = false;
                session->apiThreadBlocked.release(0);
            }
            wake.Wait(30);
            wake.Reset();
            continue;
        }
        const uint32_t ms = std::max<uint32_t>(1, 30 / uint32_t(procs.size()));
        bool got = false;
        for (W32Proc* w : procs) {
            w32::DebugEvent ev;
            {
                platform::CriticalSectionLocker g(lock1);
                // Forgotten meanwhile: its object may be gone.
                if (std::find(monitored_.begin(), monitored_.end(), w) == monitored_.end()) continue;
            }
            if (!w->waitEvent(ev, ms)) continue;
            got = true;
            deliver(w, ev);
            break;
        }
        if (!got && ideWaiting_) {
            // No further event: the IDE thread goes back to its loop.
            ideWaiting_ = false;
            session->apiThreadBlocked.release(0);
        }
    }
}

void W32EvThread::handleOnIdeThread(uintptr_t serial) {
    DbkApiGuard guard(session, "Idbk::WndProc DBK_EV_WIN32");
    session->currentEvThread = this;
    session->apiThreadBlocked.allowed = 1;
    uint32_t blockCount = 0;
    uint32_t handled = 0;
    for (;;) {
        W32Proc* p = nullptr;
        w32::DebugEvent ev;
        {
            platform::CriticalSectionLocker g(lock1);
            // Only the event the thread waits on now, of the debuggee the
            // process runs now: an event left from an earlier debuggee (a
            // terminated or restarted program) or a message of an event
            // already handled is dropped.
            if (serial == currentSerial && currentProc && currentProc->generation == currentGeneration)
                p = currentProc;
            ev = current;
        }
        if (!p || session->findProc(p->dbkProcId_) != p) {
            DBK_LOG("synchWndProc:: could not find process");
            if (serial == currentSerial) handledDbgEv.Set();
            break;
        }
        DBK_LOG("IDbk::dbkMsgHandler Win32Msg proc %d msgCount %d ", int(ev.pid), int(blockCount));
        DbgEvent e;
        e.session = session;
        e.resetWin32(ev.pid, ev.tid, &current, ev.code);
        p->pushBlockingThread(ev.tid);
        const bool block = blockCount < kChainedEvents;
        DBK_LOG("synchWndProc - nextEvent blockCount %d", int(blockCount));
        ++handled;
        p->evHndlrs.doEvent(e, block);
        if (!block) break;
        ++blockCount;
        if (!session->apiThreadBlocked.block(this)) break;
        serial = currentSerial;
    }
    longestChain = std::max(longestChain, handled);
}

void W32EvThread::handleAdvance(uintptr_t event) {
    auto* e = reinterpret_cast<DbgEvent*>(event);
    if (!e) return;
    DbkApiGuard guard(session, "Idbk::WndProc DBK_EV_ADVANCE");
    IProc* p = e->proc();
    bool known = false;
    CircList::Iter it(session->procs);
    while (ListLink* l = it.next()) known |= static_cast<IProc*>(l) == p;
    if (known && p->evHndlrs.contains(e->advTarget)) p->evHndlrs.doEvent(*e, false);
    else DBK_LOG("advance of a handler that is gone dropped");
    delete e;
}

void W32EvThread::procDone(W32Proc* p) {
    if (session->findProc(p->dbkProcId_) != p || p->keepAfterExit || !p->exited) return;
    p->procExitCleanup();
    session->removeProcess(p);
}

void W32EvThread::forget(W32Proc* p) {
    platform::CriticalSectionLocker g(lock1);
    monitored_.erase(std::remove(monitored_.begin(), monitored_.end(), p), monitored_.end());
    if (currentProc == p) currentProc = nullptr;
}

}  // namespace dbk
