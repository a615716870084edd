// The "Loaded Classes" window: the classes a debuggee loaded, in a package
// tree, added as they load; a class or package the debugger does not trace
// into says so.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Form.h"
#include "ui/TreeView.h"

namespace ide::debugger {

class TFormLoadedClasses : public ui::Form {
public:
    TFormLoadedClasses();
    // The no-trace list (dotted package and class names) taken at setup.
    void Setup(const std::vector<std::string>& noTrace);
    // Adds the entries of the class list from the shown count on.
    void AddNewClasses(const std::vector<std::string>& classes);
    ui::TreeView& Tree() { return *tree_; }

private:
    ui::TreeView::Row AddClass(const std::string& name);
    bool Traced(const std::string& name) const;
    std::string NodeText(const std::string& name, bool hasChildren) const;
    std::unique_ptr<ui::TreeView> tree_;
    std::map<std::string, ui::TreeView::Row> nodes_;
    std::vector<std::string> noTrace_;
    size_t shown_ = 0;
};

}  // namespace ide::debugger
