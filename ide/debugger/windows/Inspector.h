// An inspector window ("Inspecting <expression>"): one expression evaluated
// in the thread's top frame after every stop, opened to its members (an
// array's elements, an object's fields). It shows nothing once the run ended.
#pragma once

#include <memory>
#include <string>

#include "ide/debugger/windows/ContextTree.h"
#include "ui/Form.h"

namespace ide::debugger {

class TFormInspector : public ui::Form {
public:
    TFormInspector(TContextManager* manager, int32_t threadId, const std::string& expression);
    void Rebuild();
    void SessionEnded();
    TContextManager* Manager() const { return manager_; }
    TmvcContextTree& Tree() { return *tree_; }

private:
    TContextManager* manager_;
    std::unique_ptr<TmvcContextTree> tree_;
};

}  // namespace ide::debugger
