#include "ide/common/javahost/JavaHostPanel.h"

#include <algorithm>

namespace ide {

TJavaSubclass::TJavaSubclass(JavaWindow wnd, std::uint64_t creation, Handler handler, TJavaHostPanel* panel)
    : wnd_(wnd), creation_(creation), handler_(std::move(handler)), panel_(panel) {}

TJavaSubclass::~TJavaSubclass() = default;

bool TJavaSubclass::WindowProc(const TJavaHostMessage& message) {
    if (!handler_) return true;
    auto handler = handler_;  // the handler may retire this record
    return handler(*this, message);
}

TJavaHostPanel::TJavaHostPanel(ui::Control* parent) : ui::Control(parent) {
    watch_ = std::make_unique<ui::ForeignWindowWatch>([this](const TJavaHostMessage& m) { Notice(m); });
    receiver_ = std::make_unique<ui::MessageReceiver>(*this, [this](ui::Message& m) { return HandleMessage(m); });
}

TJavaHostPanel::~TJavaHostPanel() {
    // The records go inert first, so nothing that arrives while the panel's
    // window goes calls back into a half-destroyed panel.
    destroying_ = true;
    for (auto& s : subclasses_) s->Retire();
    watch_.reset();
    receiver_.reset();
}

JavaWindow TJavaHostPanel::Handle() {
    if (handle_ == 0 && !destroying_) {
        handle_ = ui::NativeWindowOf(*this);
        if (handle_ != 0) watch_->Watch(handle_);
    }
    return handle_;
}

void TJavaHostPanel::Notice(const TJavaHostMessage& m) {
    if (destroying_) return;
    if (m.event == handle_) {
        PanelMessage(m);
        return;
    }
    if (TJavaSubclass* s = Live(m.event)) s->WindowProc(m);
}

void TJavaHostPanel::PanelMessage(const TJavaHostMessage& m) {
    switch (m.kind) {
        case TJavaHostMessage::Created:
            if (m.parent == handle_) HostWindow(m.window, true);
            break;
        case TJavaHostMessage::Reparented:
            if (m.parent == handle_) {
                HostWindow(m.window, true);
            } else {
                MarkGone(m.window);  // taken out from below the panel
                UnhostPanelWindow();
            }
            break;
        case TJavaHostMessage::Destroyed:
            MarkGone(m.window);
            UnhostPanelWindow();
            break;
        case TJavaHostMessage::Configured:
            if (topWindows_.count(m.window) && Live(m.window)) Corrected(m.window, m.width, m.height);
            break;
        case TJavaHostMessage::Mapped:
            // Shown after the Java side sized it itself: the panel's size wins.
            if (topWindows_.count(m.window) && Live(m.window)) RequestUpdateSize(m.window);
            break;
        default:
            break;
    }
}

bool TJavaHostPanel::HostedMessage(TJavaSubclass& subclass, const TJavaHostMessage& m) {
    bool result = DoHostMessage(subclass.Window(), m);
    if (!result || destroying_) return result;
    if (m.kind == TJavaHostMessage::Created && m.parent == subclass.Window()) {
        HostWindow(m.window, true);
    } else if (m.kind == TJavaHostMessage::Destroyed) {
        MarkGone(m.window);
        UnhostPanelWindow();
    }
    return result;
}

bool TJavaHostPanel::DoHostMessage(JavaWindow wnd, const TJavaHostMessage& message) {
    bool cont = true;
    if (OnHostMessage) OnHostMessage(*this, wnd, message, cont);
    return cont;
}

bool TJavaHostPanel::DoHostWindow(JavaWindow wnd) {
    bool can = true;
    if (OnHostWindow) OnHostWindow(*this, wnd, can);
    return can;
}

bool TJavaHostPanel::DoUnhostWindow(JavaWindow wnd) {
    bool can = true;
    if (OnUnhostWindow) OnUnhostWindow(*this, wnd, can);
    return can;
}

void TJavaHostPanel::HostWindow(JavaWindow wnd, bool withChildren) {
    AddHostedWindow(wnd);
    if (!withChildren) return;
    for (JavaWindow child : ui::foreign::Descendants(wnd)) AddHostedWindow(child);
}

void TJavaHostPanel::AddHostedWindow(JavaWindow wnd) {
    if (wnd == 0 || destroying_ || Live(wnd)) return;
    if (!DoHostWindow(wnd)) return;
    // Watching its children fails when the window is already gone: then there
    // is nothing to host and the panel stays empty.
    if (!watch_->Watch(wnd)) return;
    auto s = std::make_unique<TJavaSubclass>(
        wnd, ++creations_, [this](TJavaSubclass& sc, const TJavaHostMessage& m) { return HostedMessage(sc, m); },
        this);
    subclasses_.push_back(std::move(s));
    if (ui::foreign::Parent(wnd) == Handle()) {
        topWindows_.insert(wnd);
        RequestUpdateSize(wnd);
    }
}

void TJavaHostPanel::MarkGone(JavaWindow wnd) {
    if (TJavaSubclass* s = Live(wnd)) s->MarkGone();
}

void TJavaHostPanel::UnhostPanelWindow() {
    if (destroying_) return;
    // A window whose destruction was missed is found by asking the server.
    std::vector<TJavaSubclass*> leaving;
    for (auto& s : subclasses_) {
        if (!s->Gone() && !ui::foreign::IsBelow(s->Window(), handle_)) s->MarkGone();
        if (s->Gone()) leaving.push_back(s.get());
    }
    for (TJavaSubclass* s : leaving) {
        auto it = std::find_if(subclasses_.begin(), subclasses_.end(), [s](auto& p) { return p.get() == s; });
        if (it == subclasses_.end()) continue;
        if (!DoUnhostWindow(s->Window())) {
            s->Retire();  // kept, but never acts again
            continue;
        }
        JavaWindow wnd = s->Window();
        subclasses_.erase(it);
        if (!Live(wnd)) {
            watch_->Unwatch(wnd);
            topWindows_.erase(wnd);
            pendingSizes_.erase(wnd);
            applied_.erase(wnd);
        }
    }
}

TJavaSubclass* TJavaHostPanel::Live(JavaWindow wnd) const {
    for (auto& s : subclasses_)
        if (s->Window() == wnd && !s->Gone()) return s.get();
    return nullptr;
}

bool TJavaHostPanel::IsHosted(JavaWindow wnd) const { return Live(wnd) != nullptr; }

std::vector<JavaWindow> TJavaHostPanel::HostedWindows() const {
    std::vector<JavaWindow> out;
    for (auto& s : subclasses_)
        if (!s->Gone()) out.push_back(s->Window());
    return out;
}

std::vector<JavaWindow> TJavaHostPanel::TopHostedWindows() const {
    std::vector<JavaWindow> out;
    for (JavaWindow w : topWindows_)
        if (Live(w)) out.push_back(w);
    return out;
}

void TJavaHostPanel::RequestUpdateSize(JavaWindow wnd) {
    if (wnd == 0 || destroying_ || Handle() == 0) return;
    if (auto it = applied_.find(wnd); it != applied_.end()) it->second.corrections = 0;
    if (!pendingSizes_.insert(wnd).second) return;  // one is already queued for it
    ui::PostMessage(*this, WM_JAVAHOST_UPDATESIZE, wnd);
}

// A top window whose size moved away from the one it was given (its toolkit
// sized it after the panel did) gets it back, a few times in a row at most.
void TJavaHostPanel::Corrected(JavaWindow wnd, int width, int height) {
    auto it = applied_.find(wnd);
    if (it == applied_.end() || it->second.width < 0) return;
    Applied& a = it->second;
    if (width == a.width && height == a.height) return;
    if (a.corrections >= 3) return;
    ++a.corrections;
    if (pendingSizes_.insert(wnd).second) ui::PostMessage(*this, WM_JAVAHOST_UPDATESIZE, wnd);
}

void TJavaHostPanel::UpdateSize(JavaWindow wnd) {
    pendingSizes_.erase(wnd);
    if (pendingSizes_.empty()) ui::RemovePostedMessages(*this, WM_JAVAHOST_UPDATESIZE);
    if (wnd == 0 || destroying_ || Handle() == 0) return;
    int width = ClientWidth(), height = ClientHeight();
    if (OnUpdateSize) OnUpdateSize(*this, wnd, width, height);
    int w = 0, h = 0;
    if (!ui::foreign::Size(wnd, w, h)) return;  // gone meanwhile
    if (topWindows_.count(wnd)) {
        Applied& a = applied_[wnd];
        if (a.width != width || a.height != height) a.corrections = 0;  // a new size, asked for
        a.width = width;
        a.height = height;
    }
    if (w != width || h != height) ui::foreign::Resize(wnd, width, height);
}

bool TJavaHostPanel::HandleMessage(ui::Message& m) {
    if (m.id != WM_JAVAHOST_UPDATESIZE) return false;
    auto wnd = static_cast<JavaWindow>(m.wParam);
    if (pendingSizes_.count(wnd)) UpdateSize(wnd);
    return true;
}

// With an OnResize handler the owner decides what a resize asks for;
// without one the top windows follow the panel.
void TJavaHostPanel::Resized() {
    if (OnResize) {
        OnResize(*this);
        return;
    }
    for (JavaWindow w : TopHostedWindows()) RequestUpdateSize(w);
}

}  // namespace ide
