/*
 * Builds one numbered line per call and hands it to the current sink. The counters and the sink
 * are shared by all threads under gLock.
 */
#include "ide/util/DebugTrace.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace ide {

namespace {
std::mutex gLock;
std::map<std::string, int>& Counters() {
    static std::map<std::string, int> m;
    return m;
}
std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void DebugTrace(const std::string& procedure, const std::vector<std::string>& texts) {
    std::function<void(const std::string&)> sink;
    std::string line;
    {
        std::lock_guard g(gLock);
        // The count is taken before it is raised, so the first call with {"a", "b"} gives
        // "name[0]: a.b".
        int n = Counters()[procedure]++;
        line = procedure + "[" + std::to_string(n) + "]: ";
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i) line += '.';
            line += texts[i];
        }
        sink = Sink();
    }
    // Runs on a copy outside the lock, so a sink may itself call these functions without deadlock.
    if (sink) sink(line);
    else if (std::getenv("TW_TRACE")) std::fprintf(stderr, "%s\n", line.c_str());
}

std::function<void(const std::string&)> SetDebugTraceSink(std::function<void(const std::string&)> sink) {
    std::lock_guard g(gLock);
    auto old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

void ResetDebugTrace() {
    std::lock_guard g(gLock);
    Counters().clear();
}

}  // namespace ide
