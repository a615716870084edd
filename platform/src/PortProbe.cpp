#include "platform/PortProbe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

int FindFreeLoopbackPort(int first, int end) {
    for (int port = first; port < end && port < 65536; ++port) {
        if (port <= 0) continue;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        // As the registry's own socket will: a port whose last connection lingers is free.
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        const int err = errno;
        ::close(fd);
        if (rc == 0) return port;
        // A busy port is decided by the error number, never by a message text.
        if (err != EADDRINUSE && err != EACCES) return -1;
    }
    return -1;
}

}  // namespace platform
