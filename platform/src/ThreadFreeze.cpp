/*
 * Stops chosen threads of another process with ptrace and lets them run again. Freeze, Thaw and
 * Held each hand a job to the service thread through Call and wait until Run has finished it. The
 * list of held threads is touched only inside such jobs, so it needs no lock of its own.
 */
#include "platform/ThreadFreeze.h"

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// ptrace requests must all come from the thread that attached: one thread
// runs them all, one request at a time.
struct ThreadFreezer::Service {
    std::mutex lock;
    std::condition_variable cv;
    std::function<void()> job;
    bool done = false, quit = false;
    std::vector<int> held;
    // Declared last: Run starts as soon as this is built and uses the members above.
    std::thread thread;

    Service() : thread([this] { Run(); }) {}
    ~Service() {
        // The detaching must still happen on the service thread, so it comes before quit.
        Call([this] { ThawAll(); });
        {
            std::lock_guard<std::mutex> g(lock);
            quit = true;
        }
        cv.notify_all();
        thread.join();
    }
    void Run() {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            cv.wait(g, [this] { return quit || (job && !done); });
            if (job && !done) {
                // Copied, not moved: a non-null job keeps other callers waiting in Call until this
                // one's caller has seen done.
                auto j = job;
                // Run without the lock. A job must not use Call itself, as it would wait forever
                // for its own end.
                g.unlock();
                j();
                g.lock();
                done = true;
                cv.notify_all();
                continue;
            }
            if (quit) return;
        }
    }
    void Call(std::function<void()> fn) {
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [this] { return !job; });
        job = std::move(fn);
        done = false;
        cv.notify_all();
        cv.wait(g, [this] { return done; });
        job = nullptr;
        cv.notify_all();
    }
    void ThawAll() {
        for (int tid : held) {
            // A thread that ended meanwhile is reaped here, its tracer's duty.
            if (::ptrace(PTRACE_DETACH, tid, nullptr, nullptr) != 0) {
                int st = 0;
                ::waitpid(tid, &st, __WALL | WNOHANG);
            }
        }
        held.clear();
    }
    void FreezeAll(int pid, const std::vector<int>& tids) {
        for (int tid : tids) {
            bool already = false;
            for (int h : held) already |= h == tid;
            if (already) continue;
            // Only threads of that process.
            std::error_code ec;
            // PTRACE_SEIZE takes a bare thread id, so the owner is checked through the path.
            if (!std::filesystem::exists("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid), ec))
                continue;
            // Seizing does not stop the thread; the interrupt asks for the stop and waitpid below
            // waits until it has happened.
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) continue;
            if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
                ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
                continue;
            }
            int st = 0;
            pid_t r;
            while ((r = ::waitpid(tid, &st, __WALL)) < 0 && errno == EINTR) {
            }
            if (r != tid || !WIFSTOPPED(st)) continue;  // gone meanwhile
            held.push_back(tid);
        }
    }
};

ThreadFreezer::ThreadFreezer() : service_(std::make_unique<Service>()) {}

// Defaulted here, where Service is complete and can be deleted.
ThreadFreezer::~ThreadFreezer() = default;

size_t ThreadFreezer::Freeze(int pid, const std::vector<int>& tids) {
    size_t n = 0;
    service_->Call([&] {
        service_->FreezeAll(pid, tids);
        // Counts all held threads, not just the new ones: with 3 held, a call that adds one and
        // repeats one gives 4.
        n = service_->held.size();
    });
    return n;
}

void ThreadFreezer::Thaw() {
    service_->Call([this] { service_->ThawAll(); });
}

size_t ThreadFreezer::Held() const {
    size_t n = 0;
    service_->Call([&] { n = service_->held.size(); });
    return n;
}

}  // namespace platform
