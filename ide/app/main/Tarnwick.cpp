// tarnwick: the IDE program.
#include "ide/app/Program.h"

int main(int argc, char** argv) {
    ide::app::ProgramOptions options;
    options.args.assign(argv, argv + argc);
    options.seams = ide::app::DefaultShellSeams();
    return ide::app::RunTarnwick(options);
}
