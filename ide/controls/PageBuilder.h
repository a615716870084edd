// TPageBuilder: makes and owns the controls of a dialog's pages (check
// boxes, radio buttons, labels, labelled combo boxes, buttons and any other
// control) and finds check boxes and radio buttons again by their captions.
// A dialog holds it as a member declared after its pages, so the controls
// are destroyed (newest first) before the pages that are their parents.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/Choices.h"
#include "ui/StdCtrls.h"

namespace ide::controls {

class TPageBuilder {
public:
    // checkWidth: the width of a check box when none is given.
    explicit TPageBuilder(int checkWidth = 220) : checkWidth_(checkWidth) {}
    ~TPageBuilder() { Clear(); }
    TPageBuilder(const TPageBuilder&) = delete;
    TPageBuilder& operator=(const TPageBuilder&) = delete;

    template <class T>
    T& Make(ui::Control& parent, int x, int y, int w, int h) {
        auto c = std::make_unique<T>(&parent);
        c->SetBounds(x, y, w, h);
        T& ref = *c;
        owned_.push_back(std::move(c));
        return ref;
    }
    // w 0: the builder's check box width.
    ui::CheckBox& AddCheck(ui::Control& page, const std::string& caption, int x, int y, int w = 0);
    ui::RadioButton& AddRadio(ui::Control& page, const std::string& caption, int x, int y, int w = 200);
    ui::Label& AddLabel(ui::Control& page, const std::string& caption, int x, int y, int w = 140);
    // A label (focusing the box) followed by the combo box.
    ui::ComboBox& AddCombo(ui::Control& page, const std::string& caption, int x, int y, int w, int labelWidth = 140);
    ui::Button& AddButton(ui::Control& page, const std::string& caption, int x, int y, int w = 80);

    // The first check box or radio button made with the caption (null: none).
    ui::CheckBox* Check(const std::string& caption) const;
    ui::RadioButton* Radio(const std::string& caption) const;

    // Destroys every control, the newest first.
    void Clear();

private:
    int checkWidth_;
    std::deque<std::unique_ptr<ui::Control>> owned_;
    std::vector<std::pair<std::string, ui::CheckBox*>> checks_;
    std::vector<std::pair<std::string, ui::RadioButton*>> radios_;
};

}  // namespace ide::controls
