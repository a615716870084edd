// An inspector window ("Inspector: <expression>"): one expression evaluated
// in the thread's top frame after every stop, or the variable record of the
// row it was opened from (its inspector shared, nothing evaluated anew),
// opened to its members (an array's elements, an object's fields). It shows
// "not available" once the run or the variable's frame ended.
// Its tree's popup acts through the host it is given (the front view's
// watches, a further inspector); its changes mark no view settings.
#pragma once

#include <memory>
#include <string>

#include "ide/debugger/windows/ContextTree.h"
#include "ide/debugger/windows/LineDialog.h"
#include "ui/Form.h"

namespace ide::debugger {

class TFormInspector : public ui::Form {
public:
    TFormInspector(TContextManager* manager, int32_t threadId, const std::string& expression,
                   TcmgrVar* variable = nullptr);
    void Rebuild();
    void SessionEnded();
    TContextManager* Manager() const { return manager_; }
    TmvcContextTree& Tree() { return *tree_; }
    int32_t ThreadId() const { return threadId_; }
    const std::string& Title() const { return title_; }
    void SetHost(IContextTreeHost* host) { tree_->SetHost(host); }

private:
    TContextManager* manager_;
    int32_t threadId_;
    std::string title_;
    std::unique_ptr<TmvcContextTree> tree_;
};

// The "Inspect" dialog: the symbol to inspect.
class TDebugInspector : public TDebugLineDialog {
public:
    TDebugInspector() : TDebugLineDialog({"Inspect", "&Enter symbol:", 25004, true}) {}
};

// Shows the dialog modally with the text (through RunDebugDialog); on OK the
// text is the entry's. "OK" with an empty entry keeps the dialog open.
inline bool ShowInspectDialog(std::string& text) {
    TDebugInspector dialog;
    return ShowLineDialog(dialog, text);
}

}  // namespace ide::debugger
