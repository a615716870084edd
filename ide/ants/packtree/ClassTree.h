// TClassTree, the package browser: a resizable dialog over the package tree
// in which the user chooses a package or a class (in classes-only mode only a
// class: OK is disabled while a package is selected).
#pragma once

#include <string>

#include "ide/controls/MvcTree.h"
#include "ide/controls/SizeableDialog.h"
#include "ui/StdCtrls.h"

namespace ide::ants {

class TPackTreeNode;

class TClassTree : public controls::TSizeableDialog {
public:
    TClassTree();
    ~TClassTree() override;

    void SetClassesOnly(bool classesOnly);
    bool ClassesOnly() const { return classesOnly_; }
    // The package tree rebuilt from the current paths, then the modal loop.
    int Execute();
    // The selected node's dotted name (nested classes with "$"); empty
    // when no node is selected.
    std::string GetSelectedName();
    bool IsPackageSelected();

    void Resized() override;

    ui::Button btnOk, Button2;
    TMVCTree ClassTree;

private:
    void FormShow();
    void UpdateOk();
    TPackTreeNode* SelectedNode();

    bool classesOnly_ = false;
};

}  // namespace ide::ants
