// The IDE's notifications turned into add-in events: each has a code, a
// kind that picks the add-in manager's method, and fixed arguments. The
// question events (102, 402, 502) hand the add-ins' answer to the caller.
#pragma once

#include <string>

namespace ide::ants {
class TAnt;
class TAnt_Container;
class TAnt_Project;
}  // namespace ide::ants
namespace ide::app {
class IBrowserWindow;
}

namespace ide::addins {

class TAddinEventMgr {
public:
    // Joins the model's and the make's notifications to this manager.
    TAddinEventMgr();
    // Leaves them unjoined again.
    ~TAddinEventMgr();

    bool FireIdeEvent(int code, app::IBrowserWindow* browser, bool flag, const std::string& text);
    bool FireContainerEvent(int code, ants::TAnt* container, ants::TAnt* child);
    bool FireProjectEvent(int code, ants::TAnt* node, int detail);
    bool FireBrowserEvent(int code, app::IBrowserWindow* browser, ants::TAnt* node);
    bool FireNodeEvent(int code, ants::TAnt* node);

    bool IdeCloseQuery() { return FireIdeEvent(102, nullptr, false, {}); }
    void IdeClosing() { FireIdeEvent(103, nullptr, false, {}); }
    void BrowserOpened(app::IBrowserWindow* browser) { FireIdeEvent(104, browser, false, {}); }
    void CompileStarting(const std::string& url) { FireIdeEvent(105, nullptr, false, url); }
    void CompileFinished(const std::string& url, bool success) { FireIdeEvent(106, nullptr, success, url); }
    // kind 0: a target about to be debugged (107); 1: an HTML page about to
    // be opened as the run target (108); 2: any other target about to run (109).
    void RunStarting(int kind, const std::string& url) { FireIdeEvent(107 + kind, nullptr, false, url); }
    bool BrowserCloseQuery(app::IBrowserWindow* browser) { return FireBrowserEvent(402, browser, nullptr); }
    void BrowserClosing(app::IBrowserWindow* browser) { FireBrowserEvent(403, browser, nullptr); }
};

// The program's event manager while add-ins are enabled (null otherwise).
TAddinEventMgr*& AddinEventMgr();

// Joins the project save's event 504, which reaches the add-in manager
// whenever there is one (also with add-ins disabled, when it is not started).
void JoinProjectSaveEvent();

}  // namespace ide::addins
