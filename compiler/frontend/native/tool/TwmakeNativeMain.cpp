// twmake-native: a test build of the make tool with the recording back end
// (nativeBackend true) and the tree runner. It runs as twmake does; given
// "-run Class" first, a make that succeeds then runs the translated trees of
// that class's main method and prints what the program printed.
#include <iostream>
#include <string>
#include <vector>

#include "compiler/frontend/make/Make.h"
#include "compiler/frontend/native/interp/TreeRunner.h"
#include "compiler/frontend/native/recording/RecordingBE.h"
#include "tools/launcher/ToolProgram.h"

namespace {

std::string runClass;

int makeAndRun(const std::vector<std::string>& args) {
    int status = compiler::Make::main(args);
    if (status != 0 || runClass.empty()) return status;
    std::cout.flush();
    auto r = compiler::native::interp::run(compiler::native::recording::Recorder::get(), runClass);
    std::cout << r.out;
    std::cerr << r.err;
    return r.status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    if (args.size() > 2 && std::string(args[1]) == "-run") {
        runClass = args[2];
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    return launcher::toolProgram(static_cast<int>(args.size()), args.data(),
                                 {"com.corvane.compiler.frontend.Make", &makeAndRun});
}
