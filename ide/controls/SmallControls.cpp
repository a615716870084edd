/*
 * TTWEdit looks at keys for its combo box before the inherited edit does, and sets a key to 0 once
 * it has used it. TNotebook owns its pages and tracks the current one in index_, where -1 means
 * none. Pages start hidden, and SetPageIndex is what shows one and reports the change.
 */
#include "ide/controls/SmallControls.h"

#include <algorithm>
#include <utility>

#include "ui/Types.h"

namespace ide::controls {

// ---- TTWEdit ---------------------------------------------------------------------------------

void TTWEdit::KeyDown(uint16_t& key, ui::ShiftState shift) {
    ui::ComboBox* box = ComboBoxControl;
    if (box && !(shift & (ui::ssCtrl | ui::ssAlt)) && (key == ui::keys::Up || key == ui::keys::Down)) {
        int count = static_cast<int>(box->Items().size());
        if (count > 0) {
            int i = box->ItemIndex();
            // The ends do not wrap: with three items, Down on index 2 stays at 2 and Up on index 0
            // stays at 0.
            int next = key == ui::keys::Down ? std::min(i + 1, count - 1) : std::max(i - 1, 0);
            if (i < 0) next = 0;
            if (next != i) {
                box->SetItemIndex(next);
                // Called only when the selection moved; at either end of the list the key is still
                // swallowed.
                if (box->OnChange) box->OnChange(*box);
            }
        }
        key = 0;  // the edit keeps the focus and its caret
        return;
    }
    // With the list closed, both keys go on to the edit's own handling.
    if (box && (key == ui::keys::Return || key == ui::keys::Escape) && box->DroppedDown()) {
        box->DropDown(false);
        key = 0;
        return;
    }
    ui::Edit::KeyDown(key, shift);
}

// ---- TNotebook -------------------------------------------------------------------------------

TNotebook::TNotebook(ui::Control* parent) : ui::Control(parent) {
    SetBounds(0, 0, 150, 150);
    AddPage("Default");
    // No OnPageChanged can be set yet, so the first page comes up without a notice.
    SetPageIndex(0);
}

TNotebook::~TNotebook() = default;

ui::Control& TNotebook::AddPage(const std::string& name) {
    auto page = std::make_unique<ui::Control>(this);
    page->color = color;
    page->SetBounds(0, 0, ClientWidth(), ClientHeight());
    page->Hide();
    pages_.push_back({name, std::move(page)});
    // The reference survives growth of pages_, since an entry holds only a pointer to its page.
    return *pages_.back().page;
}

void TNotebook::DeletePage(int index) {
    if (index < 0 || index >= PageCount()) return;
    pages_.erase(pages_.begin() + index);
    index_ = -1;
    SetPageIndex(0);
}

void TNotebook::ExchangePages(int a, int b) {
    if (a < 0 || b < 0 || a >= PageCount() || b >= PageCount() || a == b) return;
    std::swap(pages_[a], pages_[b]);
    // The index follows the shown page: with page 0 shown, exchanging 0 and 2 makes the index 2,
    // without OnPageChanged.
    if (index_ == a) index_ = b;
    else if (index_ == b) index_ = a;
}

void TNotebook::ClearPages() {
    pages_.clear();
    index_ = -1;
}

void TNotebook::SetPageIndex(int index) {
    if (index == index_ || index < 0 || index >= PageCount()) return;
    ui::Control& next = *pages_[index].page;
    // Resized adjusts only the current page, so a page takes up the present client size when its
    // turn comes.
    next.SetBounds(0, 0, ClientWidth(), ClientHeight());
    if (!next.Visible()) next.Show();
    if (index_ >= 0 && index_ < PageCount()) pages_[index_].page->Hide();
    // Set before the notice, so a handler that reads PageIndex gets the new page.
    index_ = index;
    if (OnPageChanged) OnPageChanged(*this);
}

void TNotebook::SetActivePage(const std::string& name) {
    // The first of several equal names wins; an unknown name changes nothing.
    for (int i = 0; i < PageCount(); ++i)
        if (pages_[i].name == name) return SetPageIndex(i);
}

std::string TNotebook::ActivePage() const {
    return index_ >= 0 && index_ < PageCount() ? pages_[index_].name : std::string();
}

void TNotebook::Resized() {
    if (index_ >= 0 && index_ < PageCount()) pages_[index_].page->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

}  // namespace ide::controls
