// What the programs twcomp and twmake share around the launcher: the runtime
// that takes the VM options (the compiler's own tool runtime) and the path
// of the running program, from which the default boot class path is found.
#pragma once

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "compiler/frontend/tool/ToolRuntime.h"
#include "tools/launcher/Launcher.h"

namespace launcher {

class CompilerToolRuntime : public ToolRuntime {
public:
    explicit CompilerToolRuntime(std::string programPath) : programPath_(std::move(programPath)) {}
    int32_t create(const JavaVMInitArgs& args) override {
        std::vector<std::string> options;
        for (int32_t i = 0; i < args.nOptions; i++) options.push_back(args.options[i].optionString);
        return compiler::ToolRuntime::create(options, programPath_, std::cerr);
    }
    void destroy() override { compiler::ToolRuntime::destroy(); }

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
    return status;
}

}  // namespace launcher
