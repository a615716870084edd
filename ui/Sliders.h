// Range controls and the window-corner grip: a track bar, a progress bar and
// the size grip a resizable dialog keeps in its bottom-right corner.
#pragma once

#include <functional>

#include "ui/Control.h"

namespace ui {

// A horizontal track bar with tick marks below.
class Slider : public Control {
public:
    explicit Slider(Control* parent);
    ~Slider() override;
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    int Position() const;
    void SetTickFrequency(int ticks);
    void SetPageSize(int page);
    void SetLineSize(int line);  // an arrow key's step
    void SetEnabled(bool enabled);
    bool Enabled() const;
    std::function<void(Slider&)> OnChange;
};

class ProgressBar : public Control {
public:
    explicit ProgressBar(Control* parent);
    ~ProgressBar() override;
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    int Position() const;
};

// The grip that resizes the form it sits on when dragged (13 by 13, the
// diagonal sizing cursor).
class SizeGrip : public Control {
public:
    explicit SizeGrip(Control* parent);
    ~SizeGrip() override;
};

}  // namespace ui
