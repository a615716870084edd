// The "Debugger Context" window: the threads of a stopped debuggee with their
// frames, the data of the current frame, and the watches, one context tree
// each, over the debug process's context manager.
#pragma once

#include <memory>

#include "ide/debugger/DebugSettings.h"
#include "ide/debugger/windows/ContextTree.h"
#include "ui/Form.h"

namespace ide::debugger {

class TFormDebugContext : public ui::Form {
public:
    TFormDebugContext();
    ~TFormDebugContext() override;
    // Shows the manager's records for the thread; the watch texts stay. New
    // trees take the option and filter words of the settings given (the
    // threads, data and watch trees'), and their watches when the window has none.
    void Bind(TContextManager* manager, int32_t threadId, const TContextTreeSettings* const* settings = nullptr);
    TContextManager* Manager() const { return manager_; }
    // What the trees' popups ask for (the view's source, watches, inspectors).
    void SetHost(IContextTreeHost* host);
    void Rebuild();
    void SetStopped(bool stopped);
    // The run ended: nothing of it is shown any more.
    void SessionEnded();
    // A thread ended: every tree drops its watches and rows.
    void RemoveThreadWatches(int32_t threadId);
    TmvcContextTree& Threads() { return *threads_; }
    TmvcContextTree& Data() { return *data_; }
    TmvcContextTree& Watches() { return *watches_; }

private:
    void Layout();
    TContextManager* manager_ = nullptr;
    IContextTreeHost* host_ = nullptr;
    std::unique_ptr<TmvcContextTree> threads_, data_, watches_;
};

}  // namespace ide::debugger
