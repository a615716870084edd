/*
 * Starts child processes and follows each to its end, in ways that differ in who waits and where
 * the output goes. ConsoleProcess blocks its caller under a time budget and keeps the output as
 * lines; LoggingRunner reads on its own thread and posts lines to the debugger log; ConsoleProgram
 * exchanges input and output with a console window through a reader and a writer thread. These,
 * and the windowless branch of StartConsoleProcess, hold a Registered guard while they follow the
 * process, which is what IsStartedByIde and TerminateIdeProcess look up. End handlers, and the
 * output handler of ConsoleProgram, go through OnMainThread, so they run on the main thread when a
 * dispatcher exists.
 */
#include "ide/util/ProcessUtil.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/Assert.h"
#include "platform/Dispatcher.h"
#include "platform/ProcessList.h"
#include "platform/Time.h"

namespace ide {

namespace {
const char kUnit[] = "quarry1\\src\\win32\\Util\\ProcessUtil";

// The processes the IDE started and still follows. Never destroyed: console
// threads that outlive main() may still leave it while the program exits.
struct StartedRegistry {
    // Guards the map, which is used from the callers' threads as well as from the threads that
    // follow the processes.
    std::mutex mutex;
    // Weak pointers, so that an entry does not keep the process object alive; a lookup must
    // therefore cope with an expired one.
    std::map<pid_t, std::weak_ptr<platform::Process>> started;
};
StartedRegistry& registry() {
    static StartedRegistry* r = new StartedRegistry;
    return *r;
}

// Keeps a started process in the registry for the lifetime of the guard.
class Registered {
public:
    explicit Registered(const std::shared_ptr<platform::Process>& p) : pid_(p->Pid()) {
        std::lock_guard<std::mutex> g(registry().mutex);
        registry().started[pid_] = p;
    }
    ~Registered() {
        std::lock_guard<std::mutex> g(registry().mutex);
        registry().started.erase(pid_);
    }
    // A copy would erase the entry when it is destroyed, while the first guard still stands for a
    // running process.
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

private:
    pid_t pid_;
};
}  // namespace

bool IsStartedByIde(pid_t pid) {
    std::lock_guard<std::mutex> g(registry().mutex);
    auto it = registry().started.find(pid);
    return it != registry().started.end() && !it->second.expired();
}

// Takes a strong reference under the lock and sends the kill after releasing it, so the process
// object cannot vanish in between and the registry is not held during the call. A pid that is not
// registered gives false and is not signalled.
bool TerminateIdeProcess(pid_t pid) {
    std::shared_ptr<platform::Process> p;
    {
        std::lock_guard<std::mutex> g(registry().mutex);
        auto it = registry().started.find(pid);
        if (it != registry().started.end()) p = it->second.lock();
    }
    return p && p->Terminate(9);
}

// Splits on spaces and tabs outside double quotes; the quotes themselves are dropped. A pair of
// quotes with nothing between them gives an empty argument, and an unclosed quote runs to the end
// of the text. For example, a "b c" "" gives three arguments: a, b c and an empty one.
std::vector<std::string> SplitCommandLine(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
            if (s[i] == '\\') {
                size_t n = 0;
                while (i < s.size() && s[i] == '\\') {
                    ++n;
                    ++i;
                }
                // Backslashes are special only in front of a quote: each two give one, and an odd
                // one left over makes the quote literal. Three backslashes and a quote add one
                // backslash and a quote; two and a quote add one backslash and leave the quote for
                // the next pass, which toggles quoted. Elsewhere they are copied as they are, so
                // C:\dir stays whole.
                if (i < s.size() && s[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (s[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                arg += s[i++];
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

// ---- Pipe ----

void Pipe::Drain(platform::Process& process, platform::ProcessStream stream) {
    // The buffer is allocated at the first use and kept between calls, since Execute drains on
    // each pass of its loop; ReadLines frees it.
    if (buffer_.empty()) buffer_.resize(kBufferSize);
    for (;;) {
        // With a timeout of 0 this takes only what is already waiting. Nothing waiting, end of
        // stream and an error all end the loop alike.
        long n = process.Read(stream, buffer_.data(), buffer_.size(), 0);
        if (n <= 0) break;
        collected_.append(buffer_.data(), static_cast<size_t>(n));
    }
}

// CR, LF and CR LF each end one line, and blank lines are kept: "a\r\n\nb" gives "a", "" and "b".
// A terminator at the very end adds no empty line after it.
std::vector<std::string> Pipe::SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> Pipe::ReadLines(platform::Process& process, platform::ProcessStream stream) {
    // Picks up what arrived after the caller's last Drain, before the collected text is split and
    // freed.
    Drain(process, stream);
    auto lines = SplitLines(collected_);
    collected_.clear();
    collected_.shrink_to_fit();
    buffer_.clear();
    buffer_.shrink_to_fit();
    return lines;
}

// ---- ConsoleProcess ----

ConsoleProcess::ConsoleProcess() : environment_(platform::Environment::Current().ToStrings()) {}

// Runs the program once and returns when it has ended or was given up. The object cannot be used
// for a second run, as ran_ is asserted to be false.
void ConsoleProcess::Execute() {
    TW_ASSERT_MSG(!ran_ && !argv_.empty() && !argv_[0].empty(), kUnit);
    ran_ = true;

    std::vector<std::string> env = environment_;
    std::sort(env.begin(), env.end(), [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    platform::Environment block;
    for (const auto& e : env) {
        // Splits at the first "=", so "A=b=c" sets A to "b=c". Entries with no "=" or with an
        // empty name are left out.
        size_t eq = e.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        block.Set(e.substr(0, eq), e.substr(eq + 1));
    }

    platform::ProcessOptions opts;
    opts.program = argv_[0];
    opts.arguments.assign(argv_.begin() + 1, argv_.end());
    opts.environment = block;
    opts.workingDirectory = ToNativePath(workingDirectory_);
    opts.stdinMode = platform::StreamMode::Null;
    opts.stdoutMode = platform::StreamMode::Pipe;
    opts.stderrMode = platform::StreamMode::Pipe;
    std::string error;
    std::shared_ptr<platform::Process> proc = platform::Process::Start(opts, error);
    if (!proc) throw std::runtime_error("Failed to create process.  " + error);
    Registered registered(proc);

    Pipe out, err;
    const uint64_t start = platform::MonotonicMs();
    const uint64_t deadline = start + budgetMs_;
    // After the kill the child gets this long to go before we stop waiting.
    const uint64_t killGraceMs = 10000;
    uint64_t killedAt = 0;
    std::optional<platform::ExitStatus> status;
    for (;;) {
        // Both pipes are emptied on every pass: a child that fills a pipe nobody reads blocks on
        // its write and would not end before the deadline.
        out.Drain(*proc, platform::ProcessStream::Stdout);
        err.Drain(*proc, platform::ProcessStream::Stderr);
        uint64_t now = platform::MonotonicMs();
        // The kill comes 250 ms before the budget runs out: with a budget of 5000 ms, on the first
        // pass at 4750 ms or later. A budget of 250 ms or less kills on the first pass. Later
        // passes send the kill again, but killedAt keeps the time of the first, from which the
        // grace period counts.
        if (now + 250 >= deadline) {
            proc->Terminate(9);
            if (!killed_) killedAt = now;
            killed_ = true;
        }
        // The wait of up to 20 ms also paces the loop, so it does not spin while the child is
        // silent.
        status = proc->Wait(20);
        if (status) break;
        if (killed_ && platform::MonotonicMs() - killedAt > killGraceMs) break;
    }
    output_ = out.ReadLines(*proc, platform::ProcessStream::Stdout);
    errors_ = err.ReadLines(*proc, platform::ProcessStream::Stderr);
    // Tested before the status, so a killed program reports kKilledExitCode whatever code it ended
    // with. The lines it wrote before that are kept.
    if (killed_) {
        exitCode_ = kKilledExitCode;
    } else if (status) {
        exitCode_ = status->Code();
    } else {
        throw std::runtime_error("Unable to get process exit code");
    }
}

// ---- LoggingStrs ----

LoggingStrs::LoggingStrs(int size) {
    for (int i = 0; i < size; ++i) slots_.push_back(new IndexedString(i));
}

// A slot for which HandOverOrFree returns false is not deleted here, because a posted log entry
// may still be using it.
LoggingStrs::~LoggingStrs() {
    for (auto* s : slots_)
        if (s->HandOverOrFree()) delete s;
}

// Hands out slots in turn, starting after the one given last, and retries every millisecond until
// waitMs has passed. At least one full round is made even with waitMs of 0. Null means that no
// slot came free; the slot returned is not marked here, that is left to the caller.
IndexedString* LoggingStrs::NextFree(uint32_t waitMs) {
    const uint64_t until = platform::MonotonicMs() + waitMs;
    for (;;) {
        for (size_t k = 0; k < slots_.size(); ++k) {
            IndexedString* s = slots_[cursor_];
            cursor_ = (cursor_ + 1) % slots_.size();
            if (!s->InUse()) return s;
        }
        if (platform::MonotonicMs() >= until) return nullptr;
        platform::SleepMs(1);
    }
}

// ---- LoggingRunner ----

LoggingRunner::~LoggingRunner() {
    // A joinable std::thread must be joined or detached before it is destroyed, or the program is
    // terminated. A thread cannot join itself, hence the detach when the runner is destroyed on
    // its own thread.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

// Unlike Pipe::SplitLines this drops empty lines, which also makes CR LF need no special case: the
// empty piece between the two characters is skipped. "a\r\n\r\nb" gives "a" and "b".
std::vector<std::string> LoggingRunner::SplitPiece(std::string_view piece) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= piece.size(); ++i) {
        if (i == piece.size() || piece[i] == '\r' || piece[i] == '\n') {
            if (i > start) lines.emplace_back(piece.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

void LoggingRunner::LogLine(const std::string& text) {
    IDebuggerServices* dbg = DebuggerServices();
    // Without a tag or a log window there is nowhere to post: the line is not
    // logged and takes no slot.
    if (tag_.empty() || !dbg || !ring_) return;
    // A line takes two slots of the ring, one for the text and one for the tag. If either does not
    // come free in time the line is dropped, so a log that is not being emptied cannot hold up the
    // program's output for good.
    IndexedString* line = ring_->NextFree(kSlotWaitMs);
    if (!line) return;
    line->SetText(text);
    IndexedString* tag = ring_->NextFree(kSlotWaitMs);
    if (!tag) {
        // Gives the first slot back; nothing is posted that could release it later.
        line->Release();
        return;
    }
    tag->SetText(tag_);
    dbg->PostToLog(tag, line);
}

// Returns false once the thread is created and true if it could not be. A program that fails to
// start is not seen here: Run reports it in the log. With freeWhenDone the runner may already be
// deleted when this returns, so neither the code after the thread's creation nor the caller may
// touch it.
bool LoggingRunner::Start(std::vector<std::string> argv, std::string tag, bool freeWhenDone) {
    argv_ = std::move(argv);
    tag_ = std::move(tag);
    freeWhenDone_ = freeWhenDone;
    ring_ = std::make_unique<LoggingStrs>(kRingSize);
    std::string shown;
    for (const auto& a : argv_) shown += (shown.empty() ? "" : " ") + a;
    // Logged before the thread exists, so the command line comes ahead of the output and the ring
    // is used by one thread at a time.
    LogLine(shown);
    // Set before the thread is created; set afterwards, it could overwrite the false that a
    // quickly finished Run has stored.
    running_.store(true);
    try {
        if (freeWhenDone_)
            std::thread([this] { Run(); }).detach();  // it deletes the runner at its end
        else
            thread_ = std::thread([this] { Run(); });
    } catch (...) {
        running_.store(false);
        return true;
    }
    return false;
}

void LoggingRunner::Run() {
    bool started = false;
    if (!argv_.empty() && !argv_[0].empty()) {
        platform::ProcessOptions opts;
        opts.program = argv_[0];
        opts.arguments.assign(argv_.begin() + 1, argv_.end());
        if (IDebuggerServices* dbg = DebuggerServices()) opts.workingDirectory = ToNativePath(dbg->DebugWorkingDirectory());
        opts.stdinMode = platform::StreamMode::Null;
        opts.stdoutMode = platform::StreamMode::Pipe;
        opts.stderrMode = platform::StreamMode::MergeIntoStdout;
        std::string error;
        std::shared_ptr<platform::Process> proc = platform::Process::Start(opts, error);
        if (proc) {
            started = true;
            Registered registered(proc);
            pid_.store(proc->Pid());
            platform::Process* p = proc.get();
            {
                // Terminate reads process_ from other threads under the same mutex.
                std::lock_guard<std::mutex> g(processMutex_);
                process_ = proc;
            }
            char buf[kReadSize];
            for (;;) {
                // Standard error is merged into this stream, so reading the one pipe to its end is
                // enough before waiting for the exit status.
                long n = p->Read(platform::ProcessStream::Stdout, buf, sizeof buf);
                if (n <= 0) break;
                for (const auto& line : SplitPiece(std::string_view(buf, static_cast<size_t>(n)))) LogLine(line);
            }
            if (auto status = p->Wait()) exitCode_.store(status->Code());
            LogLine(EndLine(exitCode_.load()));
        }
    }
    if (!started) LogLine("Cannot start " + (argv_.empty() ? std::string() : argv_[0]));
    ring_.reset();
    // The handler and the exit code are moved into locals because the runner may delete itself
    // below; after that only locals may be used. If the program did not start, the handler still
    // runs, with the value exitCode_ already had.
    std::function<void(int)> ended = std::move(OnEnded);
    int code = exitCode_.load();
    running_.store(false);
    if (freeWhenDone_) delete this;
    if (ended) OnMainThread([ended, code] { ended(code); });
}

std::string LoggingRunner::EndLine(int exitCode) {
    return "Process ended with exit code " + std::to_string(exitCode) + ".";
}

bool LoggingRunner::Terminate() {
    std::lock_guard<std::mutex> g(processMutex_);
    return process_ && process_->Terminate(9);
}

void LoggingRunner::Join() {
    if (!freeWhenDone_ && thread_.joinable()) thread_.join();
}

// ---- ConsoleProgram, StartConsoleProcess ----

namespace {
std::mutex gMakerLock;
// The caller must hold gMakerLock while it uses the reference.
ConsoleWindowMaker& Maker() {
    static ConsoleWindowMaker m;
    return m;
}

// The length of text without an unfinished UTF-8 sequence at its end.
size_t CompleteUtf8(const std::string& text) {
    size_t n = text.size();
    size_t i = n;
    // Step back over at most three continuation bytes to the lead byte.
    while (i > 0 && n - i < 4 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
    // Nothing but continuation bytes: there is no lead byte to wait for, so all of it counts as
    // complete and is not held back.
    if (i == 0) return n;
    unsigned char lead = static_cast<unsigned char>(text[i - 1]);
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need == 1) return n;
    // The bytes E2 82 after an "a" need three but have two, so the result is 1 and they wait for
    // the next read. If the text consists of those two bytes alone, the result is 0.
    return n - (i - 1) >= need ? n : i - 1;
}
}  // namespace

// Without a main dispatcher the call runs at once on the calling thread, so handlers must then
// expect to run on a reader or waiting thread.
void OnMainThread(std::function<void()> call) {
    if (platform::Dispatcher* d = platform::MainDispatcher())
        d->Post(std::move(call));
    else
        call();
}

void SetConsoleWindowMaker(ConsoleWindowMaker maker) {
    std::lock_guard g(gMakerLock);
    Maker() = std::move(maker);
}

// Objects are made as shared pointers because Follow and WriteInput call shared_from_this to keep
// them alive for their threads.
std::shared_ptr<ConsoleProgram> ConsoleProgram::Create(std::vector<std::string> argv, std::string workingDirectory) {
    return std::shared_ptr<ConsoleProgram>(new ConsoleProgram(std::move(argv), std::move(workingDirectory)));
}

ConsoleProgram::ConsoleProgram(std::vector<std::string> argv, std::string workingDirectory)
    : argv_(std::move(argv)), workingDirectory_(std::move(workingDirectory)) {}

ConsoleProgram::~ConsoleProgram() = default;

// Only starts and registers the program; its output stays in the pipe until Follow. This leaves
// the caller time to set OnOutput and OnEnded. The working directory is used as given, so it must
// already be in native form.
bool ConsoleProgram::Start(std::string& error) {
    if (argv_.empty() || argv_[0].empty()) {
        error = "no program to start";
        return false;
    }
    platform::ProcessOptions opts;
    opts.program = argv_[0];
    opts.arguments.assign(argv_.begin() + 1, argv_.end());
    opts.workingDirectory = workingDirectory_;
    opts.stdinMode = platform::StreamMode::Pipe;
    opts.stdoutMode = platform::StreamMode::Pipe;
    opts.stderrMode = platform::StreamMode::MergeIntoStdout;
    std::shared_ptr<platform::Process> proc = platform::Process::Start(opts, error);
    if (!proc) return false;
    process_ = proc;
    registered_ = std::make_shared<Registered>(process_);
    pid_.store(proc->Pid());
    running_.store(true);
    return true;
}

// Needs a successful Start; a second call does nothing. The thread holds a shared pointer, so the
// object lives until reading has ended even if its owner lets go of it.
void ConsoleProgram::Follow() {
    if (!process_ || following_) return;
    following_ = true;
    reading_.store(true);
    auto self = shared_from_this();
    std::thread([this, self] { Read(self); }).detach();
}

void ConsoleProgram::Deliver(std::function<void()> call) { OnMainThread(std::move(call)); }

void ConsoleProgram::Read(std::shared_ptr<ConsoleProgram> self) {
    std::string pending;
    char buf[4096];
    bool exited = false;
    for (;;) {
        // While the program runs, the wait ends every 200 ms so that its state can be checked.
        // Once it has ended, the timeout of 0 only collects what is left in the pipe.
        long n = process_->Read(platform::ProcessStream::Stdout, buf, sizeof buf, exited ? 0 : 200);
        if (n == platform::Process::kTimedOut) {
            // A child of the program may hold the pipe open after the program
            // itself ended: once it ended, what is waiting is the last of it.
            if (exited) break;
            exited = !process_->IsRunning();
            continue;
        }
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        // A read may cut a character in two; the unfinished bytes stay in pending so that OnOutput
        // gets whole UTF-8 characters.
        size_t whole = CompleteUtf8(pending);
        if (whole == 0) continue;
        std::string piece = pending.substr(0, whole);
        pending.erase(0, whole);
        Deliver([self, piece] {
            if (self->OnOutput) self->OnOutput(piece);
        });
    }
    // The stream ended inside a character: the remaining bytes are delivered as they are rather
    // than lost.
    if (!pending.empty())
        Deliver([self, pending] {
            if (self->OnOutput) self->OnOutput(pending);
        });
    int code = -1;
    if (auto status = process_->Wait()) code = status->Code();
    exitCode_.store(code);
    {
        // Further input is refused from here on, and the writer thread is woken so that it does
        // not wait for text that can no longer come.
        std::lock_guard g(inputMutex_);
        inputClosed_ = true;
    }
    inputReady_.notify_all();
    registered_.reset();  // ended: no longer among the IDE's processes
    running_.store(false);
    Deliver([self, code] {
        if (self->OnEnded) self->OnEnded(code);
    });
    reading_.store(false);
}

// Queues the text for a writer thread, so the caller does not block when the program is slow to
// read its input. Text that comes after CloseInput or after the program's end is dropped.
void ConsoleProgram::WriteInput(std::string text) {
    bool start = false;
    {
        std::lock_guard g(inputMutex_);
        if (inputClosed_ || !process_) return;
        input_.push_back(std::move(text));
        // Decided under the lock, so that two callers at once cannot start two writers.
        start = !writerStarted_;
        writerStarted_ = true;
    }
    if (start) {
        auto self = shared_from_this();
        std::thread([this, self] { WriteLoop(self); }).detach();
    }
    inputReady_.notify_all();
}

// Refuses further text, but what is already queued is still written: the writer empties the queue
// and then closes the program's standard input.
void ConsoleProgram::CloseInput() {
    bool writer;
    {
        std::lock_guard g(inputMutex_);
        if (inputClosed_) return;
        inputClosed_ = true;
        writer = writerStarted_;
    }
    inputReady_.notify_all();
    // Without a writer nothing is queued: end-of-file at once.
    if (!writer && process_) process_->CloseStdin();
}

void ConsoleProgram::WriteLoop(std::shared_ptr<ConsoleProgram> self) {
    for (;;) {
        std::string text;
        {
            std::unique_lock lock(inputMutex_);
            inputReady_.wait(lock, [&] { return !input_.empty() || inputClosed_; });
            // Woken with an empty queue means that the input was closed; queued text is taken
            // first even when it is.
            if (input_.empty()) break;
            text = std::move(input_.front());
            input_.pop_front();
        }
        std::string error;
        // Written outside the lock, so WriteInput can go on queuing while this blocks. A failed
        // write ends the loop and leaves the rest of the queue unsent.
        if (!process_->WriteStdin(text, error)) break;
    }
    process_->CloseStdin();
}

// Read clears running_ after it has waited for the program, so from then on no kill is sent to a
// process that has ended.
bool ConsoleProgram::Terminate() { return process_ && running_.load() && process_->Terminate(9); }

bool StartConsoleProcess(LoggingRunner* runner, std::vector<std::string> argv, const std::string& tag, bool closeAtEnd,
                         std::function<void(int)> ended, std::string& error) {
    (void)runner;
    if (argv.empty() || argv[0].empty()) {
        error = "no program to start";
        return false;
    }
    std::string title = ClassNameOfFile(tag);
    if (title.empty())
        for (const auto& a : argv) title += (title.empty() ? "" : " ") + a;
    std::string dir = DebuggerServices() ? ToNativePath(DebuggerServices()->DebugWorkingDirectory()) : std::string();
    ConsoleWindowMaker maker;
    {
        // The maker is copied out and called without the lock, so it may itself call
        // SetConsoleWindowMaker.
        std::lock_guard g(gMakerLock);
        maker = Maker();
    }
    if (maker) {
        auto program = ConsoleProgram::Create(std::move(argv), dir);
        if (!program->Start(error)) return false;
        // The order matters: the window installs its handlers on the started program, the caller's
        // end handler is chained behind them, and only then does Follow begin to deliver.
        // Following earlier could lose output or the end of a short program.
        maker(title, closeAtEnd, program);
        // The window's end handler runs first, then the caller's.
        if (ended) {
            auto shown = std::move(program->OnEnded);
            program->OnEnded = [shown, ended](int code) {
                if (shown) shown(code);
                ended(code);
            };
        }
        program->Follow();
        return true;
    }
    // No console windows (a program without a GUI): our own standard streams.
    platform::ProcessOptions opts;
    opts.workingDirectory = dir;
    opts.program = argv[0];
    opts.arguments.assign(argv.begin() + 1, argv.end());
    auto proc = platform::Process::Start(opts, error);
    if (!proc) return false;
    // The console thread follows the program until it ends.
    // Registered before the thread starts, so the caller can already ask about it.
    auto p = std::shared_ptr<platform::Process>(std::move(proc));
    // Held by the thread's closure, so the entry stays in the registry until the wait is over.
    auto registered = std::make_shared<Registered>(p);
    std::thread([p, registered, ended] {
        auto status = p->Wait();
        int code = status ? status->Code() : -1;
        if (ended) OnMainThread([ended, code] { ended(code); });
    }).detach();
    return true;
}

// Blocks for up to five seconds to learn how xdg-open ended. False means that it could not be
// started or reported a failure; showError may be empty, and then the result is the only sign.
bool OpenInWebBrowser(const std::string& document, const std::function<void(const std::string&)>& showError) {
    const std::string noBrowser = "No Web browser could be located.";
    platform::ProcessOptions opts;
    opts.program = "xdg-open";
    opts.arguments = {document};
    opts.stdinMode = platform::StreamMode::Null;
    opts.stdoutMode = platform::StreamMode::Null;
    opts.stderrMode = platform::StreamMode::Null;
    std::string error;
    auto proc = platform::Process::Start(opts, error);
    if (!proc) {
        if (showError) showError(noBrowser);
        return false;
    }
    // xdg-open hands the document on and ends; one that lingers counts as opened.
    auto status = proc->Wait(5000);
    if (!status) {
        // The thread waits for the lingering child so that it does not remain as a zombie once it
        // ends.
        std::thread([p = std::shared_ptr<platform::Process>(std::move(proc))] { p->Wait(); }).detach();
        return true;
    }
    if (status->exited && status->code == 0) return true;
    if (showError) {
        // xdg-open: 2 the file does not exist, 3 no tool found to open it.
        if (status->exited && (status->code == 2 || status->code == 3))
            showError(noBrowser);
        else
            showError("Cannot open \"" + document + "\" (xdg-open ended with code " + std::to_string(status->Code()) + ")");
    }
    return false;
}

// Calls back on the calling thread, once for each entry of the system's process list and not just
// for those the IDE started; context is passed through untouched.
void EnumerateProcesses(const std::function<void(void*, pid_t, const std::string&)>& callback, void* context) {
    for (const auto& e : platform::ListProcesses()) callback(context, e.pid, e.name);
}

}  // namespace ide
