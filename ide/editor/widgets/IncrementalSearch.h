// Incremental search: a temporary keyboard scope on top of the editor scope
// that takes typed characters into the search text and moves to the next
// match as the text grows; Backspace steps back, Ctrl+L / Ctrl+S / F3 /
// Shift+F5 search again, any other key ends the search and then acts.
#pragma once

#include <string>

namespace ide::editor {

class TEditControl;

void ISearchStart(TEditControl& control);
// The control loses the focus or takes a click: the search ends quietly.
void ISearchLeave(TEditControl& control);
bool ISearchActive();
const std::string& ISearchText();

}  // namespace ide::editor
