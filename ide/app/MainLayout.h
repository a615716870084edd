// The rules of the main window's layout and menus that do not depend on the
// widgets: the Reopen and Window lists, the window arrangements, the status
// text, the Run captions and the height of the strip.
#pragma once

#include <string>
#include <vector>

#include "ide/app/BrowserSeam.h"
#include "ui/Types.h"

namespace ide::app {

// One entry of the Reopen submenu: a separator has an empty caption.
struct TReOpenBase {
    std::string caption;
    std::string entry;
    int group = 0;  // 0 projects, 1 files, 2 packages, 3 classes
    bool separator = false;
};

// From the four history lists (projects, files, packages, classes): the first
// 6, 11, 6 and 11 entries, captions "&" + access character + two blanks + entry.
std::vector<TReOpenBase> BuildReopenItems(const std::vector<std::vector<std::string>>& groups);
// The same from the IDE's history lists.
std::vector<TReOpenBase> BuildReopenItemsFromHistory();

// "&<index> <name>" (only "&<index>" without a name).
std::string WindowListCaption(int index, const std::string& name);

// The rectangles of Cascade and Arrange All for n browsers in creation order.
// start is the main window's bottom-left corner.
std::vector<ui::Rect> CascadeRects(const ui::Rect& workArea, ui::Point start, int n, int scrollBarWidth,
                                   int captionHeight);
std::vector<ui::Rect> ArrangeAllRects(const ui::Rect& workArea, ui::Point start, int n);
// The place of a new browser cascaded from the current one.
ui::Rect CascadeFrom(const ui::Rect& current, const ui::Rect& workArea, int scrollBarWidth, int captionHeight);

// "label:  text" (the label trimmed, ":" added), the text alone without a label.
std::string StatusText(const std::string& label, const std::string& text);

// The captions of the Run menu's "&Run" / "&Debug" items for the browser's state.
std::string RunCaption(bool debug, IBrowserWindow* browser);

// The strip's height: non-client height plus the visible bars.
struct TStripHeights {
    int nonClient = 0;
    bool statusBarVisible = false;
    int statusBar = 0;
    bool bevelVisible = false;
    int bevel = 0;
    bool speedBarVisible = false;
    bool paletteVisible = false;
    int toolButtons = 0;
    int speedBarMinHeight = 0;
    int lastButtonBottom = 0;  // tool bar non-client + last button's top and height + speed bar non-client
    int paletteMinHeight = 0;
};
int StripHeight(const TStripHeights& h);

// The speed bar's width while the divider is dragged: whole buttons plus 1,
// not below the divider's minimum size, not above the tool bar's width + 1.
int SnapDividerWidth(int width, int buttonWidth, int minimum, int toolBarWidth);

}  // namespace ide::app
