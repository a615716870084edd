// Range controls and the window-corner grip: a track bar, a progress bar, an
// up-down beside an edit and the size grip a resizable dialog keeps in its bottom-right corner.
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

// An up-down: two arrow buttons that step a number within a range; with an
// associated edit the edit shows the position, and a number typed there is
// where the next step starts.
class Edit;
class UpDown : public Control {
public:
    explicit UpDown(Control* parent);
    ~UpDown() override;
    void SetRange(int minimum, int maximum);  // the edit's text stays
    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    void SetPosition(int position);  // kept within the range
    int Position() const { return position_; }
    void SetAssociate(Edit* edit);
    // As a click on the up or the down arrow.
    void Step(bool up);
    std::function<void(UpDown&)> OnChange;
    void Paint(Canvas& canvas, const Rect& dirty) override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;

private:
    int min_ = 0, max_ = 100, position_ = 0;
    Edit* associate_ = nullptr;
};

// The grip that resizes the form it sits on when dragged (13 by 13, the
// diagonal sizing cursor).
class SizeGrip : public Control {
public:
    explicit SizeGrip(Control* parent);
    ~SizeGrip() override;
};

}  // namespace ui
