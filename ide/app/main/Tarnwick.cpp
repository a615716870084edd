// tarnwick: the IDE program.
#include "ide/app/FrameDesktop.h"
#include "ide/app/Program.h"
#include "ide/app/vm/BridgeVmHost.h"
#include "ide/browser/program/BrowserProgram.h"

int main(int argc, char** argv) {
    ide::app::ProgramOptions options;
    options.args.assign(argv, argv + argc);
    options.seams = ide::app::DefaultShellSeams();
    ide::app::BridgeVmHost vmHost;
    options.seams.vmHost = &vmHost;
    ide::app::TFrameDesktop desktop;
    options.seams.desktop = &desktop;
    ide::browser::JoinBrowsersToProgram();
    return ide::app::RunTarnwick(options);
}
