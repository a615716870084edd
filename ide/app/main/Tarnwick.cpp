// tarnwick: the IDE program.
#include <string>
#include <vector>

#include "ide/app/Program.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    ui::InitApplication(argc, argv);
    ui::QtDispatcher dispatcher;
    platform::SetMainDispatcher(&dispatcher);
    ide::app::ProgramOptions options;
    options.args.assign(argv, argv + argc);
    options.seams = ide::app::DefaultShellSeams();
    int code = ide::app::RunTarnwick(options);
    platform::SetMainDispatcher(nullptr);
    return code;
}
