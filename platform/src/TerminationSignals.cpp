/*
 * Turns SIGTERM, SIGINT and SIGHUP into ordinary calls on the main dispatcher. The handler writes
 * the signal number to a pipe, a watcher thread reads it and posts the callback. One global
 * descriptor links handler and pipe, so one installation can exist at a time, and the main
 * dispatcher must exist before Install.
 */
#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/Dispatcher.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
// The write end of the watcher's pipe; -1 while no watcher is installed.
std::atomic<int> gWriteEnd{-1};

// Runs in signal context, where locks and allocation are forbidden, so it does no more than an
// atomic load and a write. errno is restored because the interrupted code may be about to read it.
void OnSignal(int signal) {
    int saved = errno;
    int fd = gWriteEnd.load();
    if (fd >= 0) {
        unsigned char b = static_cast<unsigned char>(signal);
        ssize_t r = ::write(fd, &b, 1);
        (void)r;  // a full pipe already holds a request
    }
    errno = saved;
}

}  // namespace

struct TerminationSignals::Impl {
    int pipe[2] = {-1, -1};
    struct sigaction previous[kCount] = {};
    std::thread watcher;
};

std::unique_ptr<TerminationSignals> TerminationSignals::Install(std::function<void(int)> onRequest,
                                                                std::string& error) {
    if (!MainDispatcher()) {
        error = "The termination signals need the main dispatcher";
        return nullptr;
    }
    if (gWriteEnd.load() >= 0) {
        error = "The termination signals are already watched";
        return nullptr;
    }
    std::unique_ptr<TerminationSignals> t(new TerminationSignals());
    t->impl_ = std::make_unique<Impl>();
    Impl& d = *t->impl_;
    if (::pipe2(d.pipe, O_CLOEXEC) != 0) {
        error = std::string("Cannot watch the termination signals: ") + std::strerror(errno);
        return nullptr;
    }
    ::fcntl(d.pipe[1], F_SETFL, O_NONBLOCK);
    // The pipe and its reader are in place before the handlers are installed, so a first signal
    // already has somewhere to go.
    gWriteEnd.store(d.pipe[1]);
    int readEnd = d.pipe[0];
    d.watcher = std::thread([readEnd, onRequest = std::move(onRequest)] {
        for (;;) {
            unsigned char b = 0;
            ssize_t r = ::read(readEnd, &b, 1);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return;  // the write end was closed
            int signal = b;
            // Looked up for each signal; with no dispatcher left the request is dropped. The task
            // carries its own copy of the callback.
            if (Dispatcher* main = MainDispatcher()) main->Post([onRequest, signal] { onRequest(signal); });
        }
    });
    struct sigaction sa = {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &sa, &d.previous[i]);
    return t;
}

TerminationSignals::~TerminationSignals() {
    if (!impl_) return;
    Impl& d = *impl_;
    // The old handlers return first, so new signals no longer reach the pipe that is closed next.
    // The read end is closed after the join because the watcher still reads from it.
    for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &d.previous[i], nullptr);
    gWriteEnd.store(-1);
    // Closing the write end lets the watcher read what is left, then the end.
    ::close(d.pipe[1]);
    if (d.watcher.joinable()) d.watcher.join();
    ::close(d.pipe[0]);
}

}  // namespace platform
