// A browser window for the main window's tests: a real form whose queries
// answer what the test sets.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ide/ants/Ant.h"
#include "ide/app/BrowserSeam.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "ui/Form.h"

namespace ide::app::testing {

// Tests set the public fields and the queries answer from them, while most commands do nothing.
// Closing, saving, selecting a URL and showing a hierarchy do act, and leave their traces in
// fields or on disk.
class FakeBrowser : public IBrowserWindow {
public:
    std::function<void(FakeBrowser&)> onClose;
    ui::Form form;
    std::string project, projectFile, display;
    // One switch for several answers: with it the browser has a current node, can go home and
    // back, and has an editor on the current tab.
    bool hasNode = false;
    TNodeInfo node;
    bool refuseClose = false;
    int messages = 0;
    int tabKind = 0;
    bool debugTab = false;
    std::string savedAs;     // the name a Save As or Rename writes to
    bool writeFails = false; // the save writes nothing and reports failure
    int closes = 0;
    // Stands for the browser's own part of a desktop file, kept as the key Tab in the section
    // Browser.
    std::string desktopValue;
    std::string defaultRunnable;

    ui::Form& Window() override { return form; }
    bool HasProject() override { return !project.empty(); }
    std::string ProjectName() override { return project; }
    std::string ProjectFile() override { return projectFile; }
    std::string DefaultRunnable() override { return defaultRunnable; }
    bool RemoteDebugging() override { return false; }
    bool CurrentNode(TNodeInfo& n) override {
        // Without a node the caller's structure is left untouched, so only the return value tells
        // whether it was filled.
        if (hasNode) n = node;
        return hasNode;
    }
    std::string DisplayName() override { return display.empty() ? project : display; }
    bool Printing() override { return false; }
    bool CanGoHome() override { return hasNode; }
    bool CanGoBack() override { return hasNode; }
    bool CanGoForward() override { return false; }
    bool CanRefresh() override { return true; }
    std::string BackDescription() override { return "Back to " + node.name; }
    std::string ForwardDescription() override { return "Forward"; }
    bool CanAddToProject() override { return HasProject(); }
    bool CanRemoveFromProject() override { return HasProject() && hasNode; }
    bool IsDebugTabActive() override { return debugTab; }
    bool CurtainDown() override { return false; }
    bool MessagePaneShown() override { return messages > 0; }
    bool NavigationPaneShown() override { return true; }
    bool StructurePaneShown() override { return true; }
    bool HasTab(int kind) override { return kind <= 1; }
    int CurrentTabKind() override { return tabKind; }
    int MessageCount() override { return messages; }
    bool EditorViewerOnCurrentTab() override { return hasNode; }
    bool Close() override {
        // Counted before the refusal, so `closes` gives the attempts and not the successful
        // closes.
        ++closes;
        if (refuseClose) return false;
        // A refused close never gets here, so the frame is not told of it. Without a callback the
        // close simply succeeds.
        if (onClose) onClose(*this);
        return true;
    }
    void Print() override {}
    void GoHome() override {}
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    void AddToProject() override {}
    void RemoveFromProject() override {}
    void ToggleCurtain() override {}
    void NextPage(bool) override {}
    void NextMessage(bool) override {}
    void ToggleMessagePane() override {}
    void ToggleNavigationPane() override {}
    void ToggleStructurePane() override {}
    void ActivateTab(int kind) override { tabKind = kind; }
    void FocusNextPane(bool) override {}
    void ShowUrl(const std::string&) override {}
    // What SelectUrl was asked (URL, flags); it answers true for the URLs in
    // `inTrees` when the trees are searched, and always when it opens a root.
    std::vector<std::pair<std::string, int>> selects;
    std::vector<std::string> inTrees;
    bool SelectUrl(const std::string& url, int flags) override {
        // Recorded before the answer is worked out, so URLs that are not found are listed too.
        selects.emplace_back(url, flags);
        // Bit 2 asks for a search of the trees. Flags 3 contain it and depend on `inTrees`; flags
        // 1 do not and answer true.
        if (flags & 2) return std::find(inTrees.begin(), inTrees.end(), url) != inTrees.end();
        return true;
    }
    ants::TAnt* hierarchy = nullptr;  // the root the Hierarchy tab shows (holding a usage)
    void ShowHierarchy(ants::TAnt* root) override {
        // The new root is taken before the old one is released. Showing the same root again goes
        // from 1 to 2 and back to 1; the other order would touch 0 in between. A null root only
        // releases.
        if (root) root->IncUsage();
        if (hierarchy) hierarchy->DecUsage();
        hierarchy = root;
    }
    ~FakeBrowser() override {
        // Gives back the usage still held from the last ShowHierarchy.
        if (hierarchy) hierarchy->DecUsage();
    }
    bool SaveCurrentNode(TSaveKind kind, std::string& newFileName, std::string& error) override {
        // The condition covers both tests: a plain Save goes to the node's own file even when
        // savedAs is set, and other kinds do so only when savedAs is empty.
        std::string target = kind == TSaveKind::Save || savedAs.empty() ? node.fileName : savedAs;
        // Checked before the file is opened, because opening it would already empty the old one.
        // The node's name and newFileName also stay as they were.
        if (writeFails) {
            error = "disk full";
            return false;
        }
        // The stream is a temporary, so the file is closed at the end of this statement and the
        // caller can read it at once.
        std::ofstream(target) << "class A {}\n";
        newFileName = target;
        // The node follows the new name: after a Save As to B.java the next plain Save writes
        // B.java.
        node.fileName = target;
        return true;
    }
    void NodeSaved() override {}
    void WriteDesktop(platform::IniFile& ini) override {
        // An empty value writes no key at all, so a browser without one adds nothing to the
        // desktop file.
        if (!desktopValue.empty()) ini.WriteString("Browser", "Tab", desktopValue);
    }
    void ReadDesktop(const platform::IniFile& ini) override { desktopValue = ini.ReadString("Browser", "Tab"); }
};

// Options for a strip in a fresh directory (program files in bin/,
// configuration in config/), palette off.
inline std::unique_ptr<TEnvOpts> StripOptions(const std::filesystem::path& dir) {
    // Only bin is created; the configuration directory is named below but not made here.
    std::filesystem::create_directories(dir / "bin");
    auto options = std::make_unique<TEnvOpts>(
        OptionsLocations{AddTrailingBackslash(ToInternalPath((dir / "bin").string())),
                         AddTrailingBackslash(ToInternalPath((dir / "config").string()))});
    options->Palette = false;
    return options;
}

// The frame's browsers are fake ones that tell the frame when they close.
inline void UseFakeBrowsers(TFrameHooks& hooks, const std::function<TMainFrame*()>& frame) {
    // The frame is passed as a function and asked for only when a browser closes. The hooks can
    // therefore be filled before the frame exists, but it must exist by the first close.
    hooks.createBrowser = [frame](const std::string&) {
        auto b = std::make_unique<FakeBrowser>();
        b->onClose = [frame](FakeBrowser& self) { frame()->BrowserClosed(&self); };
        return b;
    };
}

}  // namespace ide::app::testing
