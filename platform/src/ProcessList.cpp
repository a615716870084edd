/*
 * Reads the running processes, their mapped regions, executables and parents from /proc. Nothing
 * is cached, and a process may end between two reads, so a failed read gives an empty or negative
 * result instead of an exception. ListChildProcesses filters ListProcesses by the parent id, and
 * EndChildProcess repeats that check just before it signals.
 */
#include "platform/ProcessList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <unistd.h>

namespace platform {

std::vector<ProcessEntry> ListProcesses() {
    namespace fs = std::filesystem;
    std::vector<ProcessEntry> out;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only all-digit names are processes; /proc also holds entries such as "meminfo".
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        ProcessEntry e{static_cast<pid_t>(std::stol(name)), {}};
        std::error_code ec2;
        fs::path exe = fs::read_symlink(it->path() / "exe", ec2);
        if (!ec2) {
            e.name = exe.filename().string();
        } else {
            // The exe link cannot be read for a kernel thread or, without the rights, for another
            // user's process; comm still gives a name, though a shortened one.
            std::ifstream comm(it->path() / "comm");
            std::getline(comm, e.name);
        }
        // No name from either source usually means that the process has just ended.
        if (!e.name.empty()) out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

// False means that the map could not be opened or read. Lines that do not parse are skipped.
bool ReadProcessMaps(pid_t pid, std::vector<MappedRegion>& out) {
    out.clear();
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    if (!maps) return false;
    std::string line;
    while (std::getline(maps, line)) {
        // start-end perms offset dev inode [path]; the path may hold blanks.
        std::istringstream in(line);
        std::string range, perms, offset, dev, inode;
        if (!(in >> range >> perms >> offset >> dev >> inode)) continue;
        const auto dash = range.find('-');
        if (dash == std::string::npos) continue;
        MappedRegion r;
        try {
            r.start = std::stoull(range.substr(0, dash), nullptr, 16);
            r.end = std::stoull(range.substr(dash + 1), nullptr, 16);
            r.offset = std::stoull(offset, nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        // Anonymous memory has no path, in which case getline fails and r.path stays empty.
        std::getline(in >> std::ws, r.path);
        out.push_back(std::move(r));
    }
    // A kernel thread has an empty map and is readable all the same.
    return !maps.bad();
}

std::string ProcessExecutable(pid_t pid) {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : p.string();
}

namespace {

// The parent's id from /proc/<pid>/stat (after the command name, which may
// hold blanks and parentheses: the text after its last ')'); -1 when unknown.
pid_t ParentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    // For "42 (a) b) S 7 1" the rest is " S 7 1", which gives state S and parent 7.
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = -1;
    rest >> state >> parent;
    return rest ? static_cast<pid_t>(parent) : -1;
}

}  // namespace

std::vector<ProcessEntry> ListChildProcesses() {
    std::vector<ProcessEntry> out;
    pid_t self = ::getpid();
    for (ProcessEntry& e : ListProcesses())
        if (ParentOf(e.pid) == self) out.push_back(std::move(e));
    return out;
}

// Refuses a pid that is not our direct child. SIGTERM is a request, so true does not mean that the
// child has ended.
bool EndChildProcess(pid_t pid) {
    if (pid <= 0 || ParentOf(pid) != ::getpid()) return false;
    return ::kill(pid, SIGTERM) == 0;
}

}  // namespace platform
