/* The ORB runtime of the native ORB tests (see orb.h); built with
 * TW_DBGI_PATH it loads its debug interface from there when it first reports.
 * The events reported
 * are those of a request: the client's send (1) and reply (4), the server's
 * receipt (11) and reply (13); each carries the request's transaction,
 * which travels with the request to the server. The report to the listener
 * is the wire of the omniORB interceptors of the kernel's tests: a header of
 * little-endian words, the operation, the host and the interface as texts
 * with 16-bit lengths, and a one-byte answer the thread waits for; the
 * connection's hello carries the listener's key in place of the operation. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "orb.h"

int ___DebugLoadFlag = 0;

#ifdef TW_DBGI_PATH
/* The variant that loads its debug interface only when it first reports. */
#include <dlfcn.h>

static char* objRef;
static void (*notify)(int kind, uint32_t trans);

static int debugInterface(void) {
    if (notify) return 1;
    void* h = dlopen(TW_DBGI_PATH, RTLD_NOW);
    if (!h) return 0;
    objRef = dlsym(h, "__DbkCorbaObjRef");
    notify = (void (*)(int, uint32_t))dlsym(h, "_NotifyDebuggerOfORBEvent");
    return objRef && notify;
}
#else
extern char __DbkCorbaObjRef[256];
extern void _NotifyDebuggerOfORBEvent(int kind, uint32_t trans);
#define objRef __DbkCorbaObjRef
#define notify _NotifyDebuggerOfORBEvent

static int debugInterface(void) { return 1; }
#endif

enum { kMagic = 0x454F5754, kHello = 1, kEvent = 2 };

struct head {
    uint32_t magic, type, kind, pid, tid, request, status;
};

struct request {
    uint32_t trans;
    char op[16];
    int32_t a, b;
};

/* The interface this runtime's requests are made on. */
static const char kInterface[] = "IDL:OrbQ/Adder:1.0";

static int listenerFd = -1;
static uint32_t counter;

static int sendAll(int fd, const void* p, size_t n) {
    const char* b = p;
    while (n) {
        ssize_t k = send(fd, b, n, MSG_NOSIGNAL);
        if (k <= 0) return -1;
        b += k;
        n -= (size_t)k;
    }
    return 0;
}

static int recvAll(int fd, void* p, size_t n) {
    char* b = p;
    while (n) {
        ssize_t k = recv(fd, b, n, 0);
        if (k <= 0) return -1;
        b += k;
        n -= (size_t)k;
    }
    return 0;
}

static int sendText(int fd, const char* s) {
    uint16_t n = (uint16_t)strnlen(s, 255);
    return sendAll(fd, &n, 2) || sendAll(fd, s, n);
}

static int message(uint32_t type, uint32_t kind, uint32_t trans, const char* op, const char* iface) {
    struct head h = {kMagic, type, kind, (uint32_t)getpid(), (uint32_t)syscall(SYS_gettid), trans, 0};
    char answer = 0;
    if (sendAll(listenerFd, &h, sizeof h) || sendText(listenerFd, op) || sendText(listenerFd, "127.0.0.1") ||
        sendText(listenerFd, iface) || recvAll(listenerFd, &answer, 1)) {
        close(listenerFd);
        listenerFd = -1;
        return -1;
    }
    return 0;
}

/* The listener's reference reads "tworb:<host>:<port>/<key>"; only loopback
 * is used, and the key goes in the hello. */
static void connectListener(void) {
    char ref[256];
    memcpy(ref, objRef, sizeof ref);
    ref[255] = 0;
    if (strncmp(ref, "tworb:", 6) != 0) return;
    char* slash = strrchr(ref, '/');
    if (!slash) return;
    *slash = 0;
    const char* key = slash + 1;
    const char* colon = strrchr(ref, ':');
    int port = atoi(colon + 1);
    if (port <= 0 || port > 65535) return;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        return;
    }
    listenerFd = fd;
    message(kHello, 0, 0, key, "");
}

static void report(int kind, uint32_t trans, const char* op) {
    if (!___DebugLoadFlag || !debugInterface()) return;
    if (listenerFd < 0) connectListener();
    if (listenerFd >= 0) message(kEvent, (uint32_t)kind, trans, op, kInterface);
    notify(kind, trans);
}

int orb_serve_open(const char* portFile) {
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    if (ls < 0) return -1;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(ls, (struct sockaddr*)&a, sizeof a) || listen(ls, 4) || getsockname(ls, (struct sockaddr*)&a, &len)) {
        close(ls);
        return -1;
    }
    char tmp[512];
    snprintf(tmp, sizeof tmp, "%s.tmp", portFile);
    FILE* f = fopen(tmp, "w");
    if (!f) return -1;
    fprintf(f, "%d\n", ntohs(a.sin_port));
    fclose(f);
    rename(tmp, portFile);
    return ls;
}

int orb_serve_one(int ls, int (*servant)(int a, int b)) {
    int fd = accept(ls, NULL, NULL);
    if (fd < 0) return -1;
    struct request rq;
    int rc = -1;
    if (recvAll(fd, &rq, sizeof rq) == 0) {
        rq.op[15] = 0;
        report(11, rq.trans, rq.op);
        int32_t r = servant(rq.a, rq.b);
        report(13, rq.trans, rq.op);
        rc = sendAll(fd, &r, sizeof r);
    }
    close(fd);
    return rc;
}

int orb_invoke(const char* portFile, const char* op, int a, int b, int* result) {
    FILE* f = fopen(portFile, "r");
    int port = 0;
    if (!f) return -1;
    if (fscanf(f, "%d", &port) != 1) port = 0;
    fclose(f);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr*)&sa, sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    struct request rq;
    memset(&rq, 0, sizeof rq);
    /* A transaction unique across the programs of one machine. */
    rq.trans = ((uint32_t)getpid() << 8) | (++counter & 0xFF);
    snprintf(rq.op, sizeof rq.op, "%s", op);
    rq.a = a;
    rq.b = b;
    report(1, rq.trans, rq.op);
    int32_t r = 0;
    int rc = sendAll(fd, &rq, sizeof rq) || recvAll(fd, &r, sizeof r) ? -1 : 0;
    close(fd);
    report(4, rq.trans, rq.op);
    *result = r;
    return rc;
}
