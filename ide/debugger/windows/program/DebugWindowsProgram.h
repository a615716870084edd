// The debugger's windows joined to the controller: the main window's
// commands that open them ("EvaluateModify", "AddWatch", "ShowContext"), a
// context manager per debug process refreshed on every stop, and the end of
// a run, after which the windows hold nothing of the back end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ide/debugger/DebugGlobal.h"

namespace ide::debugger {

class TContextManager;
}  // namespace ide::debugger
namespace ui {
class Control;
}
namespace ide::debugger {
class TFormDebugContext;
class TDebugViewPanes;
class TFormInspector;

// Joins the windows to the program: the editors' value tip asks the
// controller (found through the function) for the value under the mouse.
void JoinDebugWindows(std::function<TDebugGlobal*()> controller);
// The value tip's text for an identifier: "name = value" while the active
// debug process is stopped and the name has a value there, else empty.
std::string ValueTipText(TDebugGlobal& global, const std::string& word);
// The value tip's text for a control: only an edit control inside a debugger
// view's source pane gets one (ValueTipText); every other control none.
std::string ValueTipTextFor(TDebugGlobal& global, const ui::Control& control, const std::string& word);

// Runs a window command of the main window; false for a command that is not one.
bool DebugWindowCommand(TDebugGlobal& global, const std::string& command);
// The context manager of a debug process (made on first use).
TContextManager* ContextManagerOf(TDebugProcess* process);
// The "Debugger Context" window, null until it was opened.
TFormDebugContext* DebugContextWindow();
// The Debug and Watch tabs of a view, null when its browser has none.
TDebugViewPanes* DebugViewPanesOf(const TDebugView* view);
// The inspector windows opened so far, oldest first.
std::vector<TFormInspector*> InspectorWindows();
// Makes the windows hear of the controller's views (their tabs come with them).
void JoinDebugViews();

}  // namespace ide::debugger
