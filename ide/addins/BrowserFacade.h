// A browser window as add-ins see it (ComBrowser). A window has at most one
// facade; the facade never keeps its window alive: when the window goes it
// forgets it and answers empty values. Every call reads or changes the
// window on the main thread.
#pragma once

#include <string>

#include "ide/bridge/generated/Bridges.h"

namespace ide::app {
class IBrowserWindow;
}
namespace ide::browser {
class TBrowseForm;
}

namespace ide::addins {

class TComBrowser final : public platform::ComObject<bridge::ComBrowser> {
public:
    explicit TComBrowser(browser::TBrowseForm* form) : form_(form) {}

    void close() override;
    void select() override;
    std::string getProject() override;
    std::string getBrowserRoot() override;
    std::string getBrowserCurrent() override;
    std::string getBrowserCurrentRoot() override;
    std::string getContextRoot() override;
    std::string getContextCurrent() override;
    std::string getContextCurrentRoot() override;
    std::string getBrowserAnchorRoot() override;
    std::string getBrowserAnchorCurrent() override;
    std::string getContextAnchorRoot() override;
    std::string getContextAnchorCurrent() override;
    void selectUrl(const std::string& url) override;
    bool positionAtLocation(int32_t line, int32_t column) override;
    bool positionAtOffset(int32_t offset) override;
    bool positionAtMethod(const std::string& name) override { return false; }
    bool insertText(const std::string& text) override;
    std::string getFrameBounds() override;
    int32_t getId() override;

    // Main thread: the window went.
    void Forget() { form_ = nullptr; }

private:
    template <class F>
    std::string UrlOf(F get);
    // Main thread: the content viewer's cursor to a line and column (kind 1)
    // or a character offset (kind 2).
    bool PositionAt(int kind, int32_t first, int32_t second);
    browser::TBrowseForm* form_;  // read and cleared on the main thread only
};

// The facade of a browser window, made on the first request (null for none).
TComBrowser* ComBrowserOf(app::IBrowserWindow* window);
// Joins the facades to the browser windows' destruction.
void JoinBrowserFacades();

}  // namespace ide::addins
