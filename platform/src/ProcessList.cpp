#include "platform/ProcessList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace platform {

std::vector<ProcessEntry> ListProcesses() {
    namespace fs = std::filesystem;
    std::vector<ProcessEntry> out;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        ProcessEntry e{static_cast<pid_t>(std::stol(name)), {}};
        std::error_code ec2;
        fs::path exe = fs::read_symlink(it->path() / "exe", ec2);
        if (!ec2) {
            e.name = exe.filename().string();
        } else {
            std::ifstream comm(it->path() / "comm");
            std::getline(comm, e.name);
        }
        if (!e.name.empty()) out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

}  // namespace platform
