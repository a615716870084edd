// The "Add Watch" dialog: one line for the expression to watch.
#pragma once

#include <memory>
#include <string>

#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

class TDebugAddWatch : public ui::Form {
public:
    TDebugAddWatch();
    ui::Edit& LineInput() { return *input_; }
    bool accepted = false;

private:
    std::unique_ptr<ui::Label> label_;
    std::unique_ptr<ui::Edit> input_;
    std::unique_ptr<ui::Button> ok_, cancel_, help_;
};

// Shows the dialog modally with the text; on OK the text is the entry's.
// "OK" with an empty entry keeps the dialog open.
bool ShowAddWatchDialog(std::string& text);

}  // namespace ide::debugger
