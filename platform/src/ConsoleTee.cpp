#include "platform/ConsoleTee.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/HostProcess.h"

namespace platform {

bool ConsoleTee::Start(Callback callback, std::string& error) {
    if (running_) return true;
    callback_ = std::move(callback);
    for (int s = 1; s <= 2; ++s) {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) {
            error = std::string("cannot redirect the console: ") + std::strerror(errno);
            Stop();
            return false;
        }
        saved_[s] = ::fcntl(s, F_DUPFD_CLOEXEC, 3);
        readEnd_[s] = p[0];
        ::dup2(p[1], s);  // the program's descriptor s now writes into the pipe
        ::close(p[1]);
    }
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

namespace {
// Whether more bytes wait in the pipe now.
bool moreWaiting(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}
bool endsLine(char c) { return c == '\n' || c == '\r' || c == '\0'; }
}  // namespace

void ConsoleTee::Run() {
    char buf[4096];
    // A read may end inside a line whose rest already waits in the pipe (one
    // write of the program is split by the buffer); that part is held until
    // the rest is read, so that a line reaches the callback in one chunk.
    std::string held[3];
    constexpr size_t kMaxHeld = 65536;
    auto deliver = [&](int stream, const char* data, size_t n) {
        if (n == 0) return;
        if (callback_) callback_(stream, data, n);
        WriteAllToFile(saved_[stream], data, n);
    };
    int open = 2;
    while (open > 0) {
        struct pollfd p[2] = {{readEnd_[1], POLLIN, 0}, {readEnd_[2], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int stream = i + 1;
            ssize_t k = ::read(p[i].fd, buf, sizeof buf);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) {
                deliver(stream, held[stream].data(), held[stream].size());
                held[stream].clear();
                ::close(readEnd_[stream]);
                readEnd_[stream] = -1;
                --open;
                continue;
            }
            std::string& h = held[stream];
            h.append(buf, static_cast<size_t>(k));
            size_t cut = h.size();
            if (!endsLine(h.back()) && h.size() < kMaxHeld && moreWaiting(p[i].fd)) {
                cut = 0;
                for (size_t j = h.size(); j > 0; --j)
                    if (endsLine(h[j - 1])) {
                        cut = j;
                        break;
                    }
            }
            deliver(stream, h.data(), cut);
            h.erase(0, cut);
        }
    }
}

void ConsoleTee::Stop() {
    std::lock_guard<std::mutex> l(stopLock_);
    // Putting the real descriptors back closes the pipes' last write ends,
    // so the thread reads what is left and ends.
    for (int s = 1; s <= 2; ++s)
        if (saved_[s] >= 0) ::dup2(saved_[s], s);
    if (thread_.joinable()) thread_.join();
    for (int s = 1; s <= 2; ++s) {
        if (readEnd_[s] >= 0) ::close(readEnd_[s]);
        if (saved_[s] >= 0) ::close(saved_[s]);
        readEnd_[s] = saved_[s] = -1;
    }
    running_ = false;
}

void ConsoleTee::WriteReal(int stream, const void* data, size_t n) {
    int fd = (stream == 1 || stream == 2) && saved_[stream] >= 0 ? saved_[stream] : stream;
    WriteAllToFile(fd, static_cast<const char*>(data), n);
}

void ConsoleInputMode::DisableSignals() {
    struct termios t {};
    if (!::isatty(0) || ::tcgetattr(0, &t) != 0) {
        saved_ = false;
        return;
    }
    saved_ = true;
    flags_ = t.c_lflag;
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    ::tcsetattr(0, TCSANOW, &t);
}

void ConsoleInputMode::Restore() {
    struct termios t {};
    if (!saved_ || ::tcgetattr(0, &t) != 0) return;
    t.c_lflag = static_cast<tcflag_t>(flags_);
    ::tcsetattr(0, TCSANOW, &t);
    saved_ = false;
}

}  // namespace platform
