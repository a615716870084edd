/*
 * Links buttons to shared actions, and lays out, paints and operates those buttons. An action and
 * its buttons point at each other, and both destructors undo the link, so either side may go
 * first. A changed action value is pushed to the linked buttons, while a click travels back from
 * MouseUp through Click and OnClick to the action's Execute. The arrow part takes its own path: a
 * press there opens the menu, and a timer watches for its closing. Paint reads the state these
 * paths leave behind, so whatever alters the look also calls Invalidate.
 */
#include "ide/controls/CommandButton.h"

#include <algorithm>

namespace ide::controls {

namespace {
constexpr ui::Color kHighlight = 0xFFFFFF;
}

// ---- the action ------------------------------------------------------------------------------

TTWPopupAction::~TTWPopupAction() {
    // Without this a button that outlives the action would reach into a destroyed client list when
    // it unlinks itself.
    for (TTWCommandButton* b : clients_) b->action_ = nullptr;
}

void TTWPopupAction::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    for (TTWCommandButton* b : clients_)
        if (b->caption_ == caption_) b->SetCaption(caption);
    // Stored only after the loop, which needs the old value to tell followers from buttons with
    // their own caption. Going from "Run" to "Build" changes a button showing "Run" but not one
    // showing "Go". The other setters keep the same order.
    caption_ = caption;
}

void TTWPopupAction::SetChecked(bool checked) {
    if (checked == checked_) return;
    // With only two states, a button that differs from the old value already has the new one, so
    // after the loop all linked buttons agree with the action.
    for (TTWCommandButton* b : clients_)
        if (b->down_ == checked_) b->SetDown(checked);
    checked_ = checked;
}

void TTWPopupAction::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    for (TTWCommandButton* b : clients_)
        if (b->enabled_ == enabled_) b->SetEnabled(enabled);
    enabled_ = enabled;
}

void TTWPopupAction::SetVisible(bool visible) {
    if (visible == visible_) return;
    for (TTWCommandButton* b : clients_)
        if (b->visible_ == visible_) {
            b->visible_ = visible;
            if (visible) b->Show();
            else b->Hide();
        }
    visible_ = visible;
}

void TTWPopupAction::SetImageIndex(int index) {
    if (index == imageIndex_) return;
    for (TTWCommandButton* b : clients_)
        if (b->imageIndex_ == imageIndex_) b->SetImageIndex(index);
    imageIndex_ = index;
}

void TTWPopupAction::SetDropdownMenu(ui::PopupMenu* menu) {
    if (menu == dropdownMenu_) return;
    for (TTWCommandButton* b : clients_)
        if (b->dropdownMenu_ == dropdownMenu_) b->SetDropdownMenu(menu);
    dropdownMenu_ = menu;
}

void TTWPopupAction::SetPopupMenu(ui::PopupMenu* menu) {
    if (menu == popupMenu_) return;
    for (TTWCommandButton* b : clients_)
        if (b->popupMenu == popupMenu_) b->popupMenu = menu;
    // No repaint is needed for this menu, as Paint draws only the drop-down arrow.
    popupMenu_ = menu;
}

void TTWPopupAction::SetEnableDropdown(bool enable) {
    if (enable == enableDropdown_) return;
    for (TTWCommandButton* b : clients_)
        if (b->enableDropDown_ == enableDropdown_) b->enableDropDown_ = enable;
    enableDropdown_ = enable;
}

bool TTWPopupAction::Execute() {
    if (!enabled_) return false;
    if (OnExecute) OnExecute();
    // An enabled action without a handler also reports true; only a disabled one reports false.
    return true;
}

// ---- placement -------------------------------------------------------------------------------

TGlyphPlacement PlaceGlyphAndCaption(int w, int h, int gw, int gh, int tw, int th, TButtonLayout layout, int margin,
                                     int spacing) {
    TGlyphPlacement p;
    bool horizontal = layout == TButtonLayout::GlyphLeft || layout == TButtonLayout::GlyphRight;
    if (horizontal) {
        // Across the layout direction both items are centred, an odd remainder going before the
        // item: an image 16 high in a height of 21 starts at (21 - 16 + 1) / 2 = 3, leaving 2
        // below.
        p.glyph.y = (h - gh + 1) / 2;
        p.caption.y = (h - th + 1) / 2;
    } else {
        p.glyph.x = (w - gw + 1) / 2;
        p.caption.x = (w - tw + 1) / 2;
    }
    int extent = horizontal ? w : h, image = horizontal ? gw : gh, text = horizontal ? tw : th;
    // A lone image or caption has nothing to be spaced from. This must come before the automatic
    // cases, so that with both values -1 it is centred instead of getting a third of the free
    // room.
    if (tw == 0 || gw == 0) spacing = 0;
    // Example with GlyphLeft, width 60, image 16 and caption 30, so 14 pixels are free. Both
    // automatic: 14 / 3 = 4, image at 4, caption at 24. Only the margin automatic, with spacing 0:
    // 15 / 2 = 7, caption at 23. Only the spacing automatic, with margin 4: 10 / 2 = 5, caption at
    // 25.
    if (margin == -1 && spacing == -1) {
        margin = spacing = (extent - image - text) / 3;
    } else if (margin == -1) {
        margin = (extent - (image + spacing + text) + 1) / 2;
    } else if (spacing == -1) {
        spacing = (extent - margin - image - text) / 2;
    }
    switch (layout) {
    case TButtonLayout::GlyphLeft:
        p.glyph.x = margin;
        p.caption.x = margin + gw + spacing;
        break;
    case TButtonLayout::GlyphRight:
        p.glyph.x = w - margin - gw;
        p.caption.x = p.glyph.x - spacing - tw;
        break;
    case TButtonLayout::GlyphTop:
        p.glyph.y = margin;
        p.caption.y = margin + gh + spacing;
        break;
    case TButtonLayout::GlyphBottom:
        p.glyph.y = h - margin - gh;
        p.caption.y = p.glyph.y - spacing - th;
        break;
    }
    return p;
}

// ---- the button ------------------------------------------------------------------------------

TTWCommandButton::TTWCommandButton(ui::Control* parent) : ui::Control(parent) {
    color = ui::SystemColor(ui::SysColor::Control);
    // The timer polls the open menu every 50 milliseconds; DropDown switches it on and WatchMenu
    // switches it off.
    menuWatch_.SetInterval(50);
    menuWatch_.OnTimer = [this] { WatchMenu(); };
}

TTWCommandButton::~TTWCommandButton() { SetAction(nullptr); }

void TTWCommandButton::SetAction(TTWPopupAction* action) {
    // Leaving the old action first also keeps the button from being listed twice when the same
    // action is set again.
    if (action_) {
        auto& c = action_->clients_;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    action_ = action;
    // Unlinking leaves the button's current caption, state and menus as they are.
    if (!action_) return;
    action_->clients_.push_back(this);
    ActionChange(false);
}

void TTWCommandButton::ActionChange(bool checkDefaults) {
    if (!action_) return;
    const TTWPopupAction& a = *action_;
    if (!checkDefaults || caption_.empty()) SetCaption(a.caption_);
    if (!checkDefaults || !down_) SetDown(a.checked_);
    if (!checkDefaults || enabled_) SetEnabled(a.enabled_);
    if (!checkDefaults || hint.empty()) hint = a.hint_;
    if (!checkDefaults || imageIndex_ == -1) SetImageIndex(a.imageIndex_);
    if (!checkDefaults || visible_) {
        visible_ = a.visible_;
        if (!visible_) Hide();
    }
    // The handler looks up action_ at click time instead of capturing the action, so it follows a
    // later relink and does nothing once the button is unlinked.
    if (!checkDefaults || !OnClick) OnClick = [this] {
            if (action_) action_->Execute();
        };
    // Image 0 is an image like any other: the action list's images come along.
    if (a.imageIndex_ >= 0 && a.Images && a.Images->Count() > 0) SetImages(a.Images);
    if (!checkDefaults || !dropdownMenu_) SetDropdownMenu(a.dropdownMenu_);
    if (!checkDefaults || !popupMenu) popupMenu = a.popupMenu_;
    enableDropDown_ = a.enableDropdown_;
}

void TTWCommandButton::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Invalidate();
}

void TTWCommandButton::SetImageIndex(int index) {
    if (index == imageIndex_) return;
    imageIndex_ = index;
    Invalidate();
}

// The image lists are held as plain pointers and not deleted here, so they must live as long as
// the button uses them.
void TTWCommandButton::SetImages(ui::ImageList* images) {
    images_ = images;
    Invalidate();
}
void TTWCommandButton::SetHotImages(ui::ImageList* images) {
    hotImages_ = images;
    Invalidate();
}
void TTWCommandButton::SetDisabledImages(ui::ImageList* images) {
    disabledImages_ = images;
    Invalidate();
}

void TTWCommandButton::SetDropdownMenu(ui::PopupMenu* menu) {
    dropdownMenu_ = menu;
    Invalidate();
}

void TTWCommandButton::SetShowCaption(bool show) {
    if (show == showCaption_) return;
    showCaption_ = show;
    Invalidate();
}

void TTWCommandButton::SetDown(bool down) {
    if (down == down_) return;
    down_ = down;
    Invalidate();
}

void TTWCommandButton::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Invalidate();
}

void TTWCommandButton::AutoSize() {
    int tw = showCaption_ && !caption_.empty() ? ui::TextWidth(GetFont(), caption_) : 0;
    int gw = images_ && images_->Count() > 0 ? images_->Width() : 0;
    // The wider of the two counts, not their sum, which suits an image above its caption: caption
    // 40, image 16 and a menu give 47 + 13 = 60.
    int w = std::max(tw + 7, gw + 7);
    if (dropdownMenu_) w += 13;
    ui::Rect r = BoundsRect();
    SetBounds(r.left, r.top, w, r.bottom - r.top);
}

void TTWCommandButton::Click() {
    // Checked again here because a button can be disabled between the press and the release.
    if (enabled_ && OnClick) OnClick();
}

void TTWCommandButton::Paint(ui::Canvas& canvas, const ui::Rect&) {
    const int w = ClientWidth(), h = ClientHeight();
    ui::Color face = color, shadow = ui::SystemColor(ui::SysColor::BtnShadow),
              text = ui::SystemColor(ui::SysColor::BtnText);
    bool shownDown = down_ || pressed_;
    // Draws a one-pixel bevel; raised and sunken differ only in which sides get the light colour.
    auto edge = [&](ui::Rect r, bool sunken) {
        ui::Color tl = sunken ? shadow : kHighlight, br = sunken ? kHighlight : shadow;
        canvas.pen.color = tl;
        canvas.MoveTo(r.left, r.bottom - 1);
        canvas.LineTo(r.left, r.top);
        canvas.LineTo(r.right, r.top);
        canvas.pen.color = br;
        canvas.MoveTo(r.right - 1, r.top);
        canvas.LineTo(r.right - 1, r.bottom - 1);
        canvas.LineTo(r.left - 1, r.bottom - 1);
    };
    canvas.brush.color = face;
    canvas.brush.style = ui::BrushStyle::Solid;
    if (!transparent) canvas.FillRect({0, 0, w, h});
    // A flat button has no border at rest and gets the sunken one only while it is down or
    // pressed.
    if (!flat || shownDown) edge({0, 0, w, h}, shownDown);
    ui::Rect content{1, 1, w - 1, h - 1};
    int press = shownDown ? 1 : 0;
    if (dropdownMenu_) {
        ui::Rect part{content.right - 15, content.top, content.right, content.bottom};
        bool open = dropdownPressed_;
        if (open) edge(part, true);
        else if (!flat || enabled_) {
            canvas.pen.color = shadow;
            canvas.MoveTo(part.left, part.top + 1);
            canvas.LineTo(part.left, part.bottom - 1);
            canvas.pen.color = kHighlight;
            canvas.MoveTo(part.left + 1, part.top + 1);
            canvas.LineTo(part.left + 1, part.bottom - 1);
        }
        int shift = open ? 1 : 0;
        int ax = part.left + 5 + shift, ay = part.top + (h - 4) / 2 + shift;
        auto arrow = [&](int dx, int dy, ui::Color c) {
            canvas.pen.color = c;
            canvas.MoveTo(ax + dx, ay + dy);
            canvas.LineTo(ax + dx + 5, ay + dy);
            canvas.MoveTo(ax + dx + 1, ay + dy + 1);
            canvas.LineTo(ax + dx + 4, ay + dy + 1);
            canvas.SetPixel(ax + dx + 2, ay + dy + 2, c);
        };
        if (enabled_) arrow(0, 0, text);
        else {
            // The light copy, one pixel down and right, must come first so that the
            // shadow-coloured arrow lies over it and looks engraved. The disabled caption below is
            // drawn the same way.
            arrow(1, 1, kHighlight);
            arrow(0, 0, shadow);
        }
        // Image and caption are placed in what the arrow part leaves: a width of 60 has 58 inside
        // the border and 43 beside the arrow.
        content.right -= 15;
    }
    int W = content.right - content.left, H = content.bottom - content.top;
    int gw = 0, gh = 0;
    // The normal list sets the image size for the layout even when the hot list is drawn, so both
    // should have images of one size.
    if (images_ && images_->Count() > 0) {
        gw = images_->Width();
        gh = images_->Height();
    }
    int tw = 0, th = 0;
    bool withCaption = showCaption_ && !caption_.empty();
    if (withCaption) {
        canvas.font = GetFont();
        // The cap keeps a centred caption that is too long from starting left of the content area;
        // it starts at the left edge and runs over on the right.
        tw = std::min(W, canvas.TextWidth(caption_));
        th = canvas.TextHeight(caption_);
    }
    TGlyphPlacement p = PlaceGlyphAndCaption(W, H, gw, gh, tw, th, layout, margin, spacing);
    int ox = content.left + press, oy = content.top + press;
    if (imageIndex_ >= 0) {
        ui::ImageList* list = shownDown && hotImages_ ? hotImages_ : images_;
        if (list && list->Width() > 0 && list->Height() > 0 && imageIndex_ < list->Count())
            canvas.DrawImage(*list, imageIndex_, ox + p.glyph.x, oy + p.glyph.y);
    }
    if (withCaption) {
        canvas.brush.style = ui::BrushStyle::Clear;
        if (!enabled_) {
            canvas.font.color = kHighlight;
            canvas.TextOut(ox + p.caption.x + 1, oy + p.caption.y + 1, caption_);
            canvas.font.color = shadow;
        } else {
            canvas.font.color = text;
        }
        canvas.TextOut(ox + p.caption.x, oy + p.caption.y, caption_);
    }
}

void TTWCommandButton::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    lastPressX_ = x;
    // OnArrow is true only with a menu set, so the menu can be used below without a null check.
    // EnableDropDown lets the menu open even on a disabled button.
    if (button == ui::MouseButton::Left && OnArrow(x) && (enabled_ || enableDropDown_)) {
        // A double click left of the arrow's first pixel is the button's own.
        if ((shift & ui::ssDouble) && x <= ClientWidth() - 13) {
            ui::Control::MouseDown(button, shift, x, y);
            return;
        }
        if (!dropdownMenu_->IsShown()) DropDown();
        // Leaving before pressed_ is set means the release after an arrow press does not count as
        // a click.
        return;
    }
    if (button == ui::MouseButton::Left && enabled_) {
        pressed_ = true;
        Invalidate();
    }
    ui::Control::MouseDown(button, shift, x, y);
}

void TTWCommandButton::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    // While the menu is still shown the arrow stays down, and WatchMenu raises it later.
    if (dropdownPressed_ && !(dropdownMenu_ && dropdownMenu_->IsShown())) {
        dropdownPressed_ = false;
        Invalidate();
    }
    if (pressed_) {
        // Cleared before Click, so the handler already finds the button released. Letting go
        // outside the button ends the press without a click.
        pressed_ = false;
        Invalidate();
        if (button == ui::MouseButton::Left && x >= 0 && y >= 0 && x < ClientWidth() && y < ClientHeight()) Click();
    }
    ui::Control::MouseUp(button, shift, x, y);
}

void TTWCommandButton::DblClick() { ui::Control::DblClick(); }

void TTWCommandButton::DropDown() {
    if (!dropdownMenu_ || !dropdownMenu_->autoPopup) return;
    // Set before the menu opens, since MouseUp and WatchMenu both rely on this flag to raise the
    // arrow again.
    dropdownPressed_ = true;
    Invalidate();
    dropdownMenu_->popupComponent = this;
    dropdownMenu_->Popup(ClientToScreen({0, ClientHeight()}));
    menuWatch_.SetEnabled(true);
}

// The menu closed (an item chosen or a click elsewhere): the arrow part comes up.
void TTWCommandButton::WatchMenu() {
    if (dropdownMenu_ && dropdownMenu_->IsShown()) return;
    // Reached on the first tick without a shown menu, also when the menu was taken from the button
    // meanwhile. MouseUp may have raised the arrow by then, hence the test that follows.
    menuWatch_.SetEnabled(false);
    if (dropdownPressed_) {
        dropdownPressed_ = false;
        Invalidate();
    }
}

}  // namespace ide::controls
