/*
 * Picks a start folder by beginning with the active project's folder and letting the browser's
 * node override it when the browser's program is not the project file itself. Paths are compared
 * as exact text, so spelling and letter case count.
 */
#include "ide/debugger/WorkingDirectory.h"

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Url.h"
#include "ide/debugger/DebugHost.h"
#include "ide/debugger/DebugProcess.h"

namespace ide::debugger {

namespace {

std::string FileOf(ants::TAnt* node) { return node ? node->ParsedURL()->GetLastTokenValue() : std::string(); }

}  // namespace

std::string DebugWorkingDirectory(IDebugHost& host) {
    ants::TAntHill* hill = host.Hill();
    ants::TAnt_Project* project = hill ? hill->ProjectList().ActiveProject() : nullptr;
    IDebugBrowser* browser = host.ActiveBrowser();
    std::string program;
    if (browser && browser->Process()) {
        program = browser->Process()->GetRunTarget();
        // The run target goes first; the program name is only the fallback.
        if (program.empty()) program = browser->Process()->GetProgram();
    }
    std::string directory;
    bool differs = false;
    std::string projectDir;
    if (project) {
        std::string projectFile = FileOf(project);
        differs = projectFile != program;
        projectDir = ants::ExtractFilePath(projectFile);
        directory = projectDir;
    }
    if ((!project || differs) && browser) {
        ants::TAnt* node = browser->CurrentNode();
        // With no project there is no default runnable to turn to, so even a node that can't run
        // still gives its folder.
        if ((!node || !node->isRunnable()) && project) {
            ants::TAnt_Project* own = browser->Project() ? browser->Project() : project;
            node = own->GetDefaultRunnable();
        }
        if (node) {
            // With a node in C:\p\, the project's folder, and the program C:\p\out\Hello.class,
            // the result is C:\p\out\. A program without a path leaves C:\p\.
            std::string nodeDir = ants::ExtractFilePath(FileOf(node));
            if (!project)
                directory = nodeDir;
            else if (nodeDir == projectDir)
                directory = program.empty() || ants::ExtractFilePath(program).empty() ? nodeDir
                                                                                       : ants::ExtractFilePath(program);
            else
                directory = nodeDir;
        }
    }
    return directory;
}

}  // namespace ide::debugger
