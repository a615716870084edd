/*
 * Answers from /proc whether a process belongs to the effective user and which executable it runs.
 */
#include "platform/ProcessOwner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace platform {

bool ProcessOfUser(pid_t pid) {
    struct stat st{};
    const std::string dir = "/proc/" + std::to_string(pid);
    if (stat(dir.c_str(), &st) != 0) return false;
    const uid_t me = geteuid();
    // For root, any existing process counts.
    return me == 0 || st.st_uid == me;
}

std::string ProcessExePath(pid_t pid) {
    char buf[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    // readlink adds no terminator, so n gives the length.
    if (n <= 0) return {};
    return std::string(buf, size_t(n));
}

}  // namespace platform
