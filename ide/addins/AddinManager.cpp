/*
 * Forwards IDE calls to one Java object reached through the bridge. The constructor obtains the
 * proxy, Init passes it the environment and the window, and the other methods hand their arguments
 * straight through. The item click and the Fire methods first read a loading flag, which the
 * manager refers to but does not own.
 */
#include "ide/addins/AddinManager.h"

#include "ide/addins/IdeEnvironment.h"
#include "ide/bridge/Interfaces.h"
#include "ide/bridge/JniVM.h"

namespace ide::addins {

// Returns the slot by reference, so whoever creates or frees the manager assigns through this
// call; the slot is a plain pointer and deletes nothing.
TAddinManager*& AddinManager() {
    static TAddinManager* manager = nullptr;
    return manager;
}

// The flag is kept as a reference and must outlive this object. A missing VM, no created object
// and a failed cast all end in the same throw, which is why the forwarding methods use java_
// without a test.
TAddinManager::TAddinManager(const std::atomic<bool>& loading) : loading_(loading) {
    bridge::IJniVM* vm = bridge::MainVM();
    bridge::ComPtr<bridge::IInterface> object;
    if (vm) {
        vm->CreateObject(u"com/corvane/tarnwick/addin/impl/AddinManagerIdeInterface", bridge::IAddinManager::IID,
                         object, 0);
    }
    if (object) java_ = bridge::CastTo<bridge::IAddinManager>(object.Get());
    if (!java_) throw bridge::BridgeError("Could not create java object corvane.moxet.addin.impl.AddinManagerIdeInterface");
}

// Releasing the proxy ends the Java object's last reference from the IDE.
TAddinManager::~TAddinManager() = default;

void TAddinManager::Init(int32_t window) {
    // The environment lives as long as its references; the IDE keeps none.
    bridge::ComPtr<bridge::ComIdeEnvironment> env(new TComIdeEnvironment());
    java_->init(env.Get(), window);
}

int32_t TAddinManager::GetJavaPalette() { return java_->getJavaPalette(); }
void TAddinManager::Start() { java_->start(); }
void TAddinManager::Shutdown() { java_->shutdown(); }

void TAddinManager::ClosingProject(const std::string& projectUrl, bool flag) { java_->closingProject(projectUrl, flag); }
void TAddinManager::CloseProject(const std::string& projectUrl, bool flag) { java_->closeProject(projectUrl, flag); }

void TAddinManager::MainMenuCallback(const std::string& name, bridge::ComBrowser* browser,
                                     const std::string& projectUrl, const std::string& currentUrl) {
    java_->mainMenuCallback(name, browser, projectUrl, currentUrl);
}

void TAddinManager::AddToContextMenu(int32_t tree, bridge::ComBrowser* browser, const std::string& projectUrl,
                                     const std::string& currentUrl) {
    java_->addToContextMenu(tree, browser, projectUrl, currentUrl);
}

void TAddinManager::AddinMenuItemSelected(const std::string& name, bridge::ComBrowser* browser,
                                          const std::string& projectUrl, const std::string& contextUrl) {
    // A click during loading is dropped, not queued for later.
    if (Loading()) return;
    java_->addinMenuItemSelected(name, browser, projectUrl, contextUrl);
}

// The flag is tested first, so the Java call is skipped during loading. A false answer means
// either that add-ins were loading or that Java said false.
bool TAddinManager::FireNodeEvent(int32_t code, const std::string& url) {
    return !Loading() && java_->fireNodeEvent(code, url);
}

bool TAddinManager::FireBrowserEvent(int32_t code, bridge::ComBrowser* browser, const std::string& url) {
    return !Loading() && java_->fireBrowserEvent(code, browser, url);
}

bool TAddinManager::FireProjectEvent(int32_t code, const std::string& url, int32_t detail) {
    return !Loading() && java_->fireProjectEvent(code, url, detail);
}

bool TAddinManager::FireContainerEvent(int32_t code, const std::string& containerUrl, const std::string& childUrl) {
    return !Loading() && java_->fireContainerEvent(code, containerUrl, childUrl);
}

bool TAddinManager::FireIdeEvent(int32_t code, bridge::ComBrowser* browser, const std::string& text, bool flag) {
    return !Loading() && java_->fireIdeEvent(code, browser, text, flag);
}

}  // namespace ide::addins
