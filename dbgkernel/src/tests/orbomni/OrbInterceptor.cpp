#include "OrbInterceptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <omniORB4/CORBA.h>
#include <omniORB4/omniInterceptors.h>
// The request's target: the client's object reference (GIOP_C's IOR) and the
// server's object table (found by the request's object key).
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
#include <omniORB4/internal/GIOP_C.h>
#include <omniORB4/internal/GIOP_S.h>
#include <omniORB4/internal/objectTable.h>

#include "OrbWire.h"
#include "orb/OrbEvent.h"

namespace {

int gPort = 0;
std::string gKey;
std::atomic<uint32_t> gRequests{0};
thread_local int tConn = -1;
thread_local uint32_t tRequest = 0;
// The interface of the request this server thread serves, for its reply.
thread_local std::string tServed;

bool sendAll(int fd, const void* p, size_t n) {
    auto* b = static_cast<const char*>(p);
    while (n) {
        const ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

bool sendText(int fd, const char* s) {
    std::string t = s ? s : "";
    if (t.size() > orbwire::kMaxText) t.resize(orbwire::kMaxText);
    const uint16_t n = uint16_t(t.size());
    return sendAll(fd, &n, 2) && sendAll(fd, t.data(), n);
}

// Sends one message and waits for the listener's answer; a listener that is
// not there (or went) holds nothing up.
void report(uint32_t type, uint32_t kind, uint32_t request, uint32_t status, const char* op, const char* iface) {
    if (tConn < 0) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(gPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        tConn = fd;
        report(orbwire::kHello, 0, 0, 0, gKey.c_str(), "");
        if (tConn < 0) return;
    }
    const orbwire::Head h{orbwire::kMagic, type, kind, uint32_t(::getpid()), uint32_t(::syscall(SYS_gettid)), request,
                          status};
    char answer = 0;
    if (!sendAll(tConn, &h, sizeof h) || !sendText(tConn, op) || !sendText(tConn, "127.0.0.1") ||
        !sendText(tConn, iface) || ::recv(tConn, &answer, 1, MSG_WAITALL) != 1) {
        ::close(tConn);
        tConn = -1;
    }
}

// The repository id in the IOR of the reference the client calls through.
const char* targetOf(omni::GIOP_C& c) {
    const omniIOR* ior = c.ior();
    return ior && ior->repositoryID() ? ior->repositoryID() : "";
}

// The most derived repository id of the servant the request's object key
// names. At receipt the ORB has not yet looked the object up (there is no
// call descriptor), so the object table is asked, under the ORB's lock; an
// object that is not active has none.
std::string servantOf(omni::GIOP_S& s) {
    const int n = s.keysize();
    if (n <= 0 || !s.key()) return "";
    omni_tracedmutex_lock sync(*omni::internalLock);
    omniObjTableEntry* e = omniObjTable::locateActive(s.key(), n, omni::hash(s.key(), n), 0);
    omniServant* servant = e ? e->servant() : nullptr;
    const char* id = servant ? servant->_mostDerivedRepoId() : nullptr;
    return id ? id : "";
}

CORBA::Boolean clientSend(omni::omniInterceptors::clientSendRequest_T::info_T& info) {
    tRequest = ++gRequests;
    report(orbwire::kEvent, dbk::ORBEV_ClientSendRequest, tRequest, 0, info.operation(), targetOf(info.giop_c));
    return 1;
}

CORBA::Boolean clientReply(omni::omniInterceptors::clientReceiveReply_T::info_T& info) {
    report(orbwire::kEvent, dbk::ORBEV_ClientRecieveREply, tRequest, 0, info.operation(), targetOf(info.giop_c));
    return 1;
}

CORBA::Boolean serverReceive(omni::omniInterceptors::serverReceiveRequest_T::info_T& info) {
    tRequest = ++gRequests;
    tServed = servantOf(info.giop_s);
    report(orbwire::kEvent, dbk::ORBEV_ServerReceiveRequest, tRequest, 0, info.operation(), tServed.c_str());
    return 1;
}

CORBA::Boolean serverReply(omni::omniInterceptors::serverSendReply_T::info_T& info) {
    report(orbwire::kEvent, dbk::ORBEV_ServerSendReply, tRequest, 0, info.operation(), tServed.c_str());
    return 1;
}

CORBA::Boolean serverException(omni::omniInterceptors::serverSendException_T::info_T& info) {
    report(orbwire::kEvent, dbk::ORBEV_ServerSendReplyFailed, tRequest, 1, info.operation(), tServed.c_str());
    return 1;
}

}  // namespace

void twInstallOrbInterceptors() {
    const char* port = std::getenv(orbwire::kPortVariable);
    const char* key = std::getenv(orbwire::kKeyVariable);
    if (!port || !*port || !key) return;
    gPort = std::atoi(port);
    if (gPort <= 0 || gPort > 65535) return;
    gKey = key;
    omni::omniInterceptors* i = omniORB::getInterceptors();
    i->clientSendRequest.add(clientSend);
    i->clientReceiveReply.add(clientReply);
    i->serverReceiveRequest.add(serverReceive);
    i->serverSendReply.add(serverReply);
    i->serverSendException.add(serverException);
}
