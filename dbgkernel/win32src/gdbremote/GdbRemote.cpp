/*
 * Turns questions about the debuggee into text packets for the stub and decodes the answers.
 * request() pairs send(), which frames a packet, with receive(), which keeps unread bytes in
 * buffer_ between calls; registers, memory, breakpoints and thread lists go through it. resume()
 * only sends: its answer is the stop reply that waitStop() reads later, so a request made in
 * between would take that reply as its own. Launch() starts the emulator and connects to it, and
 * kill() ends both, also from the destructor.
 */
#include "GdbRemote.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <platform/HostProcess.h>
#include <platform/LocalSocket.h>

namespace dbk::gdb {

namespace {
constexpr uint32_t kReplyTimeoutMs = 10000;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes bytes in memory order, as the protocol wants register values: on a little-endian host the
// word 0x08048000 becomes "00800408". Addresses and lengths go through hex32 instead, which gives
// "8048000".
std::string hex(const void* data, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Decodes hex into bytes; answers the count (stops at the first bad pair).
size_t unhex(const std::string& s, uint8_t* out, size_t max) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < s.size() && n < max; i += 2) {
        int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) break;
        out[n++] = uint8_t(hi * 16 + lo);
    }
    return n;
}

std::string hex32(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

// Each launch gets a directory of its own inside the private runtime directory.
bool makeSocketDir(std::string& dir, std::string& error) {
    std::string base;
    if (!platform::PrivateRuntimeDirectory(base, error)) return false;
    static std::atomic<uint32_t> counter{0};
    // create_directory answers false for a name that exists, so a directory left by an earlier
    // process with the same pid is passed over and the next counter value tried.
    for (int i = 0; i < 100; ++i) {
        dir = base + "/gdb-" + std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(counter++);
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) {
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
            return true;
        }
    }
    error = "cannot create a socket directory in " + base;
    return false;
}
}  // namespace

// The checksum is the byte sum modulo 256 in two hex digits: "OK" is 0x4f + 0x4b = 0x9a, giving
// "$OK#9a".
std::string GdbRemote::frame(const std::string& data) {
    uint8_t sum = 0;
    for (char c : data) sum = uint8_t(sum + uint8_t(c));
    char cs[4];
    std::snprintf(cs, sizeof cs, "%02x", sum);
    return "$" + data + "#" + cs;
}

// The shortest reply accepted is a letter and two hex digits, such as "S05". An unknown letter
// fails after stop has already been reset, so its old content is gone.
bool GdbRemote::parseStop(const std::string& r, Stop& stop) {
    if (r.size() < 3) return false;
    auto byte = [&](size_t i) { return hexDigit(r[i]) * 16 + hexDigit(r[i + 1]); };
    if (hexDigit(r[1]) < 0 || hexDigit(r[2]) < 0) return false;
    stop = Stop{};
    switch (r[0]) {
        case 'T':
        case 'S': {
            stop.kind = Stop::SIGNAL;
            stop.signal = byte(1);
            // "T05thread:p1a.1b;" gives signal 5 and thread 0x1b: the part up to the dot is the
            // process id. Without the field, thread stays 0.
            size_t t = r.find("thread:");
            if (t != std::string::npos) {
                size_t e = r.find(';', t);
                std::string id = r.substr(t + 7, e == std::string::npos ? std::string::npos : e - t - 7);
                if (size_t dot = id.find('.'); dot != std::string::npos) id = id.substr(dot + 1);
                stop.thread = uint32_t(std::strtoul(id.c_str(), nullptr, 16));
            }
            return true;
        }
        case 'W':
            stop.kind = Stop::EXITED;
            stop.exitCode = byte(1);
            return true;
        case 'X':
            stop.kind = Stop::KILLED;
            stop.signal = byte(1);
            return true;
        default: return false;
    }
}

// On an early return the destructor of g ends the emulator, if started, and removes the socket
// directory, so the failure paths need no cleanup of their own.
std::unique_ptr<GdbRemote> GdbRemote::Launch(const LaunchOptions& o, std::string& error) {
    std::unique_ptr<GdbRemote> g(new GdbRemote);
    if (!makeSocketDir(g->dir_, error)) return nullptr;
    const std::string sock = g->dir_ + "/stub";
    platform::ProcessOptions po;
    po.program = o.emulator;
    po.arguments = {"-g", sock, o.program};
    po.arguments.insert(po.arguments.end(), o.arguments.begin(), o.arguments.end());
    po.environment = o.environment;
    po.workingDirectory = o.workingDirectory;
    po.stdoutMode = o.stdoutMode;
    po.stdinMode = platform::StreamMode::Null;
    // In a group of its own the emulator does not receive a Ctrl-C typed at the debugger's
    // terminal.
    po.newProcessGroup = true;
    g->process_ = platform::Process::Start(po, error);
    if (!g->process_) return nullptr;
    // The stub listens before the program runs; wait for it or for the
    // emulator's end (a program it cannot load).
    for (int i = 0; i < 200 && !g->conn_; ++i) {
        std::string e;
        g->conn_ = platform::StreamConnection::Connect(sock, 50, e);
        if (!g->conn_ && !g->process_->IsRunning()) {
            error = "the emulator ended before its debug stub answered";
            return nullptr;
        }
        if (!g->conn_) error = e;
    }
    if (!g->conn_) return nullptr;
    if (g->conn_->PeerPid() != g->process_->Pid()) {
        error = "the debug stub's socket is served by another process";
        // Dropping the connection first keeps kill() from sending its packets to that other
        // process; our emulator is still ended.
        g->conn_.reset();
        return nullptr;
    }
    std::string r = g->request("?");
    if (!parseStop(r, g->initial_)) {
        error = "the debug stub gave no stop reply: " + r;
        return nullptr;
    }
    return g;
}

// With no process_ and an empty dir_, interrupt() answers false, and the destructor just closes
// the connection.
std::unique_ptr<GdbRemote> GdbRemote::Over(std::unique_ptr<platform::StreamConnection> conn) {
    std::unique_ptr<GdbRemote> g(new GdbRemote);
    g->conn_ = std::move(conn);
    return g;
}

GdbRemote::~GdbRemote() {
    kill();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// The byte 3 is the protocol's interrupt request and goes out unframed. "k" is sent without
// awaiting a reply; an emulator that has not ended after 200 ms is killed and collected.
void GdbRemote::kill() {
    if (conn_) {
        conn_->Send("\x03", 1);
        send("k");
        conn_->Close();
    }
    if (process_ && !process_->Wait(200)) {
        process_->Terminate(9);
        process_->Wait();
    }
    running_ = false;
}

bool GdbRemote::send(const std::string& data) {
    const std::string f = frame(data);
    return conn_ && conn_->Send(f.data(), f.size());
}

bool GdbRemote::receive(std::string& data, uint32_t timeoutMs) {
    for (;;) {
        // A packet is complete once '#' and two checksum digits are in. From "+$OK#9a$T" this
        // hands out "OK", drops the acknowledgement before it and keeps "$T" for the next call.
        size_t start = buffer_.find('$');
        if (start != std::string::npos) {
            size_t hash = buffer_.find('#', start);
            if (hash != std::string::npos && buffer_.size() >= hash + 3) {
                data = buffer_.substr(start + 1, hash - start - 1);
                buffer_.erase(0, hash + 3);
                conn_->Send("+", 1);
                return true;
            }
        }
        char chunk[4096];
        long n = conn_ ? conn_->Receive(chunk, sizeof chunk, timeoutMs) : -1;
        if (n <= 0) {
            // -2 is the time-out and leaves the connection open; other failures close it.
            // waitStop() tells the two apart by IsOpen().
            if (n != -2 && conn_) conn_->Close();
            return false;
        }
        buffer_.append(chunk, size_t(n));
    }
}

// An empty result means a failed exchange or the stub's empty reply to a command it does not
// support. writeRegister() builds on the second meaning.
std::string GdbRemote::request(const std::string& data) {
    std::string reply;
    if (!send(data) || !receive(reply, kReplyTimeoutMs)) return {};
    return reply;
}

std::vector<uint32_t> GdbRemote::threadIds() {
    // "m<id>,<id>..." in parts, "l" at the end; ids may be "p<pid>.<tid>".
    std::vector<uint32_t> ids;
    for (std::string r = request("qfThreadInfo"); !r.empty() && r[0] == 'm' && ids.size() < 4096;
         r = request("qsThreadInfo")) {
        // "m1,p2.3" yields 1 and 3; the ids are hexadecimal.
        for (size_t i = 1; i < r.size();) {
            size_t end = r.find(',', i);
            if (end == std::string::npos) end = r.size();
            std::string id = r.substr(i, end - i);
            if (const size_t dot = id.find('.'); dot != std::string::npos) id = id.substr(dot + 1);
            if (!id.empty()) ids.push_back(uint32_t(std::strtoul(id.c_str(), nullptr, 16)));
            i = end + 1;
        }
    }
    return ids;
}

bool GdbRemote::selectThread(uint32_t tid) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Hg%x", tid);
    return request(buf) == "OK";
}

bool GdbRemote::readRegisters(uint32_t regs[kRegCount]) {
    const std::string r = request("g");
    uint8_t raw[kRegCount * 4];
    // Sixteen registers take 128 digits; further ones in the reply are ignored. An error such as
    // "E01" decodes to one byte and fails here, leaving regs untouched.
    if (unhex(r, raw, sizeof raw) != sizeof raw) return false;
    std::memcpy(regs, raw, sizeof raw);
    return true;
}

bool GdbRemote::writeRegister(Reg reg, uint32_t value) {
    const std::string r = request("P" + hex32(uint32_t(reg)) + "=" + hex(&value, 4));
    if (r == "OK") return true;
    if (!r.empty()) return false;
    // The stub has no single-register write: write the whole block back.
    std::string all = request("g");
    if (all.size() < size_t(kRegCount) * 8) return false;
    // Each register takes 8 digits, so EIP, number 8, is replaced at digits 64 to 71 and the rest
    // goes back as read.
    all.replace(size_t(reg) * 8, 8, hex(&value, 4));
    return request("G" + all) == "OK";
}

uint32_t GdbRemote::readMemory(uint32_t addr, void* buf, uint32_t n) {
    uint32_t done = 0;
    while (done < n) {
        // 3000 bytes are read as 1024, 1024 and 952. A short or undecodable answer ends the loop,
        // so it cannot spin without progress.
        const uint32_t chunk = std::min<uint32_t>(n - done, 1024);
        const std::string r = request("m" + hex32(addr + done) + "," + hex32(chunk));
        // A capital E opens an error reply; this relies on the stub writing data digits in lower
        // case.
        if (r.empty() || r[0] == 'E') break;
        const size_t got = unhex(r, static_cast<uint8_t*>(buf) + done, chunk);
        done += uint32_t(got);
        if (got < chunk) break;
    }
    return done;
}

bool GdbRemote::writeMemory(uint32_t addr, const void* buf, uint32_t n) {
    return request("M" + hex32(addr) + "," + hex32(n) + ":" + hex(buf, n)) == "OK";
}

// Type 0 is a software breakpoint, and the 1 is the length of int3.
bool GdbRemote::insertBreak(uint32_t addr) { return request("Z0," + hex32(addr) + ",1") == "OK"; }
bool GdbRemote::removeBreak(uint32_t addr) { return request("z0," + hex32(addr) + ",1") == "OK"; }

bool GdbRemote::resume(bool step, int signal) {
    char cmd[8];
    // Capital letters carry a signal: a step with signal 11 sends "S0b", a plain continue "c".
    if (signal) std::snprintf(cmd, sizeof cmd, "%c%02x", step ? 'S' : 'C', signal & 0xFF);
    else std::snprintf(cmd, sizeof cmd, "%c", step ? 's' : 'c');
    running_ = send(cmd);
    return running_;
}

bool GdbRemote::waitStop(Stop& stop, uint32_t timeoutMs) {
    std::string r;
    if (!receive(r, timeoutMs)) {
        // An open connection means a mere time-out. On a lost one the emulator's own exit status
        // stands in for the stop reply, and the kind stays LOST if it has not ended within a
        // second.
        if (conn_ && conn_->IsOpen()) return false;
        stop = Stop{};
        stop.kind = Stop::LOST;
        if (auto st = emulatorExit(1000)) {
            stop.kind = st->exited ? Stop::EXITED : Stop::KILLED;
            stop.exitCode = st->code;
            stop.signal = st->signal;
        }
        running_ = false;
        return true;
    }
    running_ = false;
    if (!parseStop(r, stop)) stop.kind = Stop::LOST;
    return true;
}

// The stub does not read its socket while the program runs; a SIGINT sent
// to the emulator reaches the program, and the stub reports it before it is
// delivered (continuing without the signal drops it).
bool GdbRemote::interrupt() { return conn_ && conn_->IsOpen() && process_ && process_->Terminate(2); }

std::vector<std::pair<uint32_t, uint32_t>> GdbRemote::auxv() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const std::string r = request("qXfer:auxv:read::0,1000");
    if (r.size() < 2 || (r[0] != 'l' && r[0] != 'm')) return out;
    // Binary data with '}' escapes.
    std::string bytes;
    for (size_t i = 1; i < r.size(); ++i) {
        // "}" followed by byte 0x03 stands for '#' (0x03 ^ 0x20 = 0x23). The escape is needed
        // because receive() takes the first '#' as the packet's end.
        if (r[i] == '}' && i + 1 < r.size()) bytes += char(r[++i] ^ 0x20);
        else bytes += r[i];
    }
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        uint32_t t, v;
        std::memcpy(&t, bytes.data() + i, 4);
        std::memcpy(&v, bytes.data() + i + 4, 4);
        out.emplace_back(t, v);
        // Type 0 closes the vector and is itself kept in the result.
        if (t == 0) break;
    }
    return out;
}

}  // namespace dbk::gdb
