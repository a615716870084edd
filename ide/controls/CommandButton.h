// Command buttons and popup actions: TTWCommandButton is a flat speed button
// driven by an action, an image list image above an optional caption, with an
// optional drop-down menu drawn as a 15-pixel arrow part on its right edge and
// opened by a press on the rightmost 13 pixels. TTWPopupAction is the action
// that carries such menus; a button linked to it follows its changes (each
// only while the button still shows the action's value).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Control.h"
#include "ui/Form.h"
#include "ui/Menus.h"

namespace ide::controls {

class TTWCommandButton;

class TTWPopupAction {
public:
    TTWPopupAction() = default;
    ~TTWPopupAction();
    TTWPopupAction(const TTWPopupAction&) = delete;
    TTWPopupAction& operator=(const TTWPopupAction&) = delete;

    // The images of the action's action list (may be null).
    ui::ImageList* Images = nullptr;
    std::function<void()> OnExecute;

    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    const std::string& Hint() const { return hint_; }
    void SetChecked(bool checked);
    bool Checked() const { return checked_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    void SetVisible(bool visible);
    bool Visible() const { return visible_; }
    void SetImageIndex(int index);
    int ImageIndex() const { return imageIndex_; }
    // Each linked button showing the old menu (or flag) gets the new one first.
    void SetDropdownMenu(ui::PopupMenu* menu);
    ui::PopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetPopupMenu(ui::PopupMenu* menu);
    ui::PopupMenu* PopupMenu() const { return popupMenu_; }
    void SetEnableDropdown(bool enable);
    bool EnableDropdown() const { return enableDropdown_; }
    // Runs OnExecute when enabled; false when it did not run.
    bool Execute();

private:
    friend class TTWCommandButton;
    std::string caption_, hint_;
    bool checked_ = false, enabled_ = true, visible_ = true, enableDropdown_ = false;
    int imageIndex_ = -1;
    ui::PopupMenu* dropdownMenu_ = nullptr;
    ui::PopupMenu* popupMenu_ = nullptr;
    std::vector<TTWCommandButton*> clients_;
};

enum class TButtonLayout { GlyphLeft, GlyphRight, GlyphTop, GlyphBottom };

// Where the image and the caption go in a content area of w by h (before the
// area's own offset): image size gw by gh, caption size tw by th; margin and
// spacing -1 mean automatic. Halvings truncate toward zero.
struct TGlyphPlacement {
    ui::Point glyph, caption;
};
TGlyphPlacement PlaceGlyphAndCaption(int w, int h, int gw, int gh, int tw, int th, TButtonLayout layout, int margin,
                                     int spacing);

class TTWCommandButton : public ui::Control {
public:
    explicit TTWCommandButton(ui::Control* parent);
    ~TTWCommandButton() override;

    // The linked action (null: none); its values are taken at once.
    void SetAction(TTWPopupAction* action);
    TTWPopupAction* Action() const { return action_; }

    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }
    void SetImageIndex(int index);
    int ImageIndex() const { return imageIndex_; }
    void SetImages(ui::ImageList* images);
    ui::ImageList* Images() const { return images_; }
    void SetHotImages(ui::ImageList* images);
    void SetDisabledImages(ui::ImageList* images);
    void SetDropdownMenu(ui::PopupMenu* menu);
    ui::PopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetShowCaption(bool show);
    bool ShowCaption() const { return showCaption_; }
    void SetEnableDropDown(bool enable) { enableDropDown_ = enable; }
    bool EnableDropDown() const { return enableDropDown_; }
    void SetDown(bool down);
    bool Down() const { return down_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    bool DropdownPressed() const { return dropdownPressed_; }
    std::string hint;
    bool flat = true, transparent = false;
    TButtonLayout layout = TButtonLayout::GlyphTop;
    int margin = -1, spacing = 0;

    // Width from the caption and the image (+7, +13 with a menu); the height stays.
    void AutoSize();
    // The click: OnClick when enabled.
    void Click();
    std::function<void()> OnClick;

    // The action's values; with checkDefaults only properties still at their defaults.
    void ActionChange(bool checkDefaults);

    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void DblClick() override;
    std::string ShownText() const override { return caption_; }

private:
    friend class TTWPopupAction;
    bool OnArrow(int x) const { return dropdownMenu_ && x >= ClientWidth() - 13; }
    void DropDown();
    void WatchMenu();

    TTWPopupAction* action_ = nullptr;
    std::string caption_;
    int imageIndex_ = -1;
    ui::ImageList* images_ = nullptr;
    ui::ImageList* hotImages_ = nullptr;
    ui::ImageList* disabledImages_ = nullptr;
    ui::PopupMenu* dropdownMenu_ = nullptr;
    bool showCaption_ = false, enableDropDown_ = false, down_ = false, enabled_ = true, visible_ = true;
    bool dropdownPressed_ = false, pressed_ = false;
    int lastPressX_ = -1;
    ui::Timer menuWatch_;
};

}  // namespace ide::controls
