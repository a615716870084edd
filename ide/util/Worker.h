// The background worker: one thread that runs posted actions from three
// priority queues (0 highest) and parse requests whose time has come, one
// item per pass; an item may ask for one call on the main thread after it ran.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "ide/util/Lock.h"

namespace ide {

// A unit of background work. The queue that holds it owns it.
class WorkerAction {
public:
    virtual ~WorkerAction() = default;
    virtual bool IsReady() { return true; }
    // True when `other` does the same work (posting with remove-equal drops those).
    virtual bool SameAs(const WorkerAction* other) const { return other == this; }
    virtual void Execute() = 0;

protected:
    Lock lock_;  // guards what a subclass shares with other threads
};

// A parse request for one text-file node (the node as an opaque identity).
class WorkerParseRequest : public WorkerAction {
public:
    explicit WorkerParseRequest(const void* node) : node_(node) {}
    const void* Node() const { return node_; }

private:
    const void* node_;
};

// Posting kinds.
enum WorkerPostKind {
    kQueue0Append = 0,
    kQueue1Front = 1,
    kQueue1Append = 2,
    kQueue2Front = 3,
    kQueue2Append = 4,
};

void WorkerPost(WorkerAction* action, int kind, bool removeEqual);
// Drops the node's pending parse requests and appends a new one, made by the
// registered factory (the code-completion engine's parser action).
void WorkerQueueParse(const void* node);
void WorkerQueueParseRequest(WorkerParseRequest* request);
void SetWorkerParseRequestFactory(std::function<WorkerParseRequest*(const void* node)> factory);
void WorkerCancelNode(const void* node);
void WorkerClearParseRequests();
// From inside a running item: one call to make on the main thread after it.
void WorkerSetMainThreadCall(std::function<void()> call);

void WorkerInit();
void WorkerBeginUpdate();
void WorkerEndUpdate();
void WorkerHalt();
void WorkerSetMainThreadNoWait(bool flag);
const void* WorkerCurrentFile();
std::thread::id WorkerThreadId();

void WorkerWaitIdle(bool waitQueue1, bool waitQueue2, bool stop);
void WorkerFlush(bool flushQueue1, bool flushQueue2, bool stop);

// Program end: stops and joins the thread, frees everything, and returns the
// worker to its start-up state (paused, no thread).
void WorkerShutdown();

// Counts for tests and diagnostics: queued actions of a queue, parse requests.
int WorkerQueueLength(int queue);
int WorkerParseRequestCount();

}  // namespace ide
