// The working directory of a started program: the one the debugger gives a
// debuggee and the foundation's runners give a program run without it.
#pragma once

#include <string>

namespace ide::debugger {

class IDebugHost;

// Internal path form ending with its backslash; empty when neither an active
// project nor a browser node gives one. Without a project it is the folder of
// the browser's current node; with one, the folder of the node that runs (the
// current node when runnable, else the project's default runnable), or the
// folder of the browser's program when that node lies in the project folder,
// or the project folder itself when no node applies.
std::string DebugWorkingDirectory(IDebugHost& host);

}  // namespace ide::debugger
