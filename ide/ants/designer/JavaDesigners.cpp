/*
 * Hosts the Java designers' windows in native panels and passes commands and status between the
 * two sides. A viewer creates a master, visual or bean, and forwards show, hide and activation to
 * it. The master creates its Java viewer on showing and hands it a callbacks object, through which
 * Java asks for host handles, attaches windows and sets status text. Callbacks reach the master
 * only on the main thread when there is a dispatcher, and through a pointer that is cleared when
 * the master goes.
 */
#include "ide/ants/designer/JavaDesigners.h"

#include "ide/ants/AntHill.h"
#include "ide/ants/WorkerActions.h"
#include "ide/bridge/Interfaces.h"
#include "ide/bridge/JniVM.h"
#include "platform/Dispatcher.h"

namespace ide::designer {

namespace {
constexpr const char16_t* kVisualClass = u"com/corvane/tarnwick/addin/impl/JavaMasterViewerImpl";
constexpr const char16_t* kBeanClass = u"com/corvane/tarnwick/addin/impl/JavaBeanMasterViewerImpl";

ants::TAntViewList& List() { return ants::TAntHill::Instance()->ViewList(); }

void FillParent(ui::Control& control, ui::Control* parent) {
    if (parent) control.SetBounds(0, 0, parent->ClientWidth(), parent->ClientHeight());
}
}  // namespace

// Built on first use and shared by the masters here. Its members are optional hooks, so callers
// test each one before calling it.
TDesignerServices& DesignerServices() {
    static TDesignerServices services;
    return services;
}

// ---- adoption by title ---------------------------------------------------------

JavaWindow TJavaMasterCallbacks::AdoptWindow(TJavaHostPanel* host, const std::string& title) {
    if (!host || host->Handle() == 0) return 0;
    // A window already below the host is preferred; only then is the title looked up without a
    // parent. When nothing is found, or the reparenting fails, the result is 0 and the caller's
    // window field becomes 0 with it.
    JavaWindow wnd = ui::foreign::FindByTitle(title, host->Handle());
    if (wnd == 0) wnd = ui::foreign::FindByTitle(title, 0);
    if (wnd == 0) return 0;
    // An X window has no child or caption styles: being a child of the host's
    // window is what makes it one. The panel hosts it when it sees the reparenting.
    if (ui::foreign::Parent(wnd) != host->Handle() && !ui::foreign::Reparent(wnd, host->Handle())) return 0;
    ui::foreign::Resize(wnd, host->ClientWidth(), host->ClientHeight());
    return wnd;
}

// ---- callbacks -----------------------------------------------------------------

void TJavaMasterViewerCallbacks::OnMain(std::function<void(TJavaDesignerMaster&)> fn) {
    // Runs fn at once on the main thread, or when there is no dispatcher; otherwise fn is queued
    // and the caller goes on without waiting. So fn must hold its data by value.
    platform::Dispatcher* d = platform::MainDispatcher();
    if (!d || d->IsMainThread()) {
        if (TJavaDesignerMaster* m = master_.load()) fn(*m);
        return;
    }
    // Queued; the master may be gone by then (Detach clears it on the main thread).
    bridge::ComPtr<TJavaMasterViewerCallbacks> self(this);
    // The counted reference keeps this object alive until the call runs, and master_ is read only
    // then, not when the call is queued.
    d->Post([self, fn] {
        if (TJavaDesignerMaster* m = self->master_.load()) fn(*m);
    });
}

void TJavaMasterViewerCallbacks::hostStructureFrame(const std::string& name) {
    if (!visual_) return;
    OnMain([name](TJavaDesignerMaster& m) {
        m.StructureWindow = TJavaMasterCallbacks::AdoptWindow(m.StructureHost(), name);
    });
}

void TJavaMasterViewerCallbacks::hostViewerFrame(const std::string& name) {
    OnMain([name](TJavaDesignerMaster& m) { m.ViewerWindow = TJavaMasterCallbacks::AdoptWindow(m.ViewerHost(), name); });
}

int32_t TJavaMasterViewerCallbacks::getStructureFrame() {
    // Answers from the handle stored by SetHandles, so the calling thread need not go through the
    // main thread. The bean designer has no structure window and gets 0.
    return visual_ ? static_cast<int32_t>(structureHandle_.load()) : 0;
}

int32_t TJavaMasterViewerCallbacks::getViewerFrame() { return static_cast<int32_t>(viewerHandle_.load()); }

int32_t TJavaMasterViewerCallbacks::requestHWnd(int32_t kind) {
    if (kind == kViewerWindowKind) return getViewerFrame();
    if (kind == kStructureWindowKind) return getStructureFrame();
    return 0;
}

void TJavaMasterViewerCallbacks::SetStatus(int kind, const std::string& text) {
    platform::Dispatcher* d = platform::MainDispatcher();
    // Capturing this without a reference is enough, as Send returns only after the call has run,
    // unlike the Post in OnMain.
    auto set = [this, kind, text] {
        if (TJavaDesignerMaster* m = master_.load()) m->SetStatusText(kind, text);
    };
    // Synchronous, as the status line is changed before the Java side goes on.
    if (!d || d->IsMainThread())
        set();
    else
        d->Send(set);
}

void TJavaMasterViewerCallbacks::attachChild(int32_t kind, int32_t, int32_t window) {
    auto wnd = static_cast<JavaWindow>(window);
    // Copied to a local so that the lambda, which may run later, does not depend on this.
    bool visual = visual_;
    OnMain([kind, wnd, visual](TJavaDesignerMaster& m) {
        // The structure host exists only for the visual designer, so it is tested before use. The
        // viewer host is created in the master's constructor and needs no such test.
        if (kind == kStructureWindowKind && visual && m.StructureHost()) {
            m.StructureWindow = wnd;
            m.StructureHost()->HostWindow(wnd, true);
            m.StructureHost()->Show();
            m.StructureHost()->UpdateSize(wnd);
        } else if (kind == kViewerWindowKind) {
            m.ViewerWindow = wnd;
            m.ViewerHost()->HostWindow(wnd, true);
            // The visual designer's window is sized at once, while the bean designer's only gets a
            // request for it.
            if (visual)
                m.ViewerHost()->UpdateSize(wnd);
            else
                m.ViewerHost()->RequestUpdateSize(wnd);
        }
    });
}

void TJavaMasterViewerCallbacks::dettachChild(int32_t kind, int32_t, int32_t) {
    bool visual = visual_;
    OnMain([kind, visual](TJavaDesignerMaster& m) {
        if (kind == kStructureWindowKind && visual && m.StructureHost()) {
            // Only the window is let go; the panel stays and can host another.
            m.StructureHost()->UnhostPanelWindow();
            m.StructureWindow = 0;
        } else if (kind == kViewerWindowKind) {
            m.ViewerHost()->UnhostPanelWindow();
            m.ViewerWindow = 0;
        }
    });
}

// ---- master --------------------------------------------------------------------

TJavaDesignerMaster::TJavaDesignerMaster(TPaneControl* pane, bool visual)
    : TAntMasterViewer(visual ? "IDE_VCD" : "IDE_BeanQuiver", pane), visual_(visual) {
    viewerHost_ = std::make_unique<TJavaHostPanel>(pane);
    viewerHost_->Hide();
    FillParent(*viewerHost_, pane);
    WatchHost(*viewerHost_, ViewerWindow);
    // The empty handler leaves resizing of this panel to the form watch below, unlike the
    // structure host, which asks for itself.
    viewerHost_->OnResize = [](TJavaHostPanel&) {};  // the form's resize event asks (RequestHostedResize)
    if (DesignerServices().watchFormResize)
        unwatchResize_ = DesignerServices().watchFormResize(pane, [this] { RequestHostedResize(); });
}

// The order matters. The alive flag and the resize watch go first, so edit handlers and form
// resizes no longer reach this object. Detach then cuts off the callbacks before close is called,
// as Java may still call back while closing. The host panels go after that, since the Java windows
// sit inside them.
TJavaDesignerMaster::~TJavaDesignerMaster() {
    *alive_ = false;
    if (unwatchResize_) unwatchResize_();
    if (callbacks_) callbacks_->Detach();
    if (javaViewer_) {
        try {
            javaViewer_->close();
        } catch (const std::exception&) {
            // the Java side is gone already: nothing more to close
        }
    }
    structureHost_.reset();
    viewerHost_.reset();
    javaViewer_ = nullptr;
}

// The window the Java side creates below a host through the window hook is
// the host's window of that kind; when it goes (its frame disposed, its
// thread failed), the kind has no window and the host stays empty.
void TJavaDesignerMaster::WatchHost(TJavaHostPanel& host, JavaWindow& window) {
    // The lambdas hold a reference to the master's own window field, so a panel must not outlive
    // its master; the destructor resets both. Only a direct child of the panel is taken, and only
    // while no window of that kind is known.
    host.OnHostWindow = [&window](TJavaHostPanel& p, JavaWindow wnd, bool&) {
        if (window == 0 && ui::foreign::Parent(wnd) == p.Handle()) window = wnd;
    };
    host.OnUnhostWindow = [&window](TJavaHostPanel&, JavaWindow wnd, bool&) {
        // Another window leaving the panel does not clear the field.
        if (wnd == window) window = 0;
    };
}

void TJavaDesignerMaster::MakeStructureHost() {
    ui::Control* area = DesignerServices().structureArea ? DesignerServices().structureArea() : nullptr;
    // Without a structure area from the services, the panel goes into the viewer's own pane.
    if (!area) area = GetPaneControl();
    structureHost_ = std::make_unique<TJavaHostPanel>(area);
    structureHost_->Hide();
    FillParent(*structureHost_, area);
    WatchHost(*structureHost_, StructureWindow);
    structureHost_->OnResize = [this](TJavaHostPanel& host) {
        // While inSizeMove reports true the request is skipped, and so it is for a hidden panel.
        bool sizing = DesignerServices().inSizeMove && DesignerServices().inSizeMove();
        if (host.Visible() && !sizing) host.RequestUpdateSize(StructureWindow);
    };
    structureHost_->Handle();
}

void TJavaDesignerMaster::show() {
    TAntMasterViewer::show();
    auto& services = DesignerServices();
    if (visual_ && services.showDesignerMessagePage) services.showDesignerMessagePage();
    viewerHost_->Handle();
    if (visual_ && !structureHost_) MakeStructureHost();
    // The Java viewer is created once and kept over later hides and shows. If there is no VM or
    // the creation fails, javaViewer_ stays null and the next show tries again.
    if (!javaViewer_) {
        bridge::ComPtr<bridge::IInterface> object;
        if (bridge::IJniVM* vm = bridge::MainVM()) {
            try {
                vm->CreateObject(visual_ ? kVisualClass : kBeanClass, bridge::JavaMasterViewer::IID, object, 0);
            } catch (const std::exception&) {
                object = nullptr;  // no designer: the hosts stay empty
            }
        }
        if (object) javaViewer_ = bridge::CastTo<bridge::JavaMasterViewer>(object.Get());
        if (javaViewer_) {
            callbacks_ = platform::MakeComObject<TJavaMasterViewerCallbacks>(this, visual_);
            // The handles must be stored before init gives Java the callbacks, because from then
            // on requestHWnd can be called and would otherwise have no handle to return.
            callbacks_->SetHandles(viewerHost_->Handle(), structureHost_ ? structureHost_->Handle() : 0);
            // Passed to init when there is no project hook or it returns an empty URL.
            std::string project = "NoProj";
            if (services.projectUrl) {
                std::string url = services.projectUrl();
                if (!url.empty()) project = url;
            }
            // Only the visual designer leaves the normal layout, and only when both hooks are
            // there and the layout is normal now.
            if (visual_ && services.isPaneLayoutNormal && services.isPaneLayoutNormal() &&
                services.setPaneLayoutNormal)
                services.setPaneLayoutNormal(false);
            javaViewer_->init(project, callbacks_.Get());
        }
    }
    FillParent(*viewerHost_, GetPaneControl());
    // Must be true here: on a first show the viewer host is still hidden, and a mere request would
    // be dropped by the visibility test.
    ResizeHosted(true);
    if (structureHost_) structureHost_->Show();
    viewerHost_->Show();
}

void TJavaDesignerMaster::hide() {
    TAntMasterViewer::hide();
    if (structureHost_) structureHost_->Hide();
    viewerHost_->Hide();
    // The Java viewer is not closed on hiding, so the next show finds it again.
    if (javaViewer_) javaViewer_->print();
}

void TJavaDesignerMaster::activate(bool focus) { ActivateViewer(focus, true); }

void TJavaDesignerMaster::ActivateViewer(bool focus, bool flag) {
    if (visual_) {
        // Edit commands go to the Java viewer while it lives; no Select All.
        std::shared_ptr<bool> alive = alive_;
        // Wraps a viewer method in a handler that the view list can keep beyond this master's
        // life. The shared flag is tested first, so a late command does not read a member of a
        // destroyed object.
        auto call = [this, alive](void (bridge::JavaMasterViewer::*method)()) {
            return [this, alive, method] {
                if (*alive && javaViewer_) (javaViewer_.Get()->*method)();
            };
        };
        ants::TViewCommandHandlers h;
        h.undo = call(&bridge::JavaMasterViewer::undo);
        h.redo = call(&bridge::JavaMasterViewer::redo);
        h.cut = call(&bridge::JavaMasterViewer::cut);
        h.copy = call(&bridge::JavaMasterViewer::copy);
        h.paste = call(&bridge::JavaMasterViewer::paste);
        h.clear = call(&bridge::JavaMasterViewer::delete_);
        List().SetEditHandlers(h);
        List().ClearSearchHandlers();
    } else {
        List().ResetActionHandlers();
    }
    if (javaViewer_) {
        // The Java side is told the URL even when flag is false; only its activation depends on
        // flag.
        javaViewer_->changeUrl(URL);
        if (flag) javaViewer_->activate(focus);
    }
}

void TJavaDesignerMaster::ResizeHosted(bool now) {
    // The hosts fill their parents (a form resize moves the pane's edges).
    FillParent(*viewerHost_, GetPaneControl());
    if (structureHost_) {
        ui::Control* area = DesignerServices().structureArea ? DesignerServices().structureArea() : nullptr;
        FillParent(*structureHost_, area ? area : GetPaneControl());
    }
    // With now set, the window is sized at once, even in a hidden host. Otherwise a request is
    // made, and only while the viewer host is visible; that test also decides for the structure
    // window.
    auto resize = [&](TJavaHostPanel* host, JavaWindow wnd) {
        if (!host || wnd == 0) return;
        if (!viewerHost_->Visible() && !now) return;
        if (now)
            host->UpdateSize(wnd);
        else
            host->RequestUpdateSize(wnd);
    };
    resize(viewerHost_.get(), ViewerWindow);
    if (visual_) resize(structureHost_.get(), StructureWindow);
}

void TJavaDesignerMaster::SetStatusText(int kind, const std::string& text) {
    if (!status_) return;
    // Kind 0 clears all panels; other kinds count from 1 while panels count from 0, so kind 3
    // writes to panel 2.
    if (kind == 0)
        status_->ClearPanels();
    else
        status_->SetPanelText(kind - 1, text);
}

// ---- viewers -------------------------------------------------------------------

TJavaDesignerViewer::TJavaDesignerViewer(TAnt* node, TPaneControl* pane, bool visual)
    : TAntViewer(node, pane), visual_(visual) {}

std::string TJavaDesignerViewer::getMasterName() { return visual_ ? "IDE_VCD" : "IDE_BeanQuiver"; }

TAntMasterViewer* TJavaDesignerViewer::createMasterViewer() {
    // The cast gives both branches of the conditional a common pointer type.
    TJavaDesignerMaster* m = visual_ ? static_cast<TJavaDesignerMaster*>(new TJavaVCDMaster(GetPaneControl()))
                                     : new TJavaBeanMaster(GetPaneControl());
    setMaster(m);
    return m;
}

void TJavaDesignerViewer::show() {
    TAntViewer::show();
    if (auto* m = DesignerMaster()) {
        // Set before the master is shown, because ActivateViewer later sends this URL to Java and
        // does not fetch it from the node itself.
        m->URL = GetAnt()->URL();
        m->show();
    }
    if (ants::ICompletionEngine* engine = ants::CompletionEngine()) engine->ViewerOpened(GetAnt());
}

void TJavaDesignerViewer::hide() {
    TAntViewer::hide();
    if (auto* m = DesignerMaster()) {
        m->URL = GetAnt()->URL();
        m->hide();
    }
}

void TJavaDesignerViewer::activate(bool takeFocus, bool flag) {
    TAntViewer::activate(takeFocus, flag);
    // Calls ActivateViewer directly, as the master's activate would replace flag with true.
    if (auto* m = DesignerMaster()) m->ActivateViewer(takeFocus, flag);
    if (ants::ICompletionEngine* engine = ants::CompletionEngine()) engine->ViewerActivated(GetAnt());
}

}  // namespace ide::designer
