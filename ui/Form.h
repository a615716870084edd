// Top-level windows and the small controls that forms are built of.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace ui {

class Menu;

// A top-level window. A borderless popup closes when the user clicks elsewhere.
class Form : public Control {
public:
    // Hint: a frameless window on top that does not take the focus.
    enum class Style { Normal, BorderlessPopup, Hint };
    explicit Form(Style style = Style::Normal);
    void SetCaption(const std::string& caption);
    void Close();  // hides the form and fires OnClose
    void Activate();
    // OnActivate: the window became the active one (a click inside it, the
    // window manager, Activate); OnDeactivate: another window did.
    std::function<void(Form&)> OnClose, OnActivate, OnDeactivate;

private:
    bool closing_ = false;
};

// A static text. With a focus control, "&" in the caption marks the
// mnemonic: the letter is drawn underlined ("&&" shows one "&") and Alt with
// that letter moves the focus to the control (an edit's text selected).
class Label : public Control {
public:
    explicit Label(Control* parent);
    void SetCaption(const std::string& text);
    std::string Caption() const;
    void SetFocusControl(Control* control);
    Control* FocusControl() const { return focusControl_; }
    void Paint(Canvas& canvas, const Rect& dirty) override;
    std::string ShownText() const override { return caption_; }

private:
    void UpdateMnemonic();
    std::string caption_;
    Control* focusControl_ = nullptr;
};

// A one-line edit.
class Edit : public Control {
public:
    explicit Edit(Control* parent);
    ~Edit() override;
    void SetText(const std::string& text);  // caret at the end
    std::string Text() const;
    void SelectAll();
    std::string SelectedText() const;
    // The caret and the selection as byte offsets into the UTF-8 text (the
    // selection's start is -1 without one).
    int CursorPosition() const;
    int SelectionStart() const;
    void SetTextColor(Color color);
    Color TextColor() const { return textColor_; }
    void SetBorder(bool border);
    std::function<void(Edit&)> OnChange;

private:
    Color textColor_ = 0;
};

// A context menu.
class PopupMenu {
public:
    PopupMenu();
    ~PopupMenu();
    void AddItem(const std::string& caption, std::function<void()> onClick);
    // The menu's entries (actions, separators) and its OnPopup, which runs
    // before the menu shows.
    Menu& Items();
    void Popup(Point screen);
    bool IsShown() const;
    Point ShownAt() const { return shownAt_; }
    void Hide();
    bool autoPopup = true;
    Control* popupComponent = nullptr;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    Point shownAt_;
};

}  // namespace ui
