// "Context Tree Properties": what a context tree shows (threads, their
// frames and the captions' parts, data, or watches only) and which members
// its filter words let through (a grid of modifiers per access).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/Choices.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

class TFormContextTreeOptions : public ui::Form {
public:
    TFormContextTreeOptions();
    ~TFormContextTreeOptions() override;
    void Fill(uint16_t options, const uint16_t filters[3]);
    // The words the controls say.
    uint16_t Options() const;
    void Filters(uint16_t filters[3]) const;
    // Enables the controls that apply to the current choices.
    void UpdateEnabled();
    bool accepted = false;

    ui::RadioButton *RadioContext, *RadioWatches;
    ui::CheckBox *CheckThreads, *CheckMethods, *CheckData, *CheckLine, *CheckClass, *CheckSource;
    ui::RadioButton *RadioAllThreads, *RadioCurrentThread;
    // Rows "Public", "Protected", "Private"; columns "Static", "Final",
    // "Transient", "Synchronized", "Volatile".
    ui::CheckBox* grid[3][5];
    ui::Label *rowLabels[3], *columnLabels[5];
    ui::Button *ButtonOk, *ButtonCancel;

private:
    std::vector<std::unique_ptr<ui::Control>> parts_;
};

}  // namespace ide::debugger
