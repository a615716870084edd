/*
 * Runs a build behind a modal progress window. Run creates the form and its two controls, queues
 * the start of the worker and enters the modal loop, which delivers that start and the later
 * posts. The worker changes no control itself: texts, progress and the final result go through the
 * dispatcher to the main thread. Afterwards the thread is joined and the controls are dropped, so
 * outside a run the status is empty and the progress 0.
 */
#include "ide/ants/depform/DependencyForm.h"

#include <thread>

#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Canvas.h"
#include "ui/Dialog.h"
#include "ui/StdCtrls.h"

namespace ide::ants {

// The status text, centred in its control.
class TBuildDependencyForm::Text final : public ui::Control {
public:
    explicit Text(ui::Control* parent) : ui::Control(parent) {}
    void Set(const std::string& t) {
        // Setting the same text again causes no repaint.
        if (t == text) return;
        text = t;
        Invalidate();
    }
    void Paint(ui::Canvas& canvas, const ui::Rect&) override {
        canvas.brush.color = color;
        canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
        ui::DrawTextInRect(canvas, {0, 0, ClientWidth(), ClientHeight()}, text, ui::TextAlign::Center);
    }
    std::string ShownText() const override { return text; }
    std::string text;
};

// A bar filled from the left to the progress (0 to 100).
class TBuildDependencyForm::Bar final : public ui::Control {
public:
    explicit Bar(ui::Control* parent) : ui::Control(parent) {}
    void Set(int p) {
        // Clamped so that the fill painted from it stays inside the frame.
        p = std::max(0, std::min(100, p));
        if (p == percent) return;
        percent = p;
        Invalidate();
    }
    void Paint(ui::Canvas& canvas, const ui::Rect&) override {
        int w = ClientWidth(), h = ClientHeight();
        canvas.pen.color = 0x808080;
        canvas.brush.color = 0xFFFFFF;
        canvas.Rectangle({0, 0, w, h});
        canvas.brush.color = 0x000080;  // navy
        // Multiplies before dividing, as the integer quotient would otherwise be 0 below 100. At a
        // width of 392 and 50 percent the right edge is 1 + 390 * 50 / 100 = 196.
        canvas.FillRect({1, 1, 1 + (w - 2) * percent / 100, h - 1});
    }
    std::string ShownText() const override { return std::to_string(percent) + "%"; }
    int percent = 0;
};

TBuildDependencyForm::TBuildDependencyForm(platform::Dispatcher* mainThread) : mainArg_(mainThread) {}

// Expires the weak pointers in queued calls, which then return before touching the form.
TBuildDependencyForm::~TBuildDependencyForm() { alive_.reset(); }

std::string TBuildDependencyForm::StatusText() const { return text_ ? text_->text : std::string(); }
int TBuildDependencyForm::Progress() const { return bar_ ? bar_->percent : 0; }

bool TBuildDependencyForm::Run(const std::string& caption,
                               const std::function<bool(const TDependencyProgress&)>& build) {
    platform::Dispatcher& mainThread = mainArg_ ? *mainArg_ : *platform::MainDispatcher();
    form_ = std::make_unique<ui::Form>();
    form_->name = "TBuildDependencyForm";
    form_->SetCaption(caption);
    form_->SetBounds(0, 0, 400, 80);
    ownedText_ = std::make_unique<Text>(form_.get());
    ownedBar_ = std::make_unique<Bar>(form_.get());
    text_ = ownedText_.get();
    bar_ = ownedBar_.get();
    // An inner margin of 4 pixels; the bar along the bottom.
    int w = form_->ClientWidth(), h = form_->ClientHeight();
    // For a client height of 80 the text is 54 high and ends at 58; the bar runs from 60 to 76,
    // which leaves a gap of 2.
    text_->SetBounds(4, 4, w - 8, h - 8 - 18);
    bar_->SetBounds(4, h - 4 - 16, w - 8, 16);
    text_->Set("Scanning packages ...");
    ui::CenterOnScreen(*form_);
    // The window closes only by the build's end.
    ui::SetCloseQuery(*form_, [this] { return finished_; });

    finished_ = false;
    bool result = false;
    std::thread worker;
    std::weak_ptr<bool> alive = alive_;
    auto shown = [this, alive, &mainThread](std::function<void()> change) {
        mainThread.Post([this, alive, change] {
            if (alive.expired() || !form_) return;
            change();
            if (OnShown) OnShown(*this);
        });
    };
    TDependencyProgress progress;
    progress.status = [shown, this](const std::string& t) { shown([this, t] { text_->Set(t); }); };
    progress.progress = [shown, this](int p) { shown([this, p] { bar_->Set(p); }); };
    // The build starts once the modal loop runs.
    mainThread.Post([&, alive] {
        if (alive.expired()) return;
        // The captures by reference rely on Run still being inside ShowModal, where its locals
        // live until the result is posted.
        worker = std::thread([&] {
            bool ok = false;
            try {
                ok = build(progress);
            } catch (const std::exception&) {
                ok = false;
            }
            mainThread.Post([&, ok] {
                result = ok;
                // Set before Close, because the close query refuses while it is false.
                finished_ = true;
                form_->Close();
            });
        });
    });
    ui::ShowModal(*form_);
    // The worker may still be returning from its last post, and destroying a joinable std::thread
    // would end the program.
    if (worker.joinable()) worker.join();
    // Changes still queued find no window.
    text_ = nullptr;
    bar_ = nullptr;
    ownedText_.reset();
    ownedBar_.reset();
    form_.reset();
    if (!result) ui::ShowErrorMessage("Could not create dependency files");
    return result;
}

}  // namespace ide::ants
