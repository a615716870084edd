/*
 * Runs queued actions and parse requests one at a time on a single idle-priority thread. Callers
 * hand over heap objects; RunLoop picks one under the lock, executes it without the lock, sends
 * the main-thread call it may have left and deletes it. The functions share the one WorkerState
 * behind S(). The thread is created by WorkerEndUpdate, not by WorkerInit, and can be started
 * again after WorkerShutdown. Pausing takes effect between items and does not interrupt a running
 * one.
 */
#include "ide/util/Worker.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/ThreadPriority.h"
#include "platform/Time.h"

namespace ide {

namespace {

struct WorkerState {
    // WorkerQueueParse and WorkerQueueParseRequest call functions that take this lock again on the
    // same thread, so it has to be re-entrant.
    Lock lock;
    std::vector<WorkerParseRequest*> requests;
    std::deque<WorkerAction*> queues[3];
    // Read without the lock by their readers, so atomic.
    std::atomic<bool> paused{true};
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> noWait{false};
    std::atomic<bool> terminate{false};
    std::atomic<bool> finished{false};
    std::atomic<const void*> currentFile{nullptr};
    std::function<void()> mainCall;  // under lock
    std::atomic<std::thread::id> threadId{};
    std::thread thread;
    std::function<WorkerParseRequest*(const void*)> factory;  // under lock
};

WorkerState& S() {
    // As it is not destroyed, a worker still running at exit keeps valid state, and the
    // std::thread member is not destructed while joinable, which would terminate the program.
    static WorkerState* s = new WorkerState();  // lives to program end
    return *s;
}

bool OnWorker() { return std::this_thread::get_id() == S().threadId.load(); }

bool OnMain() {
    platform::Dispatcher* d = platform::MainDispatcher();
    return d && d->IsMainThread();
}

// Sleeps about 10 ms; on the main thread sent calls are served meanwhile.
void PumpSleep() {
    platform::Dispatcher* d = platform::MainDispatcher();
    if (d && d->IsMainThread()) {
        // Nothing sets this event, so the wait goes on serving calls until the 10 ms are over.
        platform::Event never(true, false);
        d->WaitServing(never, 10);
    } else {
        platform::SleepMs(10);
    }
}

void FreeAll(std::deque<WorkerAction*>& q) {
    for (auto* a : q) delete a;
    q.clear();
}

void RunLoop() {
    WorkerState& s = S();
    s.threadId.store(std::this_thread::get_id());
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle);
    while (!s.terminate.load()) {
        if (s.paused.load()) {
            platform::SleepMs(10);
            continue;
        }
        WorkerAction* item = nullptr;
        bool isRequest = false;
        {
            LockGuard g(s.lock);
            s.busy.store(false);
            // Ready requests go before the queues, oldest first; the others keep their place and
            // are asked again on a later pass. The queues follow in index order.
            auto it = std::find_if(s.requests.begin(), s.requests.end(), [](WorkerParseRequest* r) { return r->IsReady(); });
            if (it != s.requests.end()) {
                item = *it;
                s.requests.erase(it);
                isRequest = true;
                s.currentFile.store(static_cast<WorkerParseRequest*>(item)->Node());
            } else {
                for (auto& q : s.queues) {
                    if (!q.empty()) {
                        item = q.front();
                        q.pop_front();
                        // Set in the same locked section as the pop, so nobody holding the lock
                        // can see an empty queue and a clear flag while an action is in hand.
                        // WorkerWaitIdle depends on this.
                        s.busy.store(true);
                        break;
                    }
                }
            }
            s.mainCall = nullptr;
        }
        if (!item) {
            platform::SleepMs(10);
            continue;
        }
        (void)isRequest;
        try {
            item->Execute();
            std::function<void()> call;
            {
                LockGuard g(s.lock);
                // Taken out under the lock but sent without it, so the main thread can use the
                // worker functions meanwhile. If Execute throws, this is skipped and the call is
                // dropped below.
                call = std::move(s.mainCall);
                s.mainCall = nullptr;
            }
            platform::Dispatcher* d = platform::MainDispatcher();
            if (call && d) d->Send(call);
        } catch (...) {
            // Failures of an item are dropped; the next pass goes on.
        }
        // For a queued action busy is still set here, so WorkerWaitIdle covers its destructor too.
        delete item;
        {
            LockGuard g(s.lock);
            s.currentFile.store(nullptr);
            s.mainCall = nullptr;
            s.busy.store(false);
        }
    }
    s.finished.store(true);
}

}  // namespace

// Ownership passes in with the call: while stopping is set the action is deleted before this
// returns, so the caller must not use it afterwards.
void WorkerPost(WorkerAction* action, int kind, bool removeEqual) {
    if (!action) return;
    WorkerState& s = S();
    LockGuard g(s.lock);
    if (s.stopping.load()) {
        // Refused; an action that is already queued is taken out first.
        for (auto& q : s.queues) q.erase(std::remove(q.begin(), q.end(), action), q.end());
        delete action;
        return;
    }
    if (removeEqual) {
        for (auto& q : s.queues) {
            for (auto it = q.begin(); it != q.end();) {
                // Identity is tested before SameAs: an action that is already queued is only
                // unlinked and placed anew below, while an equal one is deleted.
                if (*it == action) {
                    it = q.erase(it);
                } else if (action->SameAs(*it)) {
                    delete *it;
                    it = q.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    switch (kind) {
    case kQueue0Append: s.queues[0].push_back(action); break;
    case kQueue1Front: s.queues[1].push_front(action); break;
    case kQueue1Append: s.queues[1].push_back(action); break;
    case kQueue2Front: s.queues[2].push_front(action); break;
    default: s.queues[2].push_back(action); break;
    }
}

void SetWorkerParseRequestFactory(std::function<WorkerParseRequest*(const void*)> factory) {
    LockGuard g(S().lock);
    S().factory = std::move(factory);
}

void WorkerQueueParseRequest(WorkerParseRequest* request) {
    if (!request) return;
    WorkerState& s = S();
    LockGuard g(s.lock);
    // Leaves at most one waiting request per node, with the new one at the end. The request must
    // not be in the list yet, or it would be deleted here.
    WorkerCancelNode(request->Node());
    s.requests.push_back(request);
}

void WorkerQueueParse(const void* node) {
    WorkerState& s = S();
    LockGuard g(s.lock);
    if (!s.factory) return;
    WorkerQueueParseRequest(s.factory(node));
}

void WorkerCancelNode(const void* node) {
    WorkerState& s = S();
    LockGuard g(s.lock);
    // Goes backwards so that an erase does not shift entries still to be checked. A request that
    // is already executing has left the list and is not affected.
    for (size_t i = s.requests.size(); i-- > 0;) {
        if (s.requests[i]->Node() == node) {
            delete s.requests[i];
            s.requests.erase(s.requests.begin() + static_cast<long>(i));
        }
    }
}

void WorkerClearParseRequests() {
    WorkerState& s = S();
    LockGuard g(s.lock);
    for (auto* r : s.requests) delete r;
    s.requests.clear();
}

void WorkerSetMainThreadCall(std::function<void()> call) {
    LockGuard g(S().lock);
    // There is one slot, so a later call set by the same item replaces the earlier one.
    S().mainCall = std::move(call);
}

void WorkerInit() {}

// Sets a flag, not a count: one WorkerEndUpdate resumes the worker however often this was called.
void WorkerBeginUpdate() { S().paused.store(true); }

void WorkerEndUpdate() {
    WorkerState& s = S();
    s.paused.store(false);
    LockGuard g(s.lock);
    if (!s.thread.joinable()) {
        s.terminate.store(false);
        s.finished.store(false);
        s.thread = std::thread(RunLoop);
    }
}

void WorkerHalt() { S().paused.store(true); }

void WorkerSetMainThreadNoWait(bool flag) { S().noWait.store(flag); }

const void* WorkerCurrentFile() { return S().currentFile.load(); }

std::thread::id WorkerThreadId() { return S().threadId.load(); }

void WorkerWaitIdle(bool waitQueue1, bool waitQueue2, bool stop) {
    WorkerState& s = S();
    struct StopScope {
        bool on;
        ~StopScope() {
            if (on) S().stopping.store(false);
        }
    } scope{stop};
    if (stop) s.stopping.store(true);
    for (;;) {
        {
            LockGuard g(s.lock);
            // An action that calls this runs with busy set by itself, so on the worker the flag is
            // ignored.
            bool idle = !s.busy.load() || OnWorker();
            bool empty = true;
            if (waitQueue1) empty = empty && s.queues[1].empty();
            if (waitQueue2) empty = empty && s.queues[2].empty();
            if (idle && empty) return;
        }
        // Sleeps with the lock released, since the worker needs it to take the next action.
        PumpSleep();
    }
}

void WorkerFlush(bool flushQueue1, bool flushQueue2, bool stop) {
    WorkerState& s = S();
    {
        LockGuard g(s.lock);
        if (flushQueue1) FreeAll(s.queues[1]);
        if (flushQueue2) FreeAll(s.queues[2]);
        if (stop) s.stopping.store(true);
    }
    // The worker cannot wait for itself, and the main thread may have asked not to wait; both
    // leave at once, with posting allowed again.
    if (OnWorker() || (OnMain() && s.noWait.load())) {
        s.stopping.store(false);
        return;
    }
    if (stop) WorkerWaitIdle(flushQueue1, flushQueue2, true);
}

// Must not be called on the worker, which would wait for its own end. The lock is taken only after
// the join, because RunLoop needs it to finish its item.
void WorkerShutdown() {
    WorkerState& s = S();
    s.terminate.store(true);
    s.paused.store(false);
    if (s.thread.joinable()) {
        // Sent calls of a running item are served while we wait for the thread.
        platform::Dispatcher* d = platform::MainDispatcher();
        while (!s.finished.load()) {
            if (d && d->IsMainThread()) d->ServeSent();
            platform::SleepMs(1);
        }
        s.thread.join();
    }
    LockGuard g(s.lock);
    for (auto& q : s.queues) FreeAll(q);
    for (auto* r : s.requests) delete r;
    s.requests.clear();
    // Restores the starting state, so a later WorkerEndUpdate can create a new thread. The default
    // thread id matches no running thread, which makes OnWorker false again.
    s.paused.store(true);
    s.busy.store(false);
    s.stopping.store(false);
    s.noWait.store(false);
    s.terminate.store(false);
    s.threadId.store(std::thread::id());
}

// The queue must be 0, 1 or 2; it is used as an index without a check.
int WorkerQueueLength(int queue) {
    LockGuard g(S().lock);
    return static_cast<int>(S().queues[queue].size());
}

int WorkerParseRequestCount() {
    LockGuard g(S().lock);
    return static_cast<int>(S().requests.size());
}

}  // namespace ide
