// Browser windows joined to the program: the factory the main window's
// registry calls to open a browser on a URL, and the browsers' host hooks
// going to the main window's strip (registry, status text, actions, the
// compile state). The first browser starts the project model's root and
// the editor layer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ide/app/BrowserSeam.h"

namespace ide::app {
class TMainFrame;
class TEnvOpts;
}  // namespace ide::app

namespace ide::browser {

struct TBrowserProgramContext {
    std::function<ide::app::TMainFrame*()> frame;
    std::function<ide::app::TEnvOpts*()> options;
    std::function<bool()> compiling;
};

using BrowserFactory = std::function<std::unique_ptr<ide::app::IBrowserWindow>(const std::string& url)>;

// Sets the browsers' host to the context and answers the factory.
BrowserFactory MakeBrowserFactory(TBrowserProgramContext context);

// The factory over the program's main window (tarnwick's main calls this).
void JoinBrowsersToProgram();
// Stops the worker that parses the open sources (after the event loop ended).
void EndBrowsersOfProgram();

// The browser URL of a file named on the command line or in a Reopen list:
// a project file opens as its project, anything else as the file.
std::string BrowserUrlOfFile(const std::string& path);

}  // namespace ide::browser
