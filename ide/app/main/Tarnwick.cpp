// tarnwick: the IDE program.
#include "ide/addins/AddinHost.h"
#include "ide/ants/depform/DependencyForm.h"
#include "ide/app/DirectoryLayer.h"
#include "ide/app/EditorLayer.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/FrameDesktop.h"
#include "ide/app/HelpPages.h"
#include "ide/app/Program.h"
#include "ide/app/build/CompilerVmService.h"
#include "ide/app/vm/BridgeVmHost.h"
#include "ide/app/ShellCommands.h"
#include "ide/browser/MessageLines.h"
#include "ide/browser/MessagePositions.h"
#include "ide/browser/program/BrowserProgram.h"
#include "ide/debugger/program/DebuggerProgram.h"
#include "platform/HostProcess.h"

// Wires the program together before running it: each layer is a local whose address goes into
// options.seams, so all of them outlive RunTarnwick and are destroyed, last built first, only when
// main returns.
int main(int argc, char** argv) {
    ide::app::ProgramOptions options;
    options.args.assign(argv, argv + argc);
    // Comes before the single seams are set, because this assignment replaces the whole struct and
    // would wipe out pointers stored earlier.
    options.seams = ide::app::DefaultShellSeams();
    ide::app::BridgeVmHost vmHost;
    options.seams.vmHost = &vmHost;
    ide::app::TEditorLayer editorLayer;
    options.seams.editor = &editorLayer;
    ide::app::TDirectoryLayer directories;
    options.seams.directories = &directories;
    ide::app::TFrameDesktop desktop;
    options.seams.desktop = &desktop;
    ide::app::THelpPages help;
    options.seams.help = &help;
    ide::browser::JoinBrowsersToProgram();
    // By this call the seams already hold the VM host, editor, directories, desktop and help;
    // makeBuildService is assigned only further down.
    ide::debugger::JoinDebuggerToProgram(options.seams);
    ide::addins::JoinAddinsToProgram(options.seams);
    ide::browser::JoinMessagePositionsToEditor();
    // The dependency builder shows its progress window.
    ide::ants::TBuildDependencyForm dependencyForm;
    ide::ants::SetDependencyWindow(&dependencyForm);
    // A make's messages fill the browsers' message panes.
    ide::app::CompileMessageSink() = {
        [] { ide::browser::MessageLines().Clear(); },
        [](const ide::app::TBuildMessage& m) {
            // The kind is 1 for a warning, with or without a file; an error is 2 when it names a
            // file and 3 when it does not. Column goes before line here.
            ide::browser::MessageLines().Add(std::make_unique<ide::browser::TCompilerMsgLine>(
                m.warning ? 1 : m.file.empty() ? 3 : 2, m.text, m.column, m.line, m.file));
        }};
    options.seams.makeBuildService = [](std::string&) -> std::unique_ptr<ide::app::IBuildService> {
        // Its trace lines go to the program's log, not to the terminal.
        ide::app::TEnvOpts* env = ide::app::EnvOpts();
        // The environment is looked up at each call, not at startup; when it is null, the empty
        // path sends the trace to the error stream.
        return std::make_unique<ide::app::CompilerVmService>(ide::app::CompilerVmLibraryPath(),
                                                             env ? env->TraceLogPath() : std::string());
    };
    int code = ide::app::RunTarnwick(options);
    // Clears the pointer while dependencyForm still exists, since the form dies at the end of
    // main.
    ide::ants::SetDependencyWindow(nullptr);
    ide::browser::EndBrowsersOfProgram();
    return code;
}
