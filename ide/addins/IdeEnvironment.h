// The IDE as add-ins see it (ComIdeEnvironment): nodes and browsers, menus,
// status and help texts, the environment's paths, the IDE's own child
// programs and the end of add-in loading. Calls arrive on Java threads;
// everything that reads or changes forms or the model runs on the main
// thread, the caller waiting for it.
#pragma once

#include "ide/bridge/generated/Bridges.h"

namespace ide::addins {

class TAddinMenuMgr;

// The add-in menu manager while add-ins are enabled (null otherwise).
TAddinMenuMgr*& AddinMenuMgr();
// What the add-in manager reported about add-ins (status texts with the
// label "Add-ins": one missing, failing or hanging, by name), oldest first.
std::vector<std::string> AddinReports();
// Set while gotoMethod selects its member: the source viewer then puts the
// cursor inside the member's body.
bool& MethodBodySelect();
// The package browser's choice as a dotted name ("" when cancelled); with
// packages allowed a package gets ".*". The dialog runs modally here.
std::string BrowseForClass(bool packagesToo);

class TComIdeEnvironment final : public platform::ComObject<bridge::ComIdeEnvironment> {
public:
    int32_t getBuildNumber() override { return 101; }
    bridge::ComPtr<bridge::ComAnt> getAntByUrl(const std::string& url) override;
    bridge::ComPtr<bridge::ComAnt> getAntByString(const std::string& path) override;
    std::optional<std::vector<std::string>> getProjectList() override;
    bridge::ComPtr<bridge::ComAnt> newProject(const std::string& name) override;
    int32_t removeProject(const std::string& url) override;
    void createBrowser(const std::string& url) override;
    std::optional<std::vector<std::string>> getSourcePath() override;
    std::optional<std::vector<std::string>> getClassPath() override;
    std::string getExePath() override;
    std::string getOutPath() override;
    void reparentWindow(int32_t action, int32_t parent, int32_t window, int32_t style) override;
    int32_t requestHWnd(int32_t kind) override;
    void attachChild(int32_t kind, int32_t, int32_t window) override;
    void dettachChild(int32_t kind, int32_t, int32_t) override;
    void toolUsed() override {}
    void enableLayoutButtons(bool) override {}
    void classCommit(const std::string& className) override;
    void gotoMethod(const std::string& memberUrl) override;
    void insertText(const std::string& text) override;
    void gotoHelp(const std::string& topic) override;
    std::string getProgramName() override;
    void showStatus(const std::string& label, const std::string& text) override;
    void registerForTextViewer(const std::string& extension) override;
    bool insertMainMenuItem(int32_t position, const std::string& caption, const std::string& name) override;
    bool removeMainMenuItem(const std::string& name) override;
    bool insertMenuItem(const std::string& parent, int32_t position, const std::string& caption,
                        const std::string& name, int32_t shortcut) override;
    bool removeMenuItem(const std::string& menu, const std::string& name) override;
    bool changeMenuState(const std::string& menu, const std::string& name, bool enabled, bool checked) override;
    bool changeMenuCaption(const std::string& menu, const std::string& name, const std::string& caption) override;
    bool changeMenuHelpContext(const std::string& menu, const std::string& name, int32_t context) override;
    bool insertContextMenuItem(int32_t position, const std::string& caption, const std::string& name, bool enabled,
                               bool checked) override;
    void openExternalViewer(const std::string& file) override;
    void goModal(bool on) override;
    void validateAntTypes() override {}
    int32_t countProcesses(const std::string& exeName) override;
    void terminateProcesses(const std::string& exeName) override;
    void processMenuKey(int32_t key, bool shift, bool ctrl, bool alt) override;
    std::string browseClassOrPackage() override;
    std::string browseClass() override;
    // No build attribute is set: a full build, no restricted edition.
    int32_t getBuildAttributes() override { return 0; }
    int32_t getInspectorStyle() override;
    void updateLoadProgress(const std::string& text, int32_t, int32_t) override;
    void doneLoadingAddins() override;
    void addDesignerMessage(const std::string& title, const std::string& message) override;
    void clearDesignerMessages() override;
};

}  // namespace ide::addins
