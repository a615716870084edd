// Files dropped from a file manager onto a control. The window system hands
// over a uri-list ("text/uri-list"); the handler gets the local paths of its
// "file:" entries, in order. Other entries and other data are not offered.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Types.h"

namespace ui {

class Control;

struct FileDropTarget {
    // Asked while a uri-list is dragged over the control: may it be dropped?
    std::function<bool()> accepts;
    // The dropped local paths; answers whether the drop was taken.
    std::function<bool(const std::vector<std::string>& paths)> drop;
};

// Registers the control as a drop target (an empty target revokes it).
void SetFileDropTarget(Control& control, FileDropTarget target);

// Runs a drag entering, moving over and dropping `uriList` (the text of a
// uri-list: one URI per line, CR LF separated) at a client point, through the
// same event path the window system uses. Answers whether the drop was taken.
bool DeliverUriListDrop(Control& control, const std::string& uriList, Point at);

}  // namespace ui
