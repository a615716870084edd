/*
 * Each Add method places a control through Make, which keeps ownership in owned_, and returns a
 * reference to it. Check boxes and radio buttons are also listed as plain pointers beside their
 * captions, and Check and Radio search those lists from the front. The pointers are good only
 * while owned_ holds the controls, so Clear empties all three containers together.
 */
#include "ide/controls/PageBuilder.h"

namespace ide::controls {

ui::CheckBox& TPageBuilder::AddCheck(ui::Control& page, const std::string& caption, int x, int y, int w) {
    auto& c = Make<ui::CheckBox>(page, x, y, w > 0 ? w : checkWidth_, 22);
    c.SetCaption(caption);
    // The key is the caption given here; a later SetCaption on the box does not change what Check
    // finds.
    checks_.emplace_back(caption, &c);
    return c;
}

ui::RadioButton& TPageBuilder::AddRadio(ui::Control& page, const std::string& caption, int x, int y, int w) {
    auto& c = Make<ui::RadioButton>(page, x, y, w, 22);
    c.SetCaption(caption);
    radios_.emplace_back(caption, &c);
    return c;
}

ui::Label& TPageBuilder::AddLabel(ui::Control& page, const std::string& caption, int x, int y, int w) {
    auto& l = Make<ui::Label>(page, x, y, w, 22);
    l.SetCaption(caption);
    return l;
}

ui::ComboBox& TPageBuilder::AddCombo(ui::Control& page, const std::string& caption, int x, int y, int w,
                                     int labelWidth) {
    // w is the width of the box alone, so the whole row takes labelWidth + w.
    ui::Label& l = AddLabel(page, caption, x, y + 2, labelWidth);
    auto& c = Make<ui::ComboBox>(page, x + labelWidth, y, w, 24);
    l.SetFocusControl(&c);
    return c;
}

ui::Button& TPageBuilder::AddButton(ui::Control& page, const std::string& caption, int x, int y, int w) {
    auto& b = Make<ui::Button>(page, x, y, w, 26);
    b.SetCaption(caption);
    return b;
}

ui::CheckBox* TPageBuilder::Check(const std::string& caption) const {
    for (const auto& [c, box] : checks_)
        if (c == caption) return box;
    return nullptr;
}

ui::RadioButton* TPageBuilder::Radio(const std::string& caption) const {
    for (const auto& [c, r] : radios_)
        if (c == caption) return r;
    return nullptr;
}

void TPageBuilder::Clear() {
    checks_.clear();
    radios_.clear();
    while (!owned_.empty()) owned_.pop_back();
}

}  // namespace ide::controls
