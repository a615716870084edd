#include "compiler/storage/plain/BackgroundWriter.h"

#include <memory>

#include "compiler/storage/plain/TempReplace.h"

namespace compiler {

namespace {
constexpr size_t batch = 16;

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
        bool skip = failed_.load(std::memory_order_relaxed) && job.group != failedGroup_;
        lock.unlock();
        tempreplace::Outcome outcome;
        if (!skip)
            outcome = tempreplace::replaceChecked(job.target, tempreplace::tempName(job.target), job.bytes.data(),
                                                  job.bytes.size());
        lock.lock();
        auto it = pending_.find(job.target);
        if (it != pending_.end() && --it->second == 0) pending_.erase(it);
        if (outcome.error != 0) {
            if (!failed_.load(std::memory_order_relaxed)) failedGroup_ = job.group;
            failures_.push_back({job.seq, outcome.notCreated, outcome.error});
            failed_.store(true, std::memory_order_release);
        }
        spare_.push_back(std::move(job));
        done_.notify_all();
    }
}

void BackgroundWriter::enqueue(const std::string& target, const int8_t* bytes, size_t length, const void* group,
                               Failed failed) {
    // The thread starts with the first file, so a compile that writes none
    // stays single-threaded.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    uint64_t seq = next_++;
    handlers_.push_back(std::move(failed));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Job job;
        if (!spare_.empty()) {
            job = std::move(spare_.back());
            spare_.pop_back();
        }
        job.seq = seq;
        job.target.assign(target);
        job.bytes.assign(bytes, bytes + length);
        job.group = group;
        pending_[job.target]++;
        queue_.push_back(std::move(job));
        // Waking the thread for every file costs more than its writes save:
        // it is woken for a batch, and for what is left by the drain.
        if (queue_.size() < batch) return;
    }
    work_.notify_one();
}

void BackgroundWriter::waitFor(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (pending_.find(path) == pending_.end()) return;
    work_.notify_one();
    done_.wait(lock, [&] { return pending_.find(path) == pending_.end(); });
}

void BackgroundWriter::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    work_.notify_one();
    done_.wait(lock, [this] { return pending_.empty(); });
}

void BackgroundWriter::reportFailures() {
    if (!failed_.load(std::memory_order_acquire)) return;
    std::vector<Failure> failures;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures.swap(failures_);
    }
    for (const Failure& f : failures) {
        Failed handler = std::move(handlers_[f.seq]);
        if (handler) handler(f.notCreated, f.error);
    }
}

}  // namespace compiler
