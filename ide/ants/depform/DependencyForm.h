// The dependency builder's progress window: a dialog of 400 by 80 pixels,
// centred on the screen, with the builder's status text centred above a
// progress bar. The build runs on a thread of its own once the window's modal
// loop runs; its texts and progress reach the window as queued calls, and its
// end closes the window with its result.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ide/ants/DependencyBuilder.h"
#include "ui/Form.h"

namespace platform {
class Dispatcher;
}

namespace ide::ants {

class TBuildDependencyForm final : public IDependencyWindow {
public:
    // Null: the program's main dispatcher at the time of each build.
    explicit TBuildDependencyForm(platform::Dispatcher* mainThread = nullptr);
    ~TBuildDependencyForm() override;

    bool Run(const std::string& caption, const std::function<bool(const TDependencyProgress&)>& build) override;

    // What the window shows now (main thread).
    std::string StatusText() const;
    int Progress() const;
    // The window while it runs (null otherwise), for its screenshot.
    ui::Form* Window() { return form_.get(); }
    // Runs on the main thread each time the window's texts or progress changed.
    std::function<void(TBuildDependencyForm&)> OnShown;

private:
    class Text;
    class Bar;
    platform::Dispatcher* mainArg_;
    std::unique_ptr<ui::Form> form_;
    Text* text_ = nullptr;
    Bar* bar_ = nullptr;
    std::unique_ptr<Text> ownedText_;
    std::unique_ptr<Bar> ownedBar_;
    bool finished_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ide::ants
