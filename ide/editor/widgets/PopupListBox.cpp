/*
 * Shows completion entries in a floating list and keeps the highlighted row in step with the typed
 * prefix or the user's navigation. Show resets the state and places the window; after that the
 * editor drives it through ListKeyFilter, ClaimKey, PrefixChanged and CaretCheck. Two indexes are
 * kept: matched_ counts while prefix_ is not empty, selected_ once the user has moved and the
 * prefix is cleared. Closing goes through CloseList, whose last callback may free the object, so
 * callers must not touch members afterwards.
 */
#include "ide/editor/widgets/PopupListBox.h"

#include <algorithm>
#include <cctype>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EditorOptions.h"
#include "ui/AppEvents.h"
#include "ui/Canvas.h"

namespace ide::editor {

using completion::TSymbolRec;

namespace {

constexpr int kFrame = 2;         // the raised bevel on each side
constexpr int kImageWidth = 16;   // the kind glyph's cell
constexpr int kWidth = 259;

bool IsClosingKey(char k) { return k == '\r' || k == 27 || k == '.'; }
bool IsTerminatingKey(char k) {
    return k == ' ' || k == '(' || k == ')' || k == ',' || k == ';' || k == '[' || k == ']';
}

// An empty prefix matches every string. The casts to unsigned char are needed because tolower is
// undefined for negative char values.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The glyph of a display kind, drawn: a colour and a shape per kind.
void DrawGlyph(ui::Canvas& c, int kind, int x, int y, int h) {
    static const ui::Color kColours[] = {0xC08000, 0x2060C0, 0x208020, 0x808080, 0x8040A0, 0xA040A0, 0xC04040};
    ui::Color colour = kColours[std::clamp(kind, 0, 6)];
    // With a row height of 16 the glyph is 10 pixels high and starts 3 below the row's top.
    int size = std::min(10, h - 4);
    int top = y + (h - size) / 2;
    c.pen = {colour, 1, ui::PenStyle::Solid};
    c.brush = {colour, ui::BrushStyle::Solid};
    if (kind == 0 || kind == 1) {
        c.Rectangle({x, top, x + size, top + size});  // package, type: a square
    } else if (kind == 2 || kind == 3) {
        c.Rectangle({x + 2, top + 2, x + size - 2, top + size - 2});  // field, variable: a small square
    } else {
        // methods: a diamond (hollow for void, a bar for a constructor)
        int cx = x + size / 2, cy = top + size / 2;
        // Fills the diamond with pairs of horizontal lines that shrink away from the centre. For
        // size 10 the half width runs from 5 at d = 0 to 0 at d = 5, where the + 1 still leaves a
        // line of one pixel.
        for (int d = 0; d <= size / 2; ++d) {
            c.MoveTo(cx - (size / 2 - d), cy - d);
            c.LineTo(cx + (size / 2 - d) + 1, cy - d);
            c.MoveTo(cx - (size / 2 - d), cy + d);
            c.LineTo(cx + (size / 2 - d) + 1, cy + d);
        }
        if (kind == 5) {
            c.pen.color = 0xFFFFFF;
            c.MoveTo(cx - 1, cy);
            c.LineTo(cx + 2, cy);
        } else if (kind == 6) {
            c.MoveTo(x, top + size);
            c.LineTo(x + size, top + size);
        }
    }
}

}  // namespace

TPopupListBox::TPopupListBox() : ui::Form(Style::Hint) {
    name = "KenwiseThing";
    color = ui::SystemColor(ui::SysColor::Window);
    ui::Font f;
    // Without editor options the form keeps the default font family and size.
    if (Binding().editorOptions) {
        f.family = Binding().editorOptions->GetFont().Name();
        f.pointSize = Binding().editorOptions->GetFont().Size();
    }
    f.color = ui::SystemColor(ui::SysColor::WindowText);
    SetFont(f);
}

// A constructor has no kind of its own in the record: it is a symMethod whose type text is
// "<constructor>". A missing record counts as a variable.
int TPopupListBox::DisplayKind(const TSymbolRec* rec) {
    if (!rec) return 3;
    switch (rec->Kind) {
        case completion::symPackage: return 0;
        case completion::symType: return 1;
        case completion::symField: return 2;
        case completion::symMethod: return rec->TypeText == "<constructor>" ? 6 : 4;
        case completion::symVoidMethod: return 5;
        default: return 3;
    }
}

// At least 1, so that paging moves and Select's limits stay valid even in a very small window. A
// client height of 164 with rows of 16 gives (164 - 4) / 16 = 10.
int TPopupListBox::VisibleRows() const { return std::max(1, (ClientHeight() - 2 * kFrame) / std::max(itemHeight_, 1)); }

void TPopupListBox::Show(std::vector<Entry> entries, const std::string& prefix, ui::Point caret, int lineHeight) {
    entries_ = std::move(entries);
    itemHeight_ = std::max(lineHeight, 16);
    int full = static_cast<int>(entries_.size()) * itemHeight_ + 2 * kFrame;
    // This first height, at most ten rows, only decides whether the list fits below the caret.
    // With 30 entries of 16 pixels, full is 484 and the test uses 164.
    int height = std::min(full, 10 * itemHeight_ + 2 * kFrame);
    ui::Rect work = ui::ScreenWorkArea();
    int x = caret.x, y = caret.y;
    if (x + kWidth > work.right) x -= x + kWidth - work.right;
    x = std::max(x, work.left);
    if (y + height > work.bottom) {
        y = work.bottom - height;  // ends at the bottom of the work area
    } else {
        // If it fits, the list may grow down to 80 percent of the work area. With a work height of
        // 1000 and y 300 below its top, room is 500, which gives 31 rows, so all 30 entries show
        // at height 484. Below the 80 percent mark one row remains.
        int room = (work.Height() * 8 / 10) - (y - work.top);
        int rows = std::max(1, (room - 2 * kFrame) / itemHeight_);
        height = std::min(full, rows * itemHeight_ + 2 * kFrame);
    }
    // The bounds must be set before SelectPrefixMatch, because Select works out the scroll
    // position from the client height.
    SetBounds(x, y, kWidth, height);
    selected_ = -1;
    matched_ = -1;
    top_ = 0;
    terminator_ = 0;
    // Arms CloseList again, so that one list object can be shown repeatedly.
    closed_ = false;
    prefix_ = prefix;
    SelectPrefixMatch();
    ui::Form::Show();
    Invalidate();
}

// Takes the first match in list order. When nothing matches, matched_ becomes -1 but the selection
// and scroll position stay, so the list remains open with no entry to accept.
void TPopupListBox::SelectPrefixMatch() {
    int found = -1;
    if (!prefix_.empty()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (StartsWithNoCase(entries_[i].first, prefix_)) {
                found = static_cast<int>(i);
                break;
            }
    }
    if (found >= 0) Select(found, true);
    if (found != matched_) {
        matched_ = found;
        Invalidate();
    }
}

void TPopupListBox::Select(int index, bool byList) {
    if (entries_.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(entries_.size()) - 1);
    selected_ = index;
    // A match found by prefix is scrolled to the top, while a move by the user scrolls only as far
    // as needed. The limits below keep the index visible and avoid blank rows at the end: with 20
    // entries, 10 rows and index 15, top_ goes from 15 to 10.
    if (byList) top_ = index;
    int rows = VisibleRows();
    top_ = std::clamp(top_, std::max(0, index - rows + 1), index);
    top_ = std::min(top_, std::max(0, static_cast<int>(entries_.size()) - rows));
    if (!byList) {
        // A selection the user made: the prefix no longer decides.
        prefix_.clear();
        matched_ = index;
    }
    Invalidate();
}

void TPopupListBox::CloseList(bool accept, char key) {
    if (closed_) return;
    // Set before Hide and the callbacks, so that a nested call returns at once and the callbacks
    // run once per showing.
    closed_ = true;
    Hide();
    if (accept && OnAccept) OnAccept(*this, key);
    if (OnClosed) OnClosed(*this);  // may free the list: nothing after this
}

// While a prefix is typed only matched_ counts: if it matches nothing, the result is empty even
// though selected_ may still hold an older row. With "(" as terminator, an entry "Foo" is returned
// as "Foo(".
std::pair<std::string, completion::SymbolPtr> TPopupListBox::GetSelection() const {
    int i = !prefix_.empty() ? matched_ : selected_;
    if (i < 0 || i >= static_cast<int>(entries_.size())) return {};
    std::string text = entries_[static_cast<size_t>(i)].first;
    if (terminator_) text += terminator_;
    return {text, entries_[static_cast<size_t>(i)].second};
}

bool TPopupListBox::HasSelection() const {
    int i = !prefix_.empty() ? matched_ : selected_;
    return i >= 0 && i < static_cast<int>(entries_.size());
}

bool TPopupListBox::ListKeyFilter(char key) {
    if (!IsClosingKey(key) && !IsTerminatingKey(key)) return false;
    // Stored before the list closes, because GetSelection appends it when the accept callback asks
    // for the text.
    if (IsTerminatingKey(key)) terminator_ = key;
    CloseList(key != 27, key);
    // "." reaches the editor after the insertion, so that a new list can start.
    return key != '.';
}

bool TPopupListBox::ClaimKey(uint16_t key) {
    int n = static_cast<int>(entries_.size());
    // With nothing selected or matched this is -1, so Down goes to row 0. In an empty list n - 1
    // is -1 too, but Select returns before using it; the key still counts as claimed.
    int at = selected_ < 0 ? (matched_ < 0 ? -1 : matched_) : selected_;
    switch (key) {
        case ui::keys::Return: CloseList(true, '\r'); return true;
        case ui::keys::Escape: CloseList(false, 27); return true;
        case ui::keys::Up: Select(std::max(at - 1, 0), false); return true;
        case ui::keys::Down: Select(std::min(at + 1, n - 1), false); return true;
        case ui::keys::Prior: Select(std::max(at - VisibleRows(), 0), false); return true;
        case ui::keys::Next: Select(std::min(std::max(at, 0) + VisibleRows(), n - 1), false); return true;
        case ui::keys::Home: Select(0, false); return true;
        case ui::keys::End: Select(n - 1, false); return true;
        default: return false;
    }
}

void TPopupListBox::PrefixChanged(const std::string& prefix) {
    // With an empty prefix the highlight follows selected_, with a typed one matched_. The switch
    // needs a repaint even if matched_ keeps its value, which SelectPrefixMatch would not notice.
    if (prefix_.empty()) Invalidate();
    prefix_ = prefix;
    // One past the last allowed column. With startColumn 5 and prefix "ab" it is 8, so CaretCheck
    // accepts 5 to 7, where 7 is right behind the prefix.
    endColumn = startColumn + static_cast<int>(prefix.size()) + 1;
    SelectPrefixMatch();
}

void TPopupListBox::CaretCheck(int column) {
    if (column < startColumn || column >= endColumn) CloseList(false, 0);
}

void TPopupListBox::DrawEntry(ui::Canvas& c, int index, const ui::Rect& row) {
    const Entry& e = entries_[static_cast<size_t>(index)];
    bool matched = index == matched_ || (prefix_.empty() && index == selected_);
    ui::Color bg = ui::SystemColor(matched ? ui::SysColor::Highlight : ui::SysColor::Window);
    ui::Color fg = ui::SystemColor(matched ? ui::SysColor::HighlightText : ui::SysColor::WindowText);
    c.brush = {bg, ui::BrushStyle::Solid};
    c.FillRect(row);
    DrawGlyph(c, DisplayKind(e.second.get()), row.left + 2, row.top, row.Height());
    c.brush = {bg, ui::BrushStyle::Clear};  // text over the row's background
    ui::Font f = GetFont();
    f.color = fg;
    f.bold = e.second && !ownerType.empty() && e.second->Owner == ownerType;
    c.font = f;
    int textTop = row.top + (row.Height() - c.TextHeight("Ag")) / 2;
    int nameX = row.left + kImageWidth + 6;
    c.TextOut(nameX, textTop, e.first);
    std::string type = e.second ? e.second->TypeText.substr(0, 255) : "?";
    if (!type.empty() && type != "<constructor>") {
        f.bold = false;
        c.font = f;
        int after = nameX + c.TextWidth(e.first) + 4;
        int w = c.TextWidth(type);
        // The type is aligned to the right edge, but starts no further left than `after`; next to
        // a long name it is pushed to the right.
        int x = std::max(after, row.right - 2 - w);
        c.TextOut(x, textTop, type);
    }
}

void TPopupListBox::Paint(ui::Canvas& c, const ui::Rect&) {
    ui::Rect all{0, 0, ClientWidth(), ClientHeight()};
    c.brush = {ui::SystemColor(ui::SysColor::Window), ui::BrushStyle::Solid};
    c.FillRect(all);
    int rows = VisibleRows();
    for (int r = 0; r < rows && top_ + r < static_cast<int>(entries_.size()); ++r) {
        ui::Rect row{kFrame, kFrame + r * itemHeight_, all.right - kFrame, kFrame + (r + 1) * itemHeight_};
        DrawEntry(c, top_ + r, row);
    }
    // The raised bevel.
    c.pen = {0xFFFFFF, 1, ui::PenStyle::Solid};
    c.MoveTo(0, all.bottom - 1);
    c.LineTo(0, 0);
    c.LineTo(all.right - 1, 0);
    c.pen.color = ui::SystemColor(ui::SysColor::BtnShadow);
    c.MoveTo(all.right - 1, 0);
    c.LineTo(all.right - 1, all.bottom - 1);
    c.LineTo(0, all.bottom - 1);
}

void TPopupListBox::MouseDown(ui::MouseButton, ui::ShiftState, int, int y) {
    // Inside the frame at the top the division rounds towards zero and gives the first visible
    // row. For y = 37 and rows of 16 it is (37 - 2) / 16 = 2, the third one. Clicks below the last
    // entry are ignored.
    int index = top_ + (y - kFrame) / std::max(itemHeight_, 1);
    if (index >= 0 && index < static_cast<int>(entries_.size())) Select(index, false);
}

void TPopupListBox::DblClick() {
    // Key 0 tells the accept callback that no typed character closed the list.
    if (HasSelection()) CloseList(true, 0);
}

std::string TPopupListBox::ShownText() const {
    std::string s;
    for (const Entry& e : entries_) {
        if (!s.empty()) s += ' ';
        s += e.first;
    }
    return s;
}

}  // namespace ide::editor
