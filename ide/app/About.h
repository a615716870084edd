// The about box: product name, version, build number and date, the legal
// notice and a small dedication that hides a sequence of messages.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ui/Canvas.h"
#include "ui/Dialog.h"
#include "ui/Form.h"

namespace ide::app {

// A picture stored with a form.
class TPicture : public ui::Control {
public:
    TPicture(ui::Control* parent, ui::Bitmap picture);
    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;

private:
    ui::Bitmap picture_;
};

class TAboutLabel : public ui::Label {
public:
    using ui::Label::Label;
    std::function<void(ui::ShiftState)> OnClickWithShift;
    void MouseDown(ui::MouseButton b, ui::ShiftState s, int x, int y) override;
};

class TAboutTarnwick : public ui::Form {
public:
    static constexpr int kClientWidth = 366, kClientHeight = 302;
    // libraryDirectory: where the build-information library "libstampix.so" is
    // looked for (the program's directory; native form).
    explicit TAboutTarnwick(const std::string& libraryDirectory);
    ~TAboutTarnwick() override;
    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;

    // A click on the dedication with Ctrl held: the next hidden message moves across the box.
    void DedicationClicked(ui::ShiftState shift);
    // The timer's step: the message moves 6 pixels left; gone when it has left the box.
    void HintTimerTick();
    // The text now moving, or empty.
    std::string MovingText() const;
    // The clock (tests replace it).
    std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };

    std::unique_ptr<TPicture> Icon, Logo, Picture;
    std::unique_ptr<ui::Label> SKULabel, VersionLabel, lbl_build_no, lbl_build_date, LegalLabel;
    std::unique_ptr<TAboutLabel> Label4;
    std::unique_ptr<ui::Bevel> Bevel1, Bevel2;
    std::unique_ptr<ui::Button> OKButton;
    ui::Timer HintTimer;

private:
    std::unique_ptr<ui::Label> moving_;
    int step_ = -2;
    bool haveTime_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace ide::app
