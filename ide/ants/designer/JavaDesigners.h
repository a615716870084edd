// The visual designer ("IDE_VCD") and the bean designer ("IDE_BeanQuiver")
// viewers of a Java source: designers that run on the Java side of the main
// VM, reached through JavaMasterViewer, whose windows are hosted in
// TJavaHostPanels inside the pane. The Java side calls back through
// ComMasterViewerCallbacks, possibly on its own threads: what touches a window
// or a widget is carried to the main thread first.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ide/ants/AntViewer.h"
#include "ide/bridge/generated/Bridges.h"
#include "ide/common/javahost/JavaHostPanel.h"
#include "platform/Com.h"

namespace ide::designer {

using ants::TAnt;
using ants::TAntMasterViewer;
using ants::TAntViewer;
using ants::TPaneControl;
using JavaWindow = ide::JavaWindow;

// What the designers ask of the browser window and the code-completion
// engine; the program fills it, tests fill their own. Unset members are skipped.
struct TDesignerServices {
    std::function<void()> showDesignerMessagePage;
    // The browser's project node's URL; empty: no project.
    std::function<std::string()> projectUrl;
    std::function<bool()> isPaneLayoutNormal;
    std::function<void(bool normal)> setPaneLayoutNormal;
    // The browser tab's structure area (the parent of the structure host).
    std::function<ui::Control*()> structureArea;
    // The browser form is in a user move or resize.
    std::function<bool()> inSizeMove;
    // Calls onResize at every resize of the form holding the pane (also when
    // a user resize ends, at maximise and restore); the answer ends the watch.
    std::function<std::function<void()>(ui::Control* pane, std::function<void()> onResize)> watchFormResize;
};
TDesignerServices& DesignerServices();

// The window hosted by title: a window with that title, below the host
// already or a top-level one, made a child of the host's window and given
// its client size; 0 when there is none.
struct TJavaMasterCallbacks {
    static JavaWindow AdoptWindow(TJavaHostPanel* host, const std::string& title);
};

class TJavaDesignerMaster;

// ComMasterViewerCallbacks of one master (not owned); the master clears it
// when it goes, so a late Java call does nothing.
class TJavaMasterViewerCallbacks final : public platform::ComObject<bridge::ComMasterViewerCallbacks> {
public:
    TJavaMasterViewerCallbacks(TJavaDesignerMaster* master, bool visual) : master_(master), visual_(visual) {}
    // The hosts' windows, answered to any thread without touching the master.
    void SetHandles(JavaWindow viewer, JavaWindow structure) {
        viewerHandle_ = viewer;
        structureHandle_ = structure;
    }
    void Detach() {
        master_ = nullptr;
        SetHandles(0, 0);
    }

    void hostStructureFrame(const std::string& name) override;
    void hostViewerFrame(const std::string& name) override;
    int32_t getStructureFrame() override;
    int32_t getViewerFrame() override;
    void setStatusText1(const std::string& text) override { SetStatus(1, text); }
    void setStatusText2(const std::string& text) override { SetStatus(2, text); }
    void setStatusText3(const std::string& text) override { SetStatus(3, text); }
    void clearStatusText() override { SetStatus(0, ""); }
    int32_t requestHWnd(int32_t kind) override;
    void attachChild(int32_t kind, int32_t ignored, int32_t window) override;
    void dettachChild(int32_t kind, int32_t ignored, int32_t ignored2) override;

private:
    void SetStatus(int kind, const std::string& text);
    // Runs fn on the main thread: now when called there, else queued.
    void OnMain(std::function<void(TJavaDesignerMaster&)> fn);

    std::atomic<TJavaDesignerMaster*> master_;
    std::atomic<JavaWindow> viewerHandle_{0}, structureHandle_{0};
    bool visual_;
};

// The master of both designer kinds: the visual designer has a structure
// host besides its viewer host, the bean designer only the viewer host.
class TJavaDesignerMaster : public TAntMasterViewer {
public:
    TJavaDesignerMaster(TPaneControl* pane, bool visual);
    ~TJavaDesignerMaster() override;

    void show() override;
    void hide() override;
    void activate(bool focus) override;  // activate(focus, flag) of the viewer goes through ActivateViewer
    void ActivateViewer(bool focus, bool flag);

    void ResizeHosted(bool now);
    void RequestHostedResize() { ResizeHosted(false); }
    void SetStatusText(int kind, const std::string& text);

    bool Visual() const { return visual_; }
    std::string URL;
    TJavaHostPanel* ViewerHost() const { return viewerHost_.get(); }
    TJavaHostPanel* StructureHost() const { return structureHost_.get(); }
    bridge::JavaMasterViewer* JavaViewer() const { return javaViewer_.Get(); }
    TJavaMasterViewerCallbacks* Callbacks() const { return callbacks_.Get(); }
    JavaWindow ViewerWindow = 0, StructureWindow = 0;

private:
    void MakeStructureHost();
    void WatchHost(TJavaHostPanel& host, JavaWindow& window);

    bool visual_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the Edit command handlers
    std::unique_ptr<TJavaHostPanel> viewerHost_, structureHost_;
    std::function<void()> unwatchResize_;
    bridge::ComPtr<bridge::JavaMasterViewer> javaViewer_;
    bridge::ComPtr<TJavaMasterViewerCallbacks> callbacks_;
};

class TJavaVCDMaster final : public TJavaDesignerMaster {
public:
    explicit TJavaVCDMaster(TPaneControl* pane) : TJavaDesignerMaster(pane, true) {}
};
class TJavaBeanMaster final : public TJavaDesignerMaster {
public:
    explicit TJavaBeanMaster(TPaneControl* pane) : TJavaDesignerMaster(pane, false) {}
};

// The viewers: one per text-file node and pane, sharing the pane's master.
class TJavaDesignerViewer : public TAntViewer {
public:
    TJavaDesignerViewer(TAnt* node, TPaneControl* pane, bool visual);
    std::string getMasterName() override;
    TAntMasterViewer* createMasterViewer() override;
    void show() override;
    void hide() override;
    void activate(bool takeFocus, bool flag) override;

private:
    TJavaDesignerMaster* DesignerMaster() const { return static_cast<TJavaDesignerMaster*>(Master()); }
    bool visual_;
};

class TJavaVCDViewer final : public TJavaDesignerViewer {
public:
    TJavaVCDViewer(TAnt* node, TPaneControl* pane) : TJavaDesignerViewer(node, pane, true) {}
};
class TJavaBeanViewer final : public TJavaDesignerViewer {
public:
    TJavaBeanViewer(TAnt* node, TPaneControl* pane) : TJavaDesignerViewer(node, pane, false) {}
};

// The window kinds of requestHWnd, attachChild and dettachChild.
constexpr int32_t kStructureWindowKind = 3;
constexpr int32_t kViewerWindowKind = 4;

}  // namespace ide::designer
