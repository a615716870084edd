// Runs a shell command for the native path's tests: its exit status (-1 when
// it did not exit) and what it wrote to its standard output. The caller's
// command says where the standard error goes.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace nativetest {

struct ShellResult {
    int status = -1;
    std::string out;
};

inline ShellResult RunShell(const std::string& command) {
    ShellResult r;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace nativetest
