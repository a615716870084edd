// What the programs twcomp and twmake share around the launcher: the runtime
// that takes the VM options (the compiler's own tool runtime), the path of
// the running program, from which the default boot class path is found, and
// the program's end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "compiler/frontend/tool/ToolRuntime.h"
#include "compiler/storage/plain/PlainFile.h"
#include "tools/launcher/Launcher.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TW_TOOL_FREES_AT_EXIT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TW_TOOL_FREES_AT_EXIT 1
#endif

namespace launcher {

// Whether a program destroys the compile's objects before it ends. A make or
// compile holds hundreds of thousands of them, and freeing them one by one
// costs a make with nothing to do a sixth of its time, for memory that the
// end of the process gives back anyway. Builds with the address and leak
// checker free them, so that every leak those checks report is a real one.
#ifdef TW_TOOL_FREES_AT_EXIT
inline constexpr bool freeAtExit = true;
#else
inline constexpr bool freeAtExit = false;
#endif

class CompilerToolRuntime : public ToolRuntime {
public:
    explicit CompilerToolRuntime(std::string programPath) : programPath_(std::move(programPath)) {}
    int32_t create(const JavaVMInitArgs& args) override {
        std::vector<std::string> options;
        for (int32_t i = 0; i < args.nOptions; i++) options.push_back(args.options[i].optionString);
        return compiler::ToolRuntime::create(options, programPath_, std::cerr);
    }
    void destroy() override {
        if (freeAtExit) {
            compiler::ToolRuntime::destroy();
        } else {
            // The one effect of their destruction beyond freeing memory: an
            // output file opened and never written leaves no temporary file.
            compiler::PlainFile::closeOpenOutputs();
        }
    }

private:
    std::string programPath_;
};

inline std::string programPath(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
    auto p = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return ec ? std::string() : p.string();
}

// The whole program: the launch with the tool's main entry built in.
inline int toolProgram(int argc, char** argv, const MainClass& mainClass) {
    CompilerToolRuntime runtime(programPath(argc > 0 ? argv[0] : nullptr));
    int status = launcherMain(argc, argv, runtime, mainClass, std::cerr);
    std::cout.flush();
    if (!freeAtExit) {
        // Ends without the destructors of the objects left alive.
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace launcher
