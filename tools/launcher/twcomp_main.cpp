// twcomp: the command-line Java compiler. The launcher reads the command line,
// the tool runtime takes the VM options, and the compiler tool's driver runs.
#include "compiler/frontend/tool/Main.h"
#include "tools/launcher/ToolProgram.h"

int main(int argc, char** argv) {
    return launcher::toolProgram(argc, argv, {"com.corvane.compiler.frontend.Main", &compiler::Main::main});
}
