// The list form of code completion: a tool window that shows, for the caret
// of the file being edited, the objects in scope ("this", fields, locals and
// parameters of object type) in its upper list and the members of the one
// selected there in its lower list. It exists when the option KenwiseList is
// on; the engine refills it after every research pass.
#pragma once

#include <memory>
#include <string>

#include "ide/editor/completion/SymbolRec.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::editor {

class TKenwiseListForm : public ui::Form {
public:
    TKenwiseListForm();
    ~TKenwiseListForm() override;

    // The objects in scope at the position of the file; the selections stay
    // where their texts are listed again.
    void ShowKenwiseData(const std::string& file, int line, const completion::TMemberList* list,
                         const std::string& text, int column);
    // Fills the lower list with the members of the upper selection.
    void UpperLBClick(bool byUser = false);

    void Resized() override;

    ui::Control Panel1, Panel2;
    ui::ListBox UpperLB, LowerLB;
    class TSplitter;
    std::unique_ptr<TSplitter> Splitter1;

    int Line() const { return line_; }
    int Column() const { return column_; }
    const std::string& File() const { return file_; }

private:
    void Layout();

    int line_ = 0, column_ = 0;
    std::string file_, text_;
    int upperHeight_ = 178;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ide::editor
