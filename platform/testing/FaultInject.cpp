// The calls of the process are replaced by ones that consult the armed rule
// and then go on to the next definition (the sanitizer's or the C
// library's), found with dlsym(RTLD_NEXT).
#include "platform/testing/FaultInject.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using WritevFn = ssize_t (*)(int, const struct iovec*, int);
using FdFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);
using RenameatFn = int (*)(int, const char*, int, const char*);

template <class F>
F next(const char* name) {
    // RTLD_NEXT skips the definitions below; a plain lookup could find them again and recurse
    // without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The one fault that can be armed at a time. It strikes the first call that fits and is then
// spent, except that FailAfter goes on failing writes to the descriptor it struck.
struct Rule {
    std::atomic<bool> armed{false};
    platform::testing::FaultOp op{};
    platform::testing::FaultMode mode{};
    // 0 leaves the choice to the replaced call: ENOSPC in fwrite, EIO in the others.
    int err = 0;
    char part[512] = {};
    std::atomic<int> hits{0};
    std::mutex lock;
    std::set<int> brokenFds;  // FailAfter: files whose later writes fail
    bool fired = false;
};
// Built on first use, so a write made while other static objects are being constructed finds it
// ready.
Rule& rule() {
    static Rule r;
    return r;
}

// Runs with the rule's lock held, so it may use none of the calls replaced below: check() would
// try to lock again.
bool fdMatches(int fd) {
    char link[64], path[1024];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminating zero; one byte is kept back for it.
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    return strstr(path, rule().part) != nullptr;
}

// What to do for a call of `op` on fd (or path): 0 nothing, else the mode + 1.
int check(platform::testing::FaultOp op, int fd, const char* path) {
    Rule& r = rule();
    // Without an armed rule this is the whole cost, one atomic load and no lock.
    if (!r.armed.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> g(r.lock);
    // Comes before the test of fired, which the first FailAfter hit has already set. A 100-byte
    // write thus gives 50, and the next one on that descriptor fails.
    if (op == platform::testing::FaultOp::Write && r.brokenFds.count(fd)) return int(platform::testing::FaultMode::Fail) + 1;
    if (r.op != op || r.fired) return 0;
    bool match = path ? strstr(path, r.part) != nullptr : fdMatches(fd);
    if (!match) return 0;
    r.fired = true;
    // Reached once per SetFault, so the count is 0 or 1; the later failures of FailAfter are not
    // counted.
    r.hits++;
    if (r.mode == platform::testing::FaultMode::FailAfter) r.brokenFds.insert(fd);
    // The process ends before the real call is made, so nothing of that call reaches the file.
    if (r.mode == platform::testing::FaultMode::Kill) ::kill(::getpid(), SIGKILL);
    return int(r.mode) + 1;
}

// Less than n for every n above 0, so the count is truly short: 10 gives 5, 3 gives 1, 1 gives 0.
size_t part(size_t n) { return n > 1 ? n / 2 : 0; }

}  // namespace

namespace platform::testing {

void SetFault(FaultOp op, const char* pathPart, FaultMode mode, int err) {
    Rule& r = rule();
    std::lock_guard<std::mutex> g(r.lock);
    r.op = op;
    r.mode = mode;
    r.err = err;
    snprintf(r.part, sizeof r.part, "%s", pathPart);
    r.hits = 0;
    r.fired = false;
    r.brokenFds.clear();
    // Set last; the release pairs with the acquire in check(). Arming again also makes a spent
    // rule ready for another hit.
    r.armed.store(true, std::memory_order_release);
}

// Leaves the hit count alone, so a test can still read it afterwards.
void ClearFault() {
    Rule& r = rule();
    std::lock_guard<std::mutex> g(r.lock);
    r.armed.store(false, std::memory_order_release);
    r.brokenFds.clear();
}

int FaultHits() { return rule().hits.load(); }

}  // namespace platform::testing

using platform::testing::FaultMode;
using platform::testing::FaultOp;

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
    static WriteFn real = next<WriteFn>("write");
    switch (check(FaultOp::Write, fd, nullptr)) {
    case int(FaultMode::Fail) + 1:
        errno = rule().err ? rule().err : EIO;
        return -1;
    case int(FaultMode::FailAfter) + 1:
    case int(FaultMode::Short) + 1:
        // The caller sees a short count and no error. For FailAfter the error follows with the
        // next write.
        return real(fd, buf, part(n));
    default:
        return real(fd, buf, n);
    }
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
    static WritevFn real = next<WritevFn>("writev");
    int what = check(FaultOp::Write, fd, nullptr);
    if (what == int(FaultMode::Fail) + 1) {
        errno = rule().err ? rule().err : EIO;
        return -1;
    }
    if (what != 0 && count > 0) {
        static WriteFn one = next<WriteFn>("write");
        // Shortens the first buffer only and drops the rest: buffers of 8 and 20 bytes give a
        // count of 4.
        return one(fd, iov[0].iov_base, part(iov[0].iov_len));
    }
    return real(fd, iov, count);
}

// Buffered streams write through the C library's internal calls, out of
// reach of write(): their writes are checked here. A short count from fwrite
// means an error, so every write fault gives part of the bytes and an error.
size_t fwrite(const void* buf, size_t size, size_t count, FILE* f) {
    using FwriteFn = size_t (*)(const void*, size_t, size_t, FILE*);
    static FwriteFn real = next<FwriteFn>("fwrite");
    if (size != 0 && count != 0 && check(FaultOp::Write, fileno(f), nullptr)) {
        size_t done = real(buf, size, part(count), f);
        // Set after the real call, which may change errno itself.
        errno = rule().err ? rule().err : ENOSPC;
        return done;
    }
    return real(buf, size, count, f);
}

int fclose(FILE* f) {
    using FcloseFn = int (*)(FILE*);
    static FcloseFn real = next<FcloseFn>("fclose");
    if (check(FaultOp::Close, fileno(f), nullptr)) {
        // The stream is really closed, which flushes and frees it, so the caller must not use it
        // again in spite of the error.
        real(f);
        errno = rule().err ? rule().err : EIO;
        return EOF;
    }
    return real(f);
}

int fsync(int fd) {
    static FdFn real = next<FdFn>("fsync");
    // Any mode but Kill means failure here, as there is no half of a sync.
    if (check(FaultOp::Fsync, fd, nullptr)) {
        errno = rule().err ? rule().err : EIO;
        return -1;
    }
    return real(fd);
}

int fdatasync(int fd) {
    static FdFn real = next<FdFn>("fdatasync");
    if (check(FaultOp::Fsync, fd, nullptr)) {
        errno = rule().err ? rule().err : EIO;
        return -1;
    }
    return real(fd);
}

int close(int fd) {
    static FdFn real = next<FdFn>("close");
    if (check(FaultOp::Close, fd, nullptr)) {
        real(fd);  // the descriptor is gone either way, as after a failed close
        errno = rule().err ? rule().err : EIO;
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    static RenameFn real = next<RenameFn>("rename");
    // Matched by the new name, not the old one. With a path given, the descriptor is not looked
    // at.
    if (check(FaultOp::Rename, -1, to)) {
        errno = rule().err ? rule().err : EIO;
        return -1;
    }
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static RenameatFn real = next<RenameatFn>("renameat");
    if (check(FaultOp::Rename, -1, to)) {
        errno = rule().err ? rule().err : EIO;
        return -1;
    }
    return real(fromDir, from, toDir, to);
}

}  // extern "C"
