// The debugger front end joined to the program: the controller as the
// model's debug controller, the main window's debugger seams (its commands and
// the front end's options, reset and end), the editor's breakpoint hooks, and
// a host over the program's current browser window, execution log and
// message boxes.
#pragma once

#include "ide/app/ShellSeams.h"
#include "ide/debugger/DebugGlobal.h"

namespace ide::debugger {

// Creates the controller and fills the seams (tarnwick's main calls this
// before the program runs).
void JoinDebuggerToProgram(ide::app::ShellSeams& seams);
// The joined controller, or null.
TDebugGlobal* ProgramDebugger();

// The main window's command names for the controller's operations.
void RunDebugCommand(TDebugGlobal& global, const std::string& name);

}  // namespace ide::debugger
