// A client of the GDB remote protocol spoken by qemu-i386's debug stub. It
// starts the emulator on a 32-bit program with the stub listening on a Unix
// socket in a private directory, checks that the peer is that emulator, and
// offers registers, memory, breakpoints, continue, single step, interrupt and
// kill. The emulator is ended with this object (by its own pid, and only it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <platform/Process.h>
#include <platform/StreamSocket.h>

namespace dbk::gdb {

// i386 registers in the stub's order.
enum Reg { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI, EIP, EFLAGS, CS, SS, DS, ES, FS, GS, kRegCount };

struct Stop {
    enum Kind { SIGNAL, EXITED, KILLED, LOST } kind = LOST;
    int signal = 0;      // SIGNAL, KILLED
    int exitCode = 0;    // EXITED
    uint32_t thread = 0; // SIGNAL
};

struct LaunchOptions {
    std::string program;                 // absolute path of the 32-bit program
    std::vector<std::string> arguments;
    std::optional<platform::Environment> environment;
    std::string workingDirectory;
    platform::StreamMode stdoutMode = platform::StreamMode::Inherit;
    std::string emulator = "qemu-i386";  // searched on the PATH
};

class GdbRemote {
public:
    // Starts the emulator and connects; the program stands before its first
    // instruction. Null with error when anything fails (the emulator, if it
    // was started, is ended).
    static std::unique_ptr<GdbRemote> Launch(const LaunchOptions& options, std::string& error);
    // A client over a connection made elsewhere, with no emulator of its own:
    // tests and the fuzz target serve the replies from a stub of theirs.
    static std::unique_ptr<GdbRemote> Over(std::unique_ptr<platform::StreamConnection> conn);
    ~GdbRemote();

    // The stop the program stands at after Launch.
    const Stop& initialStop() const { return initial_; }
    bool readRegisters(uint32_t regs[kRegCount]);
    bool writeRegister(Reg r, uint32_t value);
    // Reads up to n bytes; answers the count read (0 when unreadable).
    uint32_t readMemory(uint32_t addr, void* buf, uint32_t n);
    bool writeMemory(uint32_t addr, const void* buf, uint32_t n);
    bool insertBreak(uint32_t addr);
    bool removeBreak(uint32_t addr);
    // Resumes (continue or one instruction), delivering signal (0 none).
    bool resume(bool step, int signal = 0);
    // Waits for the program to stop after a resume; false on time-out.
    bool waitStop(Stop& stop, uint32_t timeoutMs);
    // Asks a running program to stop (it stops with SIGINT, sent to the
    // emulator by its pid).
    bool interrupt();
    // The program's threads (their OS thread ids), as the stub lists them.
    std::vector<uint32_t> threadIds();
    // Makes the register requests that follow address that thread.
    bool selectThread(uint32_t tid);
    // The auxiliary vector of the program ({type, value} words).
    std::vector<std::pair<uint32_t, uint32_t>> auxv();
    // Ends the emulator; afterwards the connection is closed.
    void kill();
    int32_t emulatorPid() const { return process_ ? process_->Pid() : -1; }
    bool connected() const { return conn_ && conn_->IsOpen(); }
    // Exit status of the emulator once it ended.
    std::optional<platform::ExitStatus> emulatorExit(uint32_t timeoutMs) {
        return process_ ? process_->Wait(timeoutMs) : std::nullopt;
    }

    // Packet framing, exposed for tests: "$data#cs".
    static std::string frame(const std::string& data);
    static bool parseStop(const std::string& reply, Stop& stop);

private:
    GdbRemote() = default;
    bool send(const std::string& data);
    // Reads one packet (acknowledging it); false on time-out or a lost link.
    bool receive(std::string& data, uint32_t timeoutMs);
    std::string request(const std::string& data);

    std::unique_ptr<platform::Process> process_;
    std::unique_ptr<platform::StreamConnection> conn_;
    std::string dir_;
    std::string buffer_;
    Stop initial_;
    bool running_ = false;
};

}  // namespace dbk::gdb
