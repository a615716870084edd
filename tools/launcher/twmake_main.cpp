// twmake: the command-line make tool. The launcher reads the command line,
// the tool runtime takes the VM options, and the make tool's driver runs.
#include "compiler/frontend/make/Make.h"
#include "tools/launcher/ToolProgram.h"

int main(int argc, char** argv) {
    return launcher::toolProgram(argc, argv, {"com.corvane.compiler.frontend.Make", &compiler::Make::main});
}
