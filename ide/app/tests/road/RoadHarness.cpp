/*
 * Runs the IDE for one test on an X display of its own and lets the test act as its user.
 * Construction copies the sample, then starts Xvfb, openbox and the IDE in that order, as each
 * needs the one before; a failure leaves its reason in error_ and skips the rest. From then on the
 * screen's state is read by asking the IDE over a Unix socket named after its pid, and the answer
 * is parsed into Widget records and filtered by a Query, while input goes through xdotool to the X
 * server. Widget lists are not kept between calls, so waiting means asking again through
 * WaitUntil.
 */
#include "RoadHarness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace road {

namespace x11 {
bool WindowManagerRunning(const std::string& display);
// False when the picture could not be saved, which Screenshot hands on as an empty path.
bool SaveScreen(const std::string& display, const std::string& path);
// Whether the window is shown and on top at the screen point.
bool WindowTakesPoint(const std::string& display, unsigned long window, int x, int y);
}  // namespace x11

namespace {

// TW_ROAD_TRACE=1 shows each input step and request with its time, to see where a slow test waits.
void Trace(const std::string& what) {
    // Both statics are set on the first call, so the variable is read once and the times count
    // from the first traced step, not from the start of the test program.
    static const bool on = std::getenv("TW_ROAD_TRACE") != nullptr;
    static const auto start = std::chrono::steady_clock::now();
    if (on)
        std::fprintf(stderr, "[road %7.2f s]%s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), what.c_str());
}

// The running test as "Suite.Name", used for folder and file names. Other characters become '_',
// above all the '/' of parameterized tests, which would otherwise name a subfolder. Outside a
// running test it is "road".
std::string TestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = info ? std::string(info->test_suite_name()) + "." + info->name() : "road";
    // The cast matters: isalnum is undefined for negative char values.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    return n;
}

// The test's own environment with the given variables put in place of the inherited ones. Replaced
// keys are left out of the copy first, so that a name does not appear twice with two values.
std::vector<std::string> Environment(const std::map<std::string, std::string>& set) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        // These two would lead a child to the desktop session the tests were started from instead
        // of the private X display.
        if (set.count(key) || key == "WAYLAND_DISPLAY" || key == "SESSION_MANAGER") continue;
        out.push_back(kv);
    }
    for (const auto& [k, v] : set) out.push_back(k + "=" + v);
    return out;
}

// Starts a program; its output goes to `out` (or /dev/null). Answers the pid, or -1.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
          const std::string& cwd, bool ownGroup, const std::string& err = "") {
    // The file actions run in the child in the order they are added. Standard input is /dev/null,
    // so a child that reads gets end of file instead of the terminal's input.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string sink = out.empty() ? "/dev/null" : out;
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, sink.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Without a file of its own, stderr is a duplicate of descriptor 1, so it must come after the
    // open of stdout above.
    if (err.empty())
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Added after the opens, so a relative log path is still resolved against the test's directory
    // and not against cwd.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits blocked and ignored signals. Clearing the mask and restoring the defaults
    // makes sure that the SIGTERM sent by EndProcess is not held back by what the test program had
    // set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Group 0 means a new group whose id is the child's pid. EndProcess and IdeRunning count on
    // that when they signal -pid to reach the IDE and the processes it started.
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    // These arrays only point into the strings of argv and env, which outlive the spawn call; both
    // must end with a null pointer.
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    pid_t pid = -1;
    // The spawn functions return the error number itself, so 0 is the only success. The name is
    // looked up in PATH, as for "Xvfb" or "xdotool".
    int rc = posix_spawnp(&pid, a[0], &fa, &attr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Waits for a child; its status (exit code, or 128 + signal), -1 on time-out.
int WaitPid(int pid, Millis timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // An exit with code 3 answers 3, an end by SIGKILL (9) answers 137. The child is reaped
        // here, so its pid must not be waited for or signalled afterwards.
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // No such child, for instance because it was reaped already. It is kept apart from the
        // time-out's -1, on which EndProcess goes on to SIGKILL.
        if (r < 0) return -2;
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(20ms);
    }
}

// Asks with SIGTERM, waits for the grace time and only then kills. The pid is taken by reference
// and set to -1, so a second call does nothing.
void EndProcess(int& pid, bool group, Millis grace) {
    // This guard is vital: kill with 0 signals the test's own process group, and with -1 every
    // process the user may signal.
    if (pid <= 0) return;
    ::kill(group ? -pid : pid, SIGTERM);
    if (WaitPid(pid, grace) == -1) {
        ::kill(group ? -pid : pid, SIGKILL);
        WaitPid(pid, 5s);
    }
    if (group) ::kill(-pid, SIGKILL);  // what the IDE started and left running
    pid = -1;
}

// Empty fields are kept, so positions stay fixed for the caller: "a", tab, tab, "b" gives three
// fields, the middle one empty.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    return out;
}

// Drops the mnemonic marks from a caption: "&Properties" becomes "Properties", and a doubled mark
// stands for a real one, so "A && B" becomes "A & B".
std::string WithoutMarkers(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

// An empty field of the query sets no condition, and all the others must hold. The window is
// matched by a part of its title, so "Properties" also fits "Default Project Properties", while
// name and text must be equal. Text is compared without its mnemonic marks.
bool Matches(const Widget& w, const Query& q) {
    if (!q.window.empty() && w.windowTitle.find(q.window) == std::string::npos) return false;
    if (!q.kind.empty()) {
        // A trailing '*' makes the kind a prefix: "ide::editor::*" fits each kind that starts with
        // "ide::editor::".
        if (q.kind.back() == '*') {
            if (w.kind.compare(0, q.kind.size() - 1, q.kind, 0, q.kind.size() - 1) != 0) return false;
        } else if (w.kind != q.kind) {
            return false;
        }
    }
    if (!q.name.empty() && w.name != q.name) return false;
    if (!q.text.empty() && w.Plain() != q.text) return false;
    if (!q.textPart.empty() && w.Plain().find(q.textPart) == std::string::npos) return false;
    if (q.enabledOnly && !w.enabled) return false;
    return true;
}

// The keys of one section; the header must match exactly, and a section that is absent gives an
// empty map. A line is split at its first '=', so "LineText=a = b" keeps "a = b" whole. If a key
// is repeated, the last value wins.
std::map<std::string, std::string> IniSection(const std::string& text, const std::string& section) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        size_t eq = line.find('=');
        if (inside && eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Sets keys in an ini text, adding sections and keys that are missing.
std::string PatchIni(const std::string& text, const std::map<std::string, std::map<std::string, std::string>>& edits) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (const auto& [section, keys] : edits) {
        for (const auto& [key, value] : keys) {
            // lines.size() stands for "section not found". The search is repeated for each key
            // because the lines grow, so a section appended for the first key is found for the
            // second.
            size_t start = lines.size();
            for (size_t i = 0; i < lines.size(); ++i) {
                std::string l = lines[i];
                if (!l.empty() && l.back() == '\r') l.pop_back();
                if (l == "[" + section + "]") start = i;
            }
            if (start == lines.size()) {
                lines.push_back("[" + section + "]");
                lines.push_back(key + "=" + value);
                continue;
            }
            // insertAt follows the last line of the section that is not empty, so a new key lands
            // before the blank line that parts it from the next section. With "[A]", "x=1", "",
            // "[B]", adding y=2 to A moves insertAt from 1 to 2 and gives "[A]", "x=1", "y=2", "",
            // "[B]".
            size_t i = start + 1, insertAt = start + 1;
            bool done = false;
            for (; i < lines.size() && !(lines[i].size() && lines[i][0] == '['); ++i) {
                if (lines[i].compare(0, key.size() + 1, key + "=") == 0) {
                    lines[i] = key + "=" + value;
                    done = true;
                    break;
                }
                if (!lines[i].empty()) insertAt = i + 1;
            }
            if (!done) lines.insert(lines.begin() + static_cast<long>(insertAt), key + "=" + value);
        }
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

}  // namespace

std::string Widget::Plain() const { return WithoutMarkers(text); }

// ---- start and end ----------------------------------------------------------

Session::Session(SessionOptions options) {
    // The folder is named by test and process id and emptied first. A test that makes several
    // sessions one after another gets the same path each time, so they must not be alive together.
    work_ = std::string(TW_ROAD_WORK_DIR) + "/" + TestName() + "-" + std::to_string(::getpid());
    std::error_code ec;
    fs::remove_all(work_, ec);
    fs::create_directories(work_ + "/home", ec);
    sample_ = work_ + "/sample";
    fs::copy(TW_SAMPLES_DIR, sample_, fs::copy_options::recursive, ec);
    if (ec) {
        error_ = "cannot copy the sample: " + ec.message();
        return;
    }
    // The test's changes to the sample come after the copy and before the IDE starts, so the IDE
    // already finds them on disk when it opens the project.
    if (options.prepare) options.prepare(sample_);
    home_ = work_ + "/home";
    config_ = home_ + "/.config/tarnwick";
    // Socket paths are short (108 bytes): the runtime directory goes under /tmp.
    char runtime[] = "/tmp/twroad-XXXXXX";
    if (!::mkdtemp(runtime)) {
        error_ = "cannot make a runtime directory";
        return;
    }
    // Kept only once the directory exists, as the destructor removes whatever this names.
    runtime_ = runtime;
    fs::create_directories(config_, ec);
    ::chmod(config_.c_str(), 0700);
    if (!StartX()) return;
    started_ = StartIde(options);
}

// Ends the IDE first, then the window manager and the X server, the reverse of the start, so that
// the IDE does not lose its display while it shuts down. The work folder with its logs stays; the
// private program folder goes, and removing it deletes the links in it, not the build they point
// to.
Session::~Session() {
    EndIde();
    EndProcess(wmPid_, false, 3s);
    EndProcess(xvfbPid_, false, 3s);
    std::error_code ec;
    if (!runtime_.empty()) fs::remove_all(runtime_, ec);
    // The linked program would keep an old build of it alive.
    if (!program_.empty()) fs::remove_all(program_, ec);
}

bool Session::StartX() {
    // Xvfb picks a free display and writes its number to the pipe.
    int fds[2];
    // A plain pipe, not close-on-exec, because Xvfb has to inherit the write end under the same
    // number. The test closes its own copy right after the start; otherwise the read below would
    // not see end of file if Xvfb died.
    if (::pipe(fds) != 0) {
        error_ = "pipe failed";
        return false;
    }
    // By default the X server resets when its last client leaves; -noreset keeps it as it is.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"};
    xvfbPid_ = Spawn(argv, Environment({}), work_ + "/xvfb.log", "", false);
    ::close(fds[1]);
    if (xvfbPid_ < 0) {
        ::close(fds[0]);
        error_ = "cannot start Xvfb (is the package xvfb installed?)";
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + 20s;
    // Reads up to the newline, since a single read may bring only a part of the number. The poll
    // wakes every 200 ms to look at the 20 s limit.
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
        error_ = "Xvfb gave no display number: " + ReadFile(work_ + "/xvfb.log");
        return false;
    }
    // stoi stops at the newline, so "99\n" gives 99.
    display_ = std::stoi(number);
    // The window manager with its packaged settings (click to focus, title bars).
    wmPid_ = Spawn({"openbox", "--sm-disable"},
                   Environment({{"DISPLAY", Display()}, {"HOME", home_}}), work_ + "/openbox.log", "", false);
    if (wmPid_ < 0) {
        error_ = "cannot start openbox (is the package openbox installed?)";
        return false;
    }
    // The window manager is up once it announces itself on the root window.
    bool up = WaitUntil([&] { return x11::WindowManagerRunning(Display()); }, 20s);
    if (!up) error_ = "openbox did not start: " + ReadFile(work_ + "/openbox.log");
    return up;
}

bool Session::StartIde(const SessionOptions& o) {
    // A fresh options file from the one installed beside the program, with the test's settings.
    std::string ini = ReadFile(std::string(TW_BIN_DIR) + "/Tarnwick.INI");
    // Must be written before the program is started, as it is the options file the IDE is meant to
    // find in its private home.
    WriteFile(config_ + "/Tarnwick.INI", PatchIni(ini, o.options));
    std::map<std::string, std::string> env = {
        {"DISPLAY", Display()},
        {"HOME", home_},
        {"XDG_CONFIG_HOME", home_ + "/.config"},
        {"XDG_DATA_HOME", home_ + "/.local/share"},
        {"XDG_CACHE_HOME", home_ + "/.cache"},
        {"XDG_RUNTIME_DIR", runtime_},
        {"QT_QPA_PLATFORM", "xcb"},
        // The hosted VM handles SIGSEGV itself and keeps its allocations.
        {"ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:allow_user_segv_handler=1"},
    };
    // Applied after the defaults above, so a test can replace any of them.
    for (const auto& [k, v] : o.env) env[k] = v;
    std::string bin = TW_BIN_DIR;
    if (!o.libraryIni.empty()) {
        bin = PrivateProgramFolder(o.libraryIni);
        if (bin.empty()) return false;
    }
    // Options come before the files to open, and those are given relative to the sample's folder.
    std::vector<std::string> argv = {bin + "/tarnwick", "-guitest", "-multi"};
    for (const auto& a : o.extraArgs) argv.push_back(a);
    for (const auto& f : o.open) argv.push_back(sample_ + "/" + f);
    // Started in a process group of its own, so that EndIde can also end what the IDE has started.
    // Output and errors go to separate files, read back by Stdout and Stderr.
    idePid_ = Spawn(argv, Environment(env), work_ + "/ide.out", sample_, true, work_ + "/ide.err");
    if (idePid_ < 0) {
        error_ = "cannot start " + argv[0];
        return false;
    }
    // Up once the socket answers and the main window is shown.
    bool up = WaitUntil([&] {
        // An IDE that has already ended also stops the wait, instead of using up the 60 s. The
        // check after the wait tells the two outcomes apart.
        if (!IdeRunning()) return true;
        if (!Exists(runtime_ + "/tarnwick/guitest-" + std::to_string(idePid_))) return false;
        return Find({"", "MenuItem", "File"}).has_value();
    }, 60s);
    if (up && IdeRunning()) return true;
    // Taken before the session is torn down, as it may show a dialog that holds up the start.
    Screenshot(TestName() + "-start.png");
    error_ = "the IDE did not come up (status " + std::to_string(ideStatus_) + "): " + Stderr();
    return false;
}

// The program folder of this test: the program hard-linked (the IDE finds
// its folder through the path it was started by), the rest of the build's
// folder and its "lib" beside it as links, and a Library.INI of its own.
std::string Session::PrivateProgramFolder(const std::string& libraryIni) {
    program_ = work_ + "/program";
    const std::string bin = program_ + "/bin";
    std::error_code ec;
    fs::create_directories(bin, ec);
    // Resolved to an absolute path, as the links made from it live in another folder.
    const fs::path shared = fs::canonical(TW_BIN_DIR, ec);
    for (const auto& entry : fs::directory_iterator(shared, ec)) {
        const std::string name = entry.path().filename().string();
        // Left out so that the name is free for the test's own file: writing through a link called
        // Library.INI would overwrite the one in the shared build folder.
        if (name == "Library.INI" || name == "_Library.INI") continue;
        const fs::path to = fs::path(bin) / name;
        std::error_code linkError;
        if (name == "tarnwick") {
            fs::create_hard_link(entry.path(), to, linkError);
            // A hard link cannot cross file systems; a copy serves there and also keeps the
            // program's path inside this folder.
            if (linkError) fs::copy_file(entry.path(), to, linkError);
        } else {
            fs::create_symlink(entry.path(), to, linkError);
        }
        if (linkError) {
            error_ = "cannot make the program folder: " + linkError.message();
            return {};
        }
    }
    fs::create_directory_symlink(fs::canonical(shared.parent_path() / "lib", ec), program_ + "/lib", ec);
    WriteFile(bin + "/Library.INI", libraryIni);
    // Exists follows links, so a "lib" link that leads nowhere is reported here too, along with
    // errors that the calls above only left in ec.
    if (!Exists(bin + "/tarnwick") || !Exists(program_ + "/lib")) {
        error_ = "cannot make the program folder " + program_;
        return {};
    }
    return bin;
}

// Skipped when IdeRunning has already reaped the IDE, as its pid may by then belong to another
// process.
void Session::EndIde() {
    if (idePid_ > 0 && !ideEnded_) EndProcess(idePid_, true, 5s);
}

// ---- the socket -----------------------------------------------------------------

std::vector<std::string> Session::Request(const std::string& line) {
    // The widget list is asked for many times a second while waiting and would drown the other
    // steps in the trace.
    if (line != "WIDGETS") Trace(" request " + line);
    std::vector<std::string> out;
    // One connection serves one request. Failing to connect or write gives an empty answer, so
    // callers treat a missing IDE like an empty list, and waits simply try again.
    std::string path = runtime_ + "/tarnwick/guitest-" + std::to_string(idePid_);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return out;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Bounds each read, so an IDE that is stuck cannot hang the test for good. What came before
    // the time-out is still returned, without a closing OK.
    timeval tv{15, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return out;
    }
    std::string request = line + "\n";
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return out;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        // Looks for the start of the last line, searching from before its closing newline. For
        // "WIDGET...\nOK\n" that leaves "OK\n" and ends the reading. The newline is required,
        // since a block may end in the middle of a line.
        size_t lastStart = data.rfind('\n', data.size() >= 2 ? data.size() - 2 : 0);
        std::string last = data.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
        if (!data.empty() && data.back() == '\n' && (last.rfind("OK", 0) == 0 || last.rfind("ERROR", 0) == 0)) break;
    }
    ::close(fd);
    std::istringstream in(data);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<Widget> Session::Widgets() {
    std::vector<Widget> out;
    for (const std::string& line : Request("WIDGETS")) {
        if (line.rfind("WIDGET\t", 0) != 0) continue;
        // Ten tab-separated fields follow the 7 characters of "WIDGET" and its tab; shorter lines
        // are dropped. Field 7 is a set of letters for the flags: e enabled, f focused, c checked,
        // m modal.
        std::vector<std::string> f = SplitTabs(line.substr(7));
        if (f.size() < 10) continue;
        Widget w;
        w.window = std::strtoul(f[0].c_str(), nullptr, 10);
        w.kind = f[1];
        w.name = f[2];
        w.x = std::atoi(f[3].c_str());
        w.y = std::atoi(f[4].c_str());
        w.width = std::atoi(f[5].c_str());
        w.height = std::atoi(f[6].c_str());
        w.enabled = f[7].find('e') != std::string::npos;
        w.focused = f[7].find('f') != std::string::npos;
        w.checked = f[7].find('c') != std::string::npos;
        w.modal = f[7].find('m') != std::string::npos;
        w.windowTitle = f[8];
        w.text = f[9];
        // The text is the last field, so tabs inside it have split it further; the pieces are
        // joined again with spaces.
        for (size_t i = 10; i < f.size(); ++i) w.text += " " + f[i];
        out.push_back(w);
    }
    return out;
}

std::optional<Widget> Session::Find(const Query& q) {
    for (const Widget& w : Widgets())
        if (Matches(w, q)) return w;
    return std::nullopt;
}

std::vector<Widget> Session::FindAll(const Query& q) {
    std::vector<Widget> out;
    for (const Widget& w : Widgets())
        if (Matches(w, q)) out.push_back(w);
    return out;
}

// Answers the widget as it was when found, or nothing on time-out. Its position is a snapshot and
// may be out of date after the window moves.
std::optional<Widget> Session::WaitFor(const Query& q, Millis timeout) {
    std::optional<Widget> found;
    WaitUntil([&] { return (found = Find(q)).has_value(); }, timeout);
    return found;
}

// Waits until the widget has kept its place and size, in an active window, for 300 ms without a
// break. On time-out it answers the latest finding even if that has not settled, or nothing if the
// widget is absent.
std::optional<Widget> Session::WaitSettled(const Query& q, Millis timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    std::optional<Widget> last;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        std::optional<Widget> now = Find(q);
        auto t = std::chrono::steady_clock::now();
        bool same = now && last && now->x == last->x && now->y == last->y && now->width == last->width &&
                    now->height == last->height;
        // A window the window manager has not made active yet may not take the
        // click meant for it (seen on a loaded machine): wait for the focus too.
        if (same && now->kind != "Window" && !now->windowTitle.empty()) {
            bool active = false;
            for (const Widget& w : Widgets())
                if (w.kind == "Window" && w.windowTitle == now->windowTitle && w.focused) active = true;
            same = active;
        }
        // Any change, or the widget's absence, starts the 300 ms again.
        if (!same) since = t;
        last = now;
        if (same && t - since >= 300ms) return now;
        if (t > end) return now;
        std::this_thread::sleep_for(50ms);
    }
}

bool Session::WaitGone(const Query& q, Millis timeout) {
    return WaitUntil([&] { return !Find(q).has_value(); }, timeout);
}

std::string Session::ActiveWindowTitle() {
    for (const Widget& w : Widgets())
        if (w.kind == "Window" && w.focused) return w.windowTitle;
    return "";
}

std::optional<Widget> Session::FocusedWidget() {
    // Windows and menu items can carry the focus flag as well, so they are passed over to reach
    // the widget itself.
    for (const Widget& w : Widgets())
        if (w.kind != "Window" && w.kind != "MenuItem" && w.focused) return w;
    return std::nullopt;
}

std::vector<Session::Target> Session::Targets() {
    std::vector<Target> out;
    for (const std::string& line : Request("LIST")) {
        std::istringstream in(line);
        std::string verb;
        Target t;
        in >> verb >> t.handle >> t.cls;
        if (verb != "WINDOW") continue;
        // The name is the rest of the line, because it may contain spaces; only the one space that
        // parts it from the class is removed.
        std::getline(in, t.name);
        if (!t.name.empty() && t.name[0] == ' ') t.name.erase(0, 1);
        out.push_back(t);
    }
    return out;
}

// Passes a request's parameters through a file: the [Input] section is written to TestData.Dat,
// the message sent to the handle, and the [Output] section read back from the same file. Requests
// share that file, so they must run one at a time.
std::map<std::string, std::string> Session::TestRequest(unsigned handle, int code,
                                                        const std::map<std::string, std::string>& input) {
    std::string file = "[Input]\nWhichTest=" + std::to_string(code) + "\n";
    for (const auto& [k, v] : input) file += k + "=" + v + "\n";
    WriteFile(config_ + "/TestData.Dat", file);
    std::vector<std::string> answer = Request("SEND " + std::to_string(handle) + " " + std::to_string(1024 + 200));
    // Without a closing OK the file may still hold only the input, so it is not read; the map then
    // has the single key "error".
    if (answer.empty() || answer.back() != "OK") return {{"error", answer.empty() ? "no answer" : answer.back()}};
    return IniSection(ReadFile(config_ + "/TestData.Dat"), "Output");
}

// The first edit control whose name ends with the suffix: "Main.java" fits a path ending in
// "/calc/Main.java". An empty suffix takes the first edit control there is.
std::optional<Session::Target> Session::Editor(const std::string& fileSuffix) {
    for (const Target& t : Targets()) {
        if (t.cls != "TEditControl") continue;
        if (fileSuffix.empty() ||
            (t.name.size() >= fileSuffix.size() && t.name.compare(t.name.size() - fileSuffix.size(), fileSuffix.size(), fileSuffix) == 0))
            return t;
    }
    return std::nullopt;
}

std::optional<std::string> Session::EditorLine(int line, const std::string& fileSuffix) {
    auto e = Editor(fileSuffix);
    if (!e) return std::nullopt;
    auto out = TestRequest(e->handle, 1024 + 103, {{"LineNum", std::to_string(line)}});
    // A failed request has no "Result", and looking it up gives an empty string, so it ends here
    // as well.
    if (out["Result"] != "1") return std::nullopt;
    return out["LineText"];
}

bool Session::EditorGoTo(int line, int column, const std::string& fileSuffix) {
    auto e = Editor(fileSuffix);
    if (!e) return false;
    auto out = TestRequest(e->handle, 1024 + 102, {{"LineNum", std::to_string(line)}, {"ColNum", std::to_string(column)}});
    return out["Result"] == "1";
}

std::optional<std::pair<int, int>> Session::ShownCaret(const std::string& window) {
    for (const Widget& w : Widgets()) {
        if (w.kind != "ui::Label" || w.windowTitle.find(window) == std::string::npos) continue;
        int line = 0, column = 0;
        char rest = 0;
        // The trailing %c catches labels that go on after the second number: "12: 5" reads two
        // values and is taken, "12: 5 x" reads three and is not.
        if (std::sscanf(w.text.c_str(), " %d: %d %c", &line, &column, &rest) == 2) return std::make_pair(line, column);
    }
    return std::nullopt;
}

// ---- input --------------------------------------------------------------------------

int Session::RunTool(const std::vector<std::string>& argv, std::string* output, Millis timeout) {
    std::string line;
    for (const auto& a : argv) line += " " + a;
    Trace(line);
    std::string out = work_ + "/tool.out";
    std::error_code ec;
    // Spawn appends to its output file, so the last tool's output has to be removed first.
    fs::remove(out, ec);
    int pid = Spawn(argv, Environment({{"DISPLAY", Display()}, {"HOME", home_}}), out, "", false);
    if (pid < 0) return -1;
    int status = WaitPid(pid, timeout);
    if (status == -1) {
        ::kill(pid, SIGKILL);
        WaitPid(pid, 5s);
    }
    if (output) *output = ReadFile(out);
    return status;
}

void Session::Key(const std::string& keys) { RunTool({"xdotool", "key", "--delay", "40", keys}); }

void Session::Type(const std::string& text) { RunTool({"xdotool", "type", "--delay", "30", "--", text}); }

void Session::MoveTo(int x, int y) { RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }

void Session::ClickAt(int x, int y, int button) {
    // Moving, pausing and clicking are one xdotool run; the 0.1 s lets the IDE take in the
    // pointer's new place before the button goes down.
    RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click",
             std::to_string(button)});
}

void Session::Click(const Widget& w, int button) {
    // The IDE knows where it put a window before the X server shows it there:
    // under load a click sent at once lands on the window still below.
    if (w.window) WaitUntil([&] { return x11::WindowTakesPoint(Display(), w.window, w.CenterX(), w.CenterY()); }, 10s);
    ClickAt(w.CenterX(), w.CenterY(), button);
}

void Session::DoubleClick(const Widget& w) {
    RunTool({"xdotool", "mousemove", std::to_string(w.CenterX()), std::to_string(w.CenterY()), "sleep",
             "0.1", "click", "--repeat", "2", "--delay", "80", "1"});
}

bool Session::ClickOn(const Query& q, Millis timeout) {
    auto w = WaitFor(q, timeout);
    if (!w) return false;
    Click(*w);
    return true;
}

bool Session::ClickMenu(const std::string& menu, const std::string& item) {
    auto top = WaitFor({"Tarnwick", "MenuItem", menu}, 5s);
    if (!top) return false;
    Click(*top);
    // The open menu is a window of its own; its items are listed with it.
    std::optional<Widget> entry;
    bool shown = WaitUntil([&] {
        // The entry must be in another window than the menu bar's item, so an equally named item
        // of the bar itself is not taken.
        for (const Widget& w : Widgets())
            if (w.kind == "MenuItem" && w.window != top->window && w.Plain() == item) return (entry = w).has_value();
        return false;
    }, 5s);
    if (!shown) {
        // Closes the menu again, so that it does not swallow the test's next input.
        Key("Escape");
        return false;
    }
    Click(*entry);
    return true;
}

// ---- what the user gets -------------------------------------------------------------

std::string Session::Screenshot(const std::string& name) {
    std::string dir = TW_ROAD_SHOT_DIR;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string path = dir + "/" + name;
    if (!x11::SaveScreen(Display(), path)) return "";
    return path;
}

std::string Session::Stdout() const { return ReadFile(work_ + "/ide.out"); }
std::string Session::Stderr() const { return ReadFile(work_ + "/ide.err"); }

// Also reaps the IDE when it has ended, and records its status. This can happen only once, hence
// ideEnded_, which keeps later calls from waiting on a pid that is no longer its own. What is left
// of its process group is killed at the same time.
bool Session::IdeRunning() {
    if (idePid_ <= 0 || ideEnded_) return false;
    int status = 0;
    pid_t r = ::waitpid(idePid_, &status, WNOHANG);
    if (r == idePid_) {
        ideEnded_ = true;
        ideStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::kill(-idePid_, SIGKILL);
        return false;
    }
    return true;
}

int Session::SignalAndWait(int signal, Millis timeout) {
    // An IDE that has ended already is not signalled; its recorded status is the answer. Otherwise
    // the signal goes to the IDE alone, not to its group.
    if (!IdeRunning()) return ideStatus_;
    ::kill(idePid_, signal);
    return WaitForExit(timeout);
}

int Session::WaitForExit(Millis timeout) {
    WaitUntil([&] { return !IdeRunning(); }, timeout);
    // -1 means it was still running at the time-out.
    return ideEnded_ ? ideStatus_ : -1;
}

// The condition is tried before the clock is looked at, so it runs at least once even with no time
// left. A slow condition is not cut short, and the wait can then last longer than the timeout.
bool Session::WaitUntil(const std::function<bool()>& condition, Millis timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// A file that cannot be opened reads as empty text, which suits callers that poll for a file or
// add a log to a message.
std::string Session::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Session::WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool Session::Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace road
