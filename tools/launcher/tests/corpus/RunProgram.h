// Runs a program for the corpus tests: in a directory, without CLASSPATH, its
// output and error streams read to their ends, killed when it overruns.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Process.h"

#ifndef TW_TWCOMP
#define TW_TWCOMP ""
#endif
#ifndef TW_CORPUS_DIR
#define TW_CORPUS_DIR ""
#endif
#ifndef TW_SAMPLES_DIR
#define TW_SAMPLES_DIR ""
#endif

namespace twtest {

struct Outcome {
    int status = -1;        // the exit code; -1 when it did not exit by itself
    bool signaled = false;  // ended by a signal
    int signal = 0;
    std::string out, err, failure;
};

inline Outcome runProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, int timeoutMs,
                          const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) {
    platform::ProcessOptions o;
    o.program = program;
    o.arguments = args;
    o.workingDirectory = cwd.string();
    o.stdinMode = platform::StreamMode::Null;
    o.stdoutMode = platform::StreamMode::Pipe;
    o.stderrMode = platform::StreamMode::Pipe;
    platform::Environment env = platform::Environment::Current();
    env.Unset("CLASSPATH");
    env.Unset("JAVA_TOOL_OPTIONS");
    for (const auto& [name, value] : extraEnv) env.Set(name, value);
    o.environment = env;
    Outcome r;
    auto p = platform::Process::Start(o, r.failure);
    if (!p) return r;
    if (!p->Communicate({}, &r.out, &r.err, r.failure, timeoutMs)) {
        p->Terminate(9);
        p->Wait();
        return r;
    }
    if (auto st = p->Wait()) {
        if (st->exited) r.status = st->code;
        r.signaled = st->signaled;
        r.signal = st->signal;
    }
    return r;
}

}  // namespace twtest
