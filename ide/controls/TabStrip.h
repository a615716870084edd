// TTabStrip: a row of tabs drawn along the bottom of its panel (the browser
// window's pane and view tabs): texts, the selected tab, a question before
// a click moves the selection and a notice after it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace ide::controls {

class TTabStrip : public ui::Control {
public:
    explicit TTabStrip(ui::Control* parent);
    std::vector<std::string> texts;
    int tabIndex = -1;
    int flag = 0;  // 1: labels without images
    std::function<void(int newIndex)> onChange;
    // Asked before a click moves the selection; false keeps the old tab.
    std::function<bool(int newIndex)> onChanging;
    void SetTabIndex(int index);
    int TabAt(int x) const;
    ui::Rect TabRect(int index) const;
    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;
    void MouseDown(ui::MouseButton b, ui::ShiftState s, int x, int y) override;
    // The tab texts in their order, " | " between them.
    std::string ShownText() const override;
};

}  // namespace ide::controls
