// The choice controls dialogs are built of: check boxes, radio buttons
// (exclusive among those of one parent), group boxes and an editable combo
// box with a drop-down list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace ui {

class CheckBox : public Control {
public:
    explicit CheckBox(Control* parent);
    ~CheckBox() override;
    void SetCaption(const std::string& caption);  // "&" marks the accelerator
    bool Checked() const;
    void SetChecked(bool checked);
    void Click();  // as the user would
    std::function<void(Control&)> OnClick;  // clicked by the user (or Click)
};

class RadioButton : public Control {
public:
    explicit RadioButton(Control* parent);
    ~RadioButton() override;
    void SetCaption(const std::string& caption);
    bool Checked() const;
    void SetChecked(bool checked);
    void Click();
    std::function<void(Control&)> OnClick;
};

// A framed group with a caption; its children go inside.
class GroupBox : public Control {
public:
    explicit GroupBox(Control* parent);
    ~GroupBox() override;
    void SetCaption(const std::string& caption);
};

class ComboBox : public Control {
public:
    explicit ComboBox(Control* parent);
    ~ComboBox() override;
    void SetItems(const std::vector<std::string>& items);
    std::vector<std::string> Items() const;
    void SetText(const std::string& text);
    std::string Text() const;
    void SelectAll();  // the edit's text, so that typing replaces it
    std::string SelectedText() const;
    // A drop-down list: no edit, the text is always one of the items.
    void SetDropDownList(bool list);
    int ItemIndex() const;  // -1: none
    void SetItemIndex(int index);
    void SetMaxLength(int length);
    // The list drops down or closes (as the user would).
    void DropDown(bool show);
    bool DroppedDown() const;  // the list is open
    // The text or the chosen item changed, by the user or by code.
    std::function<void(ComboBox&)> OnChange;
    // The list closed.
    std::function<void(ComboBox&)> OnCloseUp;
    // Selects part of the edit's text (0-based start).
    void SetSelection(int start, int length);
};

}  // namespace ui
