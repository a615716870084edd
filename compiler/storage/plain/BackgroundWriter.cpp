#include "compiler/storage/plain/BackgroundWriter.h"

#include <memory>

#include "compiler/storage/plain/TempReplace.h"

namespace compiler {

namespace {
constexpr size_t batch = 16;
constexpr size_t maxQueued = 256;
// The bytes queued that wake the thread before a batch is full, and the
// most the compiler queues before it waits: large classes are not held in
// memory by the dozen. Spares beyond a batch are given back.
constexpr size_t wakeBytes = 64 * 1024;
constexpr size_t maxQueuedBytes = 512 * 1024;

// Stopped and joined at the latest when the process ends, so no file is left
// half-written even by a tool that never calls finish().
std::unique_ptr<BackgroundWriter>& writer() {
    static std::unique_ptr<BackgroundWriter> w;
    return w;
}
}  // namespace

BackgroundWriter* BackgroundWriter::active() { return writer().get(); }

void BackgroundWriter::start() {
    if (!writer()) writer().reset(new BackgroundWriter());
}

void BackgroundWriter::finish(bool report) {
    std::unique_ptr<BackgroundWriter> w = std::move(writer());
    if (!w) return;
    w->drain();
    if (report) w->reportFailures();
}

BackgroundWriter::BackgroundWriter() = default;

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // The queue is emptied before a stop takes effect.
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= job.bytes.size();
        bool skip = failed_.load(std::memory_order_relaxed) && job.group != failedGroup_;
        lock.unlock();
        tempreplace::Outcome outcome;
        if (!skip)
            outcome = tempreplace::write(job.target, job.bytes.data(), job.bytes.size());
        lock.lock();
        auto it = pending_.find(job.target);
        if (it != pending_.end() && --it->second == 0) pending_.erase(it);
        if (outcome.error != 0) {
            if (!failed_.load(std::memory_order_relaxed)) failedGroup_ = job.group;
            failures_.push_back({std::move(job.failed), outcome.notCreated, outcome.error});
            failed_.store(true, std::memory_order_release);
        }
        spare_.push_back(std::move(job));
        if (waiting_ != Wait::nothing && awaited(waiting_)) done_.notify_all();
    }
}

void BackgroundWriter::enqueue(const std::string& target, const int8_t* bytes, size_t length, const void* group,
                               Failed failed) {
    // The thread starts with the first file, so a compile that writes none
    // stays single-threaded.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    bool full = false;
    // Spares beyond a batch, freed here on the compiler's thread after the lock.
    std::vector<Job> extra;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Job job;
        if (!spare_.empty()) {
            job = std::move(spare_.back());
            spare_.pop_back();
        }
        if (spare_.size() > batch) {
            extra.assign(std::make_move_iterator(spare_.begin() + batch), std::make_move_iterator(spare_.end()));
            spare_.resize(batch);
        }
        job.target.assign(target);
        job.bytes.assign(bytes, bytes + length);
        job.group = group;
        job.failed = std::move(failed);
        pending_[job.target]++;
        queuedBytes_ += job.bytes.size();
        queue_.push_back(std::move(job));
        // Waking the thread for every file costs more than its writes save:
        // it is woken for a batch (or its bytes), and for what is left by the drain.
        if (queue_.size() < batch && queuedBytes_ < wakeBytes) return;
        full = queue_.size() >= maxQueued || queuedBytes_ >= maxQueuedBytes;
    }
    work_.notify_one();
    // A compile that makes classes faster than the disk takes them waits
    // here, so the queued copies stay few.
    if (full) await(Wait::room, nullptr);
}

void BackgroundWriter::waitFor(const std::string& path) { await(Wait::path, &path); }

void BackgroundWriter::drain() { await(Wait::all, nullptr); }

bool BackgroundWriter::awaited(Wait what) const {
    switch (what) {
        case Wait::path: return pending_.find(*waitPath_) == pending_.end();
        case Wait::all: return pending_.empty();
        case Wait::room: return queue_.size() <= maxQueued / 2 && queuedBytes_ <= maxQueuedBytes / 2;
        case Wait::nothing: break;
    }
    return true;
}

void BackgroundWriter::await(Wait what, const std::string* path) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitPath_ = path;
    if (!awaited(what)) {
        // The files still queued may be fewer than a batch.
        work_.notify_one();
        waiting_ = what;
        done_.wait(lock, [this, what] { return awaited(what); });
        waiting_ = Wait::nothing;
    }
    waitPath_ = nullptr;
}

void BackgroundWriter::reportFailures() {
    if (!failed_.load(std::memory_order_acquire)) return;
    std::vector<Failure> failures;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures.swap(failures_);
    }
    for (const Failure& f : failures) {
        if (f.failed) f.failed(f.notCreated, f.error);
    }
}

}  // namespace compiler
