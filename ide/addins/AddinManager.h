// The IDE's one owner of the Java add-in manager: it creates it, hands it
// the IDE environment, lets the add-ins load on the loader thread, forwards
// menu calls and events, and shuts the add-ins down at the close.
#pragma once

#include <atomic>
#include <string>

#include "ide/bridge/generated/Bridges.h"

namespace ide::addins {

class TAddinManager {
public:
    // Creates the Java object in the main VM; throws when there is none.
    // `loading` is the main window's flag, set while add-ins load.
    explicit TAddinManager(const std::atomic<bool>& loading);
    ~TAddinManager();
    TAddinManager(const TAddinManager&) = delete;
    TAddinManager& operator=(const TAddinManager&) = delete;

    void Init(int32_t window);
    int32_t GetJavaPalette();
    void Start();  // the loader thread
    void Shutdown();
    void ClosingProject(const std::string& projectUrl, bool flag);
    void CloseProject(const std::string& projectUrl, bool flag);
    void MainMenuCallback(const std::string& name, bridge::ComBrowser* browser, const std::string& projectUrl,
                          const std::string& currentUrl);
    void AddToContextMenu(int32_t tree, bridge::ComBrowser* browser, const std::string& projectUrl,
                          const std::string& currentUrl);
    // These make no Java call while add-ins load; the events then answer false.
    void AddinMenuItemSelected(const std::string& name, bridge::ComBrowser* browser, const std::string& projectUrl,
                               const std::string& contextUrl);
    bool FireNodeEvent(int32_t code, const std::string& url);
    bool FireBrowserEvent(int32_t code, bridge::ComBrowser* browser, const std::string& url);
    bool FireProjectEvent(int32_t code, const std::string& url, int32_t detail);
    bool FireContainerEvent(int32_t code, const std::string& containerUrl, const std::string& childUrl);
    bool FireIdeEvent(int32_t code, bridge::ComBrowser* browser, const std::string& text, bool flag);

    bool Loading() const { return loading_.load(); }

private:
    const std::atomic<bool>& loading_;
    bridge::ComPtr<bridge::IAddinManager> java_;
};

// The program's add-in manager; null before the main window made it and
// after its close step freed it.
TAddinManager*& AddinManager();

}  // namespace ide::addins
