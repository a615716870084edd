// One thread that finishes file replacements while the compiler goes on
// generating: the compiler hands over a target path with its finished bytes,
// and the thread writes them to a temporary file and renames it onto the
// target, one file after the other in the order they came. Failures are kept
// and handed back on the compiler's thread, in that order, through the
// handler that came with each file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace compiler {

class BackgroundWriter {
public:
    // Called with how the replacement failed (see tempreplace::Outcome).
    using Failed = std::function<void(bool notCreated, int error)>;

    // The running writer, or null when files are written at once.
    static BackgroundWriter* active();
    // Starts the writer (when it is not running yet).
    static void start();
    // Waits until every file handed over is written, stops the thread, and
    // then, when `report`, calls the handlers of the failed files in the
    // order the files came.
    static void finish(bool report);

    // Calls the handlers of the files that have failed so far, in order.
    void reportFailures();

    // Hands over one file; `failed` is called later on the compiler's thread
    // if it cannot be written. Files come in groups (the classes of one
    // source): once a file has failed, the files of later groups are not
    // written, as a compile that writes at once stops its output there.
    void enqueue(const std::string& target, const int8_t* bytes, size_t length, const void* group, Failed failed);

    // Waits until no file handed over goes to `path`, so that what the
    // compiler reads back is what it wrote.
    void waitFor(const std::string& path);

    ~BackgroundWriter();

private:
    enum class Wait { nothing, path, all, room };

    BackgroundWriter();
    void run();
    void drain();
    void await(Wait what, const std::string* path);
    bool awaited(Wait what) const;

    // A job and its handler go back to the compiler's thread, the handler
    // of a failed one with its failure, the others as spares: what the
    // compiler's thread allocated is also freed there.
    struct Job {
        std::string target;
        std::vector<int8_t> bytes;
        const void* group;
        Failed failed;
    };
    struct Failure {
        Failed failed;
        bool notCreated;
        int error;
    };

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<Job> queue_;
    // The bytes of the queued jobs (not of the one being written).
    size_t queuedBytes_ = 0;
    // Targets of the files queued or being written, with their counts.
    std::unordered_map<std::string, int> pending_;
    std::vector<Failure> failures_;
    // What the compiler's thread waits for, if it waits: a path, every file,
    // or room in a full queue. The writer wakes it only when that is done.
    Wait waiting_ = Wait::nothing;
    const std::string* waitPath_ = nullptr;
    // Set with the first failure: until then a look for failures takes no lock.
    std::atomic<bool> failed_{false};
    // The group of the first failed file: only its files are written after it.
    const void* failedGroup_ = nullptr;
    // Written jobs, whose strings and buffers the compiler's thread fills
    // again: memory freed on the writer's thread would not come back to the
    // compiler's.
    std::vector<Job> spare_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace compiler
