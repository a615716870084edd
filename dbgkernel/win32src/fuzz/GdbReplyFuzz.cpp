// Fuzz target: the client's reading of the GDB remote stub's replies
// (framing, stop replies, thread lists, register and memory hex, the
// auxiliary vector). A stub of ours serves the input as the reply stream on
// a Unix socket; the client asks its usual questions and must take any
// answer, a cut-off one and none at all, without a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "GdbRemote.h"

using dbk::gdb::GdbRemote;

namespace {
std::string socketPath() {
    static std::string p = [] {
        auto dir = std::filesystem::temp_directory_path() / ("tw_gdb_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return (dir / "stub").string();
    }();
    return p;
}

int listenOn(const std::string& path) {
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) std::abort();
    return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = socketPath();
    int server = listenOn(path);
    // The stub: sends the whole reply stream, reads what the client asks
    // until it hangs up.
    std::thread stub([server, data, size] {
        int c = ::accept(server, nullptr, nullptr);
        if (c < 0) return;
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::send(c, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::shutdown(c, SHUT_WR);
        char sink[4096];
        while (::recv(c, sink, sizeof sink, 0) > 0) {
        }
        ::close(c);
    });
    std::string error;
    auto conn = platform::StreamConnection::Connect(path, 2000, error);
    if (!conn) std::abort();
    {
        auto g = GdbRemote::Over(std::move(conn));
        uint32_t regs[dbk::gdb::kRegCount];
        g->readRegisters(regs);
        for (uint32_t tid : g->threadIds()) g->selectThread(tid);
        uint8_t mem[3000];
        g->readMemory(0x8048000, mem, sizeof mem);
        g->auxv();
        g->writeRegister(dbk::gdb::EIP, 0x8048000);
        g->insertBreak(0x8048000);
        dbk::gdb::Stop stop;
        g->resume(false);
        g->waitStop(stop, 200);
    }  // the client hangs up: the stub ends
    stub.join();
    ::close(server);
    return 0;
}
