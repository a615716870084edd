// The debugger view's rules that need no window: the word a source line
// holds at a column (for evaluation, watches and value tips) and the split
// of a tab's two context trees.
#pragma once

#include <string>

namespace ide::debugger {

// The word of the line around the 1-based column: empty at or past the
// line's end. Names, dots and brackets belong to a word (a qualified name
// with an index is one word); a word holding "[]" ends before it.
std::string WordAt(const std::string& lineText, int column);

// The top tree's height for a stored height: -1 is the main panel's height
// less 6, -2 half of it, any other value stands.
int TopPanelHeight(int asked, int mainHeight);
// The top tree's height after the main panel became mainHeight high.
int ShrunkTopHeight(int topHeight, int mainHeight);
// Where the drag bar lies while the split bar is dragged (mouse y in the
// split bar, which sits at the top of the bottom panel): 4 to main height - 6.
int DragBarTop(int mouseY, int bottomTop, int mainHeight);

}  // namespace ide::debugger
