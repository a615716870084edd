// The debugger's one-line dialogs: a label, the entry `LineInput` and "OK"
// (default), "Cancel", "&Help". "Add Watch" asks for an expression to
// watch, "Inspect" for the symbol to inspect; each kind gives its caption,
// label, help context and place on the screen.
#pragma once

#include <memory>
#include <string>

#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

struct TLineDialogKind {
    const char* caption;
    const char* label;
    int helpContext;
    // Centred across and a third down the screen's free area; else at a fixed place.
    bool centred;
};

class TDebugLineDialog : public ui::Form {
public:
    explicit TDebugLineDialog(const TLineDialogKind& kind);
    ui::Edit& LineInput() { return *input_; }
    ui::Button& ButtonOk() { return *ok_; }
    bool accepted = false;

private:
    std::unique_ptr<ui::Label> label_;
    std::unique_ptr<ui::Edit> input_;
    std::unique_ptr<ui::Button> ok_, cancel_, help_;
};

// Shows the dialog modally with the text (through RunDebugDialog); on OK the
// text is the entry's. "OK" with an empty entry keeps the dialog open.
bool ShowLineDialog(TDebugLineDialog& dialog, std::string& text);

}  // namespace ide::debugger
