/*
 * Translates between a word of log option bits and a column of check boxes, with a separate box
 * for word wrap. Fill sets the boxes from the current options and Options reads them back into a
 * word. The modal run writes to the global object only after OK, so cancelling leaves it as it
 * was.
 */
#include "ide/debugger/windows/LogProperties.h"

#include "ide/debugger/windows/ValueDialogs.h"
#include "ide/debugger/DebugGlobal.h"
#include "ui/Dialog.h"

namespace ide::debugger {

TFormLogProperties::TFormLogProperties() {
    SetCaption("Log Properties");
    SetBounds(0, 0, 300, 330);
    // Hands ownership to parts_ and returns the plain pointer with its own type. Parents must be
    // made before their children, since destruction runs from the last part to the first.
    auto make = [this](auto owned, int x, int y, int w, int h) {
        auto* raw = owned.get();
        raw->SetBounds(x, y, w, h);
        parts_.push_back(std::move(owned));
        return raw;
    };
    auto* group = make(std::make_unique<ui::GroupBox>(this), 8, 6, 284, 236);
    group->SetCaption("Display in Log");
    const std::pair<const char*, uint16_t> items[] = {
        {"Breakpoint Logging", 0x0002}, {"Process Start", 0x0004}, {"Process Exit", 0x0008},
        {"Thread Start", 0x0010},       {"Thread Exit", 0x0020},   {"Class Load", 0x0040},
        {"Program Output", 0x0100},     {"Program Error", 0x0200}};
    int y = 22;
    for (const auto& [caption, bit] : items) {
        auto* box = make(std::make_unique<ui::CheckBox>(group), 12, y, 260, 22);
        box->SetCaption(caption);
        // The box and its bit are stored together, so filling and reading need no second table; a
        // new option takes just one more entry above.
        boxes.emplace_back(box, bit);
        y += 26;
    }
    wrap_ = make(std::make_unique<ui::CheckBox>(this), 20, 250, 260, 22);
    wrap_->SetCaption("Word Wrap");
    ButtonOk = make(std::make_unique<ui::Button>(this), 8, 290, 90, 28);
    ButtonOk->SetCaption("OK");
    ButtonOk->SetDefault(true);
    ButtonOk->modalResult = 1;
    ButtonCancel = make(std::make_unique<ui::Button>(this), 104, 290, 90, 28);
    ButtonCancel->SetCaption("Cancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->modalResult = 2;
    auto* help = make(std::make_unique<ui::Button>(this), 200, 290, 90, 28);
    help->SetCaption("&Help");
    JoinHelpButton(*this, *help, 25589);
    ButtonOk->OnClick = [this](ui::Button&) {
        accepted = true;
        Close();
    };
    ButtonCancel->OnClick = [this](ui::Button&) { Close(); };
    ui::CenterOnScreen(*this);
}

TFormLogProperties::~TFormLogProperties() {
    // Children before the group they sit in.
    while (!parts_.empty()) parts_.pop_back();
}

void TFormLogProperties::Fill(uint16_t options, bool wordWrap) {
    for (auto& [box, bit] : boxes) box->SetChecked((options & bit) != 0);
    wrap_->SetChecked(wordWrap);
}

// Starts from zero, so bits that have no box come out clear. With only "Breakpoint Logging" and
// "Process Start" ticked the result is 0x0002 | 0x0004 = 0x0006.
uint16_t TFormLogProperties::Options() const {
    uint16_t word = 0;
    for (const auto& [box, bit] : boxes)
        if (box->Checked()) word |= bit;
    return word;
}

bool ShowLogProperties(TDebugGlobal& global) {
    TFormLogProperties dialog;
    dialog.Fill(global.LogOptions(), global.LogWordWrap());
    ui::ShowModal(dialog);
    if (!dialog.accepted) return false;
    ApplyLogProperties(global, dialog);
    return true;
}

void ApplyLogProperties(TDebugGlobal& global, const TFormLogProperties& dialog) {
    global.SetLogWordWrap(dialog.WordWrap());
    global.SetLogOptions(dialog.Options());
}

}  // namespace ide::debugger
