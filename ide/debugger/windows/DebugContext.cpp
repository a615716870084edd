/*
 * Stacks three context trees in one window and passes each request on to all of them. The trees
 * exist only after the first Bind; until then the other calls return at once, though SetHost
 * remembers the host for later. A change of manager replaces the trees, while a change of thread
 * only redirects them.
 */
#include "ide/debugger/windows/DebugContext.h"

#include <algorithm>

#include "ui/AppEvents.h"
#include "ui/Menus.h"

namespace ide::debugger {

namespace {
// The default option words of the Debug tab's two trees and the Watch tab's.
constexpr uint16_t kThreadsTree = 0x05C3, kDataTree = 0x0204, kWatchTree = kCtWatches;
}  // namespace

TFormDebugContext::TFormDebugContext() {
    SetCaption("Debugger Context");
    // At the right edge of the screen, beside the main window's editor.
    const ui::Rect work = ui::ScreenWorkArea();
    // On a work area from 0 to 1920 the left edge is 1340, which leaves 20 free at the right; a
    // narrow area stops it at its own left edge.
    SetBounds(std::max(work.left, work.right - 580), work.top + 60, 560, 600);
    ui::SetResizeHandler(*this, [this] { Layout(); });
}

TFormDebugContext::~TFormDebugContext() = default;

// The settings matter only when trees are made; a later call with the same manager ignores them.
// Testing threads_ as well lets a first call with a null manager still create the trees.
void TFormDebugContext::Bind(TContextManager* manager, int32_t threadId, const TContextTreeSettings* const* settings) {
    if (manager != manager_ || !threads_) {
        // The texts are copied before the old watch tree goes, and they take precedence over the
        // watches in the settings.
        std::vector<std::string> watches = watches_ ? watches_->GetWatchList() : std::vector<std::string>{};
        threads_.reset();
        data_.reset();
        watches_.reset();
        manager_ = manager;
        auto make = [&](int i, uint16_t options) {
            const TContextTreeSettings* s = settings ? settings[i] : nullptr;
            if (!s) return std::make_unique<TmvcContextTree>(this, manager, options, threadId);
            const uint16_t filters[3] = {s->varTyA, s->varTyB, s->varTyC};
            return std::make_unique<TmvcContextTree>(this, manager, s->flags, threadId, filters);
        };
        threads_ = make(0, kThreadsTree);
        data_ = make(1, kDataTree);
        watches_ = make(2, kWatchTree);
        if (watches.empty() && settings && settings[2]) watches = settings[2]->watches;
        for (const std::string& w : watches) watches_->AddWatch(w);
        // The new trees do not know the host yet, so the stored one is handed on.
        SetHost(host_);
        Layout();
        threads_->Tree().Show();
        data_->Tree().Show();
        watches_->Tree().Show();
        return;
    }
    if (threads_->GetThreadId() != threadId) {
        threads_->SetThreadId(threadId);
        data_->SetThreadId(threadId);
        // Must come after SetThreadId, because ResetFrame copies the tree's thread id and returns
        // to frame 1.
        data_->ResetFrame();
        watches_->SetThreadId(threadId);
    }
}

void TFormDebugContext::SetHost(IContextTreeHost* host) {
    host_ = host;
    if (!threads_) return;
    threads_->SetHost(host);
    data_->SetHost(host);
    watches_->SetHost(host);
}

// A height of 600 gives the threads 0 to 118, the data 120 to 478 and the watches 480 to 600. The
// data tree takes what the division by 5 leaves over.
void TFormDebugContext::Layout() {
    if (!threads_) return;
    const int w = ClientWidth(), h = ClientHeight();
    const int top = h / 5, bottom = h / 5;
    threads_->Tree().SetBounds(0, 0, w, top - 2);
    data_->Tree().SetBounds(0, top, w, h - top - bottom - 2);
    watches_->Tree().SetBounds(0, h - bottom, w, bottom);
}

void TFormDebugContext::Rebuild() {
    if (!threads_) return;
    threads_->Rebuild();
    data_->Rebuild();
    watches_->Rebuild();
}

void TFormDebugContext::SetStopped(bool stopped) {
    if (!threads_) return;
    threads_->SetStopped(stopped);
    data_->SetStopped(stopped);
    watches_->SetStopped(stopped);
}

void TFormDebugContext::SessionEnded() {
    if (!threads_) return;
    threads_->SessionEnded();
    data_->SessionEnded();
    watches_->SessionEnded();
}

void TFormDebugContext::RemoveThreadWatches(int32_t threadId) {
    if (!threads_) return;
    threads_->RemoveThreadWatches(threadId);
    data_->RemoveThreadWatches(threadId);
    watches_->RemoveThreadWatches(threadId);
}

}  // namespace ide::debugger
