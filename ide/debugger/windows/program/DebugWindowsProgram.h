// The debugger's windows joined to the controller: the main window's
// commands that open them ("EvaluateModify", "AddWatch", "ShowContext"), a
// context manager per debug process refreshed on every stop, and the end of
// a run, after which the windows hold nothing of the back end.
#pragma once

#include <string>

#include "ide/debugger/DebugGlobal.h"

namespace ide::debugger {

class TContextManager;
class TFormDebugContext;

// Runs a window command of the main window; false for a command that is not one.
bool DebugWindowCommand(TDebugGlobal& global, const std::string& command);
// The context manager of a debug process (made on first use).
TContextManager* ContextManagerOf(TDebugProcess* process);
// The "Debugger Context" window, null until it was opened.
TFormDebugContext* DebugContextWindow();

}  // namespace ide::debugger
