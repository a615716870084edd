// TJavaHostPanel: a panel that hosts windows the Java side creates (AWT frames
// of the hosted VM, embedded as X windows below the panel's own window). It
// notices the windows that become its children, keeps a record (TJavaSubclass)
// for each of them and their descendants, tells its owner about their
// structure changes, and keeps a hosted window sized to its client area.
//
// The panel watches another client's windows: it sees what happened to them
// (created, reparented, resized, destroyed) and can size them, but it cannot
// veto their events. Records are keyed by window id and creation, so a window
// id the server hands out again never reaches the record of the window that
// had it before.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ui/Control.h"
#include "ui/ForeignWindows.h"
#include "ui/Message.h"

namespace ide {

using JavaWindow = ui::NativeWindow;

// A structure change of a hosted window or of the panel, as the panel hands it on.
using TJavaHostMessage = ui::ForeignWindowEvent;

// The private message that asks for the size of the hosted windows to be updated.
constexpr unsigned WM_JAVAHOST_UPDATESIZE = ui::kWmUser + 0x204;

class TJavaHostPanel;

// The record of one hosted window. Once retired (its window gone, or the panel
// going) it never calls the panel again.
class TJavaSubclass {
public:
    using Handler = std::function<bool(TJavaSubclass&, const TJavaHostMessage&)>;
    TJavaSubclass(JavaWindow wnd, std::uint64_t creation, Handler handler, TJavaHostPanel* panel);
    ~TJavaSubclass();
    TJavaSubclass(const TJavaSubclass&) = delete;
    TJavaSubclass& operator=(const TJavaSubclass&) = delete;

    JavaWindow Window() const { return wnd_; }
    std::uint64_t Creation() const { return creation_; }
    // The window is gone (destroyed, or taken out from below the panel).
    bool Gone() const { return gone_; }
    void MarkGone() { gone_ = true; }
    // Hands a message of the window to the handler; true when none is set.
    bool WindowProc(const TJavaHostMessage& message);
    void Retire() { handler_ = nullptr; }

private:
    JavaWindow wnd_;
    std::uint64_t creation_;
    Handler handler_;
    TJavaHostPanel* panel_;
    bool gone_ = false;
};

class TJavaHostPanel : public ui::Control {
public:
    explicit TJavaHostPanel(ui::Control* parent = nullptr);
    ~TJavaHostPanel() override;

    // Events: CanHost and Continue start true.
    std::function<void(TJavaHostPanel&, JavaWindow, bool& canHost)> OnHostWindow, OnUnhostWindow;
    std::function<void(TJavaHostPanel&, JavaWindow, const TJavaHostMessage&, bool& cont)> OnHostMessage;
    std::function<void(TJavaHostPanel&, JavaWindow, int& width, int& height)> OnUpdateSize;
    // The panel was resized; without a handler its top windows follow it.
    std::function<void(TJavaHostPanel&)> OnResize;

    virtual bool DoHostMessage(JavaWindow wnd, const TJavaHostMessage& message);
    virtual bool DoHostWindow(JavaWindow wnd);
    virtual bool DoUnhostWindow(JavaWindow wnd);
    // Asks for one size update of the window; many requests before the event
    // loop runs give one size change.
    virtual void RequestUpdateSize(JavaWindow wnd);
    // Gives the window the panel's client size at (0, 0) now.
    virtual void UpdateSize(JavaWindow wnd);

    void HostWindow(JavaWindow wnd, bool withChildren);
    void AddHostedWindow(JavaWindow wnd);
    // Removes the records of windows that are gone (destroyed, or no longer
    // below the panel), each offered to DoUnhostWindow first.
    void UnhostPanelWindow();

    // The panel's own native window (made to exist); 0 without window ids.
    JavaWindow Handle();
    bool IsHosted(JavaWindow wnd) const;
    std::vector<JavaWindow> HostedWindows() const;
    // The hosted windows that are direct children of the panel (the frames).
    std::vector<JavaWindow> TopHostedWindows() const;

    void Resized() override;

private:
    bool HostedMessage(TJavaSubclass& subclass, const TJavaHostMessage& message);
    void PanelMessage(const TJavaHostMessage& message);
    void Notice(const TJavaHostMessage& message);
    void MarkGone(JavaWindow wnd);
    TJavaSubclass* Live(JavaWindow wnd) const;
    bool HandleMessage(ui::Message& m);

    std::vector<std::unique_ptr<TJavaSubclass>> subclasses_;
    // The size each top window was given last, and how many times in a row
    // the panel put it back after the window changed it itself (bounded, so
    // that a window that insists on its own size does not keep both busy).
    struct Applied {
        int width = -1, height = -1;
        int corrections = 0;
    };
    void Corrected(JavaWindow wnd, int width, int height);
    std::map<JavaWindow, Applied> applied_;
    std::set<JavaWindow> pendingSizes_;
    std::set<JavaWindow> topWindows_;
    std::uint64_t creations_ = 0;
    JavaWindow handle_ = 0;
    bool destroying_ = false;
    std::unique_ptr<ui::ForeignWindowWatch> watch_;
    std::unique_ptr<ui::MessageReceiver> receiver_;
};

}  // namespace ide
