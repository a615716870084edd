// The test process's own X server: Xvfb on a free display (chosen by
// -displayfd), started before the application object so that Qt runs on its
// xcb platform with real X window ids. Xvfb runs under a small shell that ends
// it when this process's end of the shell's input pipe closes: after every
// static destructor has run (the JVM's AWT and Qt keep their connections to
// the end), and also after a crash.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

extern char** environ;

namespace javahost_test {

class XvfbSession {
public:
    static XvfbSession& Get() {
        static XvfbSession s;
        return s;
    }
    bool Up() const { return display_ >= 0; }
    std::string Display() const { return ":" + std::to_string(display_); }
    const std::string& Error() const { return error_; }

private:
    XvfbSession() {
        int fds[2], ctl[2];
        if (::pipe2(fds, O_CLOEXEC) != 0 || ::pipe2(ctl, O_CLOEXEC) != 0) {
            error_ = "pipe failed";
            return;
        }
        const char* argv[] = {"/bin/sh", "-c",
                              "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null &"
                              " x=$!; exec 3>&-; read _; kill $x; wait $x",
                              nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, ctl[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, "/bin/sh", &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        ::close(ctl[0]);
        // ctl[1] stays open (close-on-exec) for the life of the process.
        if (rc != 0) {
            ::close(fds[0]);
            error_ = "cannot start the shell for Xvfb";
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            if (::poll(&p, 1, 200) > 0) {
                char buf[32];
                ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0) break;
                number.append(buf, static_cast<size_t>(n));
            }
        }
        ::close(fds[0]);
        if (number.empty()) {
            error_ = "Xvfb gave no display number (is the package xvfb installed?)";
            return;
        }
        display_ = std::stoi(number);
        ::setenv("DISPLAY", Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    int display_ = -1;
    std::string error_;
};

}  // namespace javahost_test
