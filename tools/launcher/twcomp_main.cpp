// twcomp: the command-line Java compiler. The launcher reads the command line,
// the tool runtime takes the VM options, and the compiler tool's driver runs.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "compiler/frontend/tool/Main.h"
#include "compiler/frontend/tool/ToolRuntime.h"
#include "tools/launcher/Launcher.h"

namespace {

class CompilerToolRuntime : public launcher::ToolRuntime {
public:
    explicit CompilerToolRuntime(std::string programPath) : programPath_(std::move(programPath)) {}
    int32_t create(const launcher::JavaVMInitArgs& args) override {
        std::vector<std::string> options;
        for (int32_t i = 0; i < args.nOptions; i++) options.push_back(args.options[i].optionString);
        return compiler::ToolRuntime::create(options, programPath_, std::cerr);
    }
    void destroy() override { compiler::ToolRuntime::destroy(); }

private:
    std::string programPath_;
};

std::string programPath(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
    auto p = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return ec ? std::string() : p.string();
}

}  // namespace

int main(int argc, char** argv) {
    CompilerToolRuntime runtime(programPath(argc > 0 ? argv[0] : nullptr));
    launcher::MainClass mainClass{"com.corvane.compiler.frontend.Main", &compiler::Main::main};
    int status = launcher::launcherMain(argc, argv, runtime, mainClass, std::cerr);
    std::cout.flush();
    return status;
}
