/*
 * A borderless popup that turns its text into a mask and hands that to onSearch_. Typing rebuilds
 * the mask and searches with direction 1 and cont false; Up and Down reuse the stored mask with -1
 * or 1 and cont true. Once the form closes, closed_ stays set.
 */
#include "ide/controls/SrchEdit.h"

namespace ide {

TSearchEdit::TSearchEdit(ui::Control& owner, SearchEvent onSearch, const std::string& text)
    : ui::Form(ui::Form::Style::BorderlessPopup), label_(this), edit_(this), onSearch_(std::move(onSearch)) {
    color = ui::SystemColor(ui::SysColor::InfoBk);
    ui::Font bold = owner.GetFont();
    bold.bold = true;
    label_.SetFont(bold);
    label_.color = color;
    label_.SetCaption(" Search for:");
    edit_.SetBorder(false);
    int h = ui::TextHeight(owner.GetFont(), "Aj") + 6;
    int lw = ui::TextWidth(bold, label_.Caption()) + 4;
    label_.SetBounds(1, 1, lw, h - 2);
    edit_.SetBounds(1 + lw, 1, 200, h - 2);
    // With h 20 the top is at client y -15, so the popup's lower edge lies 5 pixels inside the
    // owner.
    ui::Point at = owner.ClientToScreen({5, 5 - h});
    SetBounds(at.x, at.y, 272, h);
    edit_.OnChange = [this](ui::Edit&) { TextChanged(); };
    edit_.OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState) {
        if (!onSearch_ || (key != ui::keys::Up && key != ui::keys::Down)) return;
        if (mask_) onSearch_(*this, *mask_, key == ui::keys::Up ? -1 : 1, true);
        key = 0;
    };
    edit_.OnKeyPress = [this](ui::Control&, char& ch) {
        if (ch == 27 || ch == 13) {
            ch = 0;
            Close();
        }
    };
    OnClose = [this](ui::Form&) { closed_ = true; };
    OnDeactivate = [this](ui::Form&) {
        // Closing can itself deactivate the form; the flag prevents a second Close.
        if (!closed_) Close();
    };
    Show();
    edit_.SetFocus();
    edit_.SetText(text);
}

TSearchEdit::~TSearchEdit() {
    // Both handlers use this object, so they are dropped before its members and base are torn
    // down.
    OnClose = nullptr;
    OnDeactivate = nullptr;
}

void TSearchEdit::TextChanged() {
    std::string text = edit_.Text();
    int lw = label_.BoundsRect().Width();
    // A label of 80 and a text of 100 give w 196, of which the edit gets 114.
    int w = ui::TextWidth(edit_.GetFont(), text) + lw + 16;
    ui::Rect b = BoundsRect();
    SetBounds(b.left, b.top, std::max(w, 40), b.Height());
    edit_.SetBounds(1 + lw, 1, std::max(w - lw - 2, 20), b.Height() - 2);
    // Dropped first, so a text that makes no valid mask leaves none behind and the arrow keys
    // search for nothing.
    mask_.reset();
    try {
        mask_ = std::make_unique<AnsiMask>(text + "*");
    } catch (const EMaskException&) {
        edit_.SetTextColor(0xFF0000);
        return;
    }
    edit_.SetTextColor(ui::SystemColor(ui::SysColor::WindowText));
    // An empty text still stores the mask "*" for the arrow keys, but starts no search.
    if (!text.empty() && onSearch_) onSearch_(*this, *mask_, 1, false);
}

}  // namespace ide
