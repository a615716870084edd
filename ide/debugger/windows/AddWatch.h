// The "Add Watch" dialog: one line for the expression to watch.
#pragma once

#include <string>

#include "ide/debugger/windows/LineDialog.h"

namespace ide::debugger {

class TDebugAddWatch : public TDebugLineDialog {
public:
    TDebugAddWatch() : TDebugLineDialog({"Add Watch", "&Enter watch:", 25002, false}) {}
};

// Shows the dialog modally with the text; on OK the text is the entry's.
// "OK" with an empty entry keeps the dialog open.
inline bool ShowAddWatchDialog(std::string& text) {
    TDebugAddWatch dialog;
    return ShowLineDialog(dialog, text);
}

}  // namespace ide::debugger
