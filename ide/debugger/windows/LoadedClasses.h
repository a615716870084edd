// The "Loaded Classes" window: the classes a debuggee loaded, in a package
// tree, added as they load; a class or package the debugger does not trace
// into says so.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Form.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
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
    const std::vector<std::string>& NoTraceList() const { return noTrace_; }
    // The user changed the no-trace list (it applies from the debugger's next start).
    std::function<void(const std::vector<std::string>&)> OnNoTraceChanged;

    // The popup of a row (null: none), built as it opens.
    ui::PopupMenu& BuildPopup(ui::TreeView::Row row);
    const std::vector<std::unique_ptr<ui::Action>>& PopupItems() const { return items_; }
    // Tracing of a class or package (with trickle: of every name below it too).
    void SetTracing(ui::TreeView::Row row, bool traced, bool trickle);
    void ViewNoTraceList();
    bool SaveToFile(const std::string& path);

private:
    ui::TreeView::Row AddClass(const std::string& name);
    bool Traced(const std::string& name) const;
    bool InList(const std::string& name) const;
    std::string NodeText(const std::string& name, bool hasChildren) const;
    void UpdateTexts();
    void Item(const std::string& caption, std::function<void()> run);
    std::unique_ptr<ui::TreeView> tree_;
    std::map<std::string, ui::TreeView::Row> nodes_;
    std::vector<std::string> noTrace_, start_;
    size_t shown_ = 0;
    std::unique_ptr<ui::PopupMenu> menu_;
    std::vector<std::unique_ptr<ui::Action>> items_;
};

// The list of packages and classes the debugger does not trace into, one a
// line; OK takes the memo's lines.
class TFormNoSource : public ui::Form {
public:
    explicit TFormNoSource(const std::vector<std::string>& names);
    ~TFormNoSource() override;
    std::vector<std::string> Names() const;
    bool accepted = false;
    ui::Memo* List;
    ui::Button *ButtonOk, *ButtonCancel;

private:
    std::vector<std::unique_ptr<ui::Control>> parts_;
};

}  // namespace ide::debugger
