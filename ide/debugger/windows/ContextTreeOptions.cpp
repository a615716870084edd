/*
 * Builds the dialog's controls in code and converts between them and a context tree's option word
 * and three filter words. A caller hands the current words to Fill and, once accepted is true,
 * reads the new ones through Options and Filters. Clicks on the named check boxes and on the
 * context and watches buttons run UpdateEnabled, which disables what does not apply but leaves its
 * check mark alone. The controls are owned by parts_; the other pointers only refer to them.
 */
#include "ide/debugger/windows/ContextTreeOptions.h"

#include "ide/debugger/windows/ValueDialogs.h"
#include "ide/debugger/windows/ContextTree.h"
#include "ui/Dialog.h"

namespace ide::debugger {

namespace {
// The modifier bits of the grid's columns, and the access bits each row's word keeps.
constexpr uint16_t kColumnBits[5] = {0x008, 0x010, 0x080, 0x020, 0x040};
// Filter word r belongs to grid row r. These bits have no box of their own, so Filters puts them
// in whatever is ticked.
constexpr uint16_t kRowBase[3] = {0x101, 0x104, 0x102};
constexpr const char* kRows[3] = {"Public", "Protected", "Private"};
// Must stay in the order of kColumnBits, which is not numeric: Transient (0x080) stands before
// Synchronized (0x020).
constexpr const char* kColumns[5] = {"Static", "Final", "Transient", "Synchronized", "Volatile"};

// Hands the new control to parts and returns a plain pointer, which stays valid as the vector
// grows because the control itself is on the heap. A parent has to be made before its children,
// since the destructor relies on that order.
template <class T>
T* Make(std::vector<std::unique_ptr<ui::Control>>& parts, ui::Control* parent, int x, int y, int w, int h) {
    auto owned = std::make_unique<T>(parent);
    T* raw = owned.get();
    raw->SetBounds(x, y, w, h);
    parts.push_back(std::move(owned));
    return raw;
}
}  // namespace

TFormContextTreeOptions::TFormContextTreeOptions() {
    SetCaption("Context Tree Properties");
    SetBounds(0, 0, 560, 470);
    auto* type = Make<ui::GroupBox>(parts_, this, 8, 6, 544, 76);
    type->SetCaption("Type of Context Tree");
    RadioContext = Make<ui::RadioButton>(parts_, type, 12, 20, 300, 22);
    RadioContext->SetCaption("Display Context Information");
    RadioWatches = Make<ui::RadioButton>(parts_, type, 12, 44, 300, 22);
    RadioWatches->SetCaption("Display Data Watches Only");
    auto* choices = Make<ui::GroupBox>(parts_, this, 8, 88, 544, 330);
    choices->SetCaption("Context Information Choices");
    auto check = [&](const char* caption, int x, int y) {
        auto* box = Make<ui::CheckBox>(parts_, choices, x, y, 230, 22);
        box->SetCaption(caption);
        box->OnClick = [this](ui::Control&) { UpdateEnabled(); };
        return box;
    };
    CheckThreads = check("Display Threads", 12, 20);
    RadioAllThreads = Make<ui::RadioButton>(parts_, choices, 36, 44, 140, 22);
    RadioAllThreads->SetCaption("All Threads");
    RadioCurrentThread = Make<ui::RadioButton>(parts_, choices, 180, 44, 160, 22);
    RadioCurrentThread->SetCaption("Current Thread");
    CheckMethods = check("Display Methods on the Stack", 12, 72);
    CheckLine = check("Show Line Number", 36, 96);
    CheckClass = check("Show Class Name", 36, 120);
    CheckSource = check("Show Source Filename", 36, 144);
    CheckData = check("Display Data", 12, 172);
    // The modifier grid: a click on a row's or a column's label toggles its boxes.
    for (int c = 0; c < 5; ++c) {
        columnLabels[c] = Make<ui::Label>(parts_, choices, 100 + c * 88, 200, 86, 18);
        columnLabels[c]->SetCaption(kColumns[c]);
        // Takes c by value because the handler runs long after the loop. Each box is inverted by
        // itself, so a column of ticked, clear, ticked becomes clear, ticked, clear. One box's
        // state answers for the column, as UpdateEnabled switches the whole grid together.
        columnLabels[c]->OnMouseDown = [this, c](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
            if (!grid[0][c]->Enabled()) return;
            for (auto& row : grid) row[c]->SetChecked(!row[c]->Checked());
        };
    }
    for (int r = 0; r < 3; ++r) {
        rowLabels[r] = Make<ui::Label>(parts_, choices, 12, 226 + r * 28, 90, 18);
        rowLabels[r]->SetCaption(kRows[r]);
        rowLabels[r]->OnMouseDown = [this, r](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
            if (!grid[r][0]->Enabled()) return;
            for (ui::CheckBox* box : grid[r]) box->SetChecked(!box->Checked());
        };
        for (int c = 0; c < 5; ++c) grid[r][c] = Make<ui::CheckBox>(parts_, choices, 120 + c * 88, 224 + r * 28, 24, 22);
    }
    RadioContext->OnClick = [this](ui::Control&) { UpdateEnabled(); };
    RadioWatches->OnClick = [this](ui::Control&) { UpdateEnabled(); };
    ButtonOk = Make<ui::Button>(parts_, this, 130, 428, 96, 28);
    ButtonOk->SetCaption("OK");
    ButtonOk->SetDefault(true);
    ButtonCancel = Make<ui::Button>(parts_, this, 232, 428, 96, 28);
    ButtonCancel->SetCaption("Cancel");
    ButtonCancel->SetCancel(true);
    ui::Button* help = Make<ui::Button>(parts_, this, 334, 428, 96, 28);
    help->SetCaption("&Help");
    JoinHelpButton(*this, *help, 25083);
    // Only this handler sets accepted, so closing by Cancel leaves it as it was.
    ButtonOk->OnClick = [this](ui::Button&) {
        accepted = true;
        Close();
    };
    ButtonCancel->OnClick = [this](ui::Button&) { Close(); };
    ui::CenterOnScreen(*this);
}

// A vector does not promise in which order it destroys its elements, so they are popped from the
// back, the reverse of their creation.
TFormContextTreeOptions::~TFormContextTreeOptions() {
    // Children before the groups they sit in.
    while (!parts_.empty()) parts_.pop_back();
}

// With a filter word of 0x01F7 a row shows every box ticked but Static, whose bit 0x008 is clear.
void TFormContextTreeOptions::Fill(uint16_t options, const uint16_t filters[3]) {
    const bool watches = (options & kCtWatches) != 0;
    RadioWatches->SetChecked(watches);
    RadioContext->SetChecked(!watches);
    CheckThreads->SetChecked(options & kCtShowThreads);
    CheckMethods->SetChecked(options & kCtShowFrames);
    CheckData->SetChecked(options & kCtShowData);
    CheckLine->SetChecked(options & kCtLineNumber);
    CheckClass->SetChecked(options & kCtClassName);
    CheckSource->SetChecked(options & kCtSourceFile);
    RadioAllThreads->SetChecked(options & kCtAllThreads);
    RadioCurrentThread->SetChecked(!(options & kCtAllThreads));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) grid[r][c]->SetChecked(filters[r] & kColumnBits[c]);
    // Has to follow the check marks above, because it derives the enabled states from them.
    UpdateEnabled();
    // A watch tree stays one: its kind is not offered for change.
    if (watches) {
        for (ui::Control* c : std::initializer_list<ui::Control*>{CheckThreads, CheckMethods, RadioAllThreads,
                                                                  RadioCurrentThread, CheckLine, CheckClass, CheckSource})
            c->SetEnabled(false);
    }
}

// Works from check marks alone, so it can run at any time after construction. The line, class and
// source boxes need both the context choice and the methods box; the grid follows the data box's
// mark only, even while that box is disabled.
void TFormContextTreeOptions::UpdateEnabled() {
    const bool context = RadioContext->Checked();
    CheckThreads->SetEnabled(context);
    CheckMethods->SetEnabled(context);
    CheckData->SetEnabled(context);
    RadioAllThreads->SetEnabled(context && CheckThreads->Checked());
    RadioCurrentThread->SetEnabled(context && CheckThreads->Checked());
    const bool captions = context && CheckMethods->Checked();
    CheckLine->SetEnabled(captions);
    CheckClass->SetEnabled(captions);
    CheckSource->SetEnabled(captions);
    for (auto& row : grid)
        for (ui::CheckBox* box : row) box->SetEnabled(CheckData->Checked());
}

// Reads check marks, not enabled states, so a disabled choice keeps its bit. Threads, all threads,
// methods and the three caption parts give 0x05C3. The word starts from zero and carries only bits
// that have a control here.
uint16_t TFormContextTreeOptions::Options() const {
    uint16_t word = 0;
    if (CheckThreads->Checked()) word |= kCtShowThreads;
    if (RadioAllThreads->Checked()) word |= kCtAllThreads;
    if (CheckMethods->Checked()) word |= kCtShowFrames;
    if (CheckLine->Checked()) word |= kCtLineNumber;
    if (CheckClass->Checked()) word |= kCtClassName;
    if (CheckSource->Checked()) word |= kCtSourceFile;
    if (CheckData->Checked()) word |= kCtShowData;
    if (RadioWatches->Checked()) word |= kCtWatches;
    return word;
}

// Builds each word anew: the Private row with Static and Final ticked gives 0x102 | 0x008 | 0x010
// = 0x11A.
void TFormContextTreeOptions::Filters(uint16_t filters[3]) const {
    for (int r = 0; r < 3; ++r) {
        filters[r] = kRowBase[r];
        for (int c = 0; c < 5; ++c)
            if (grid[r][c]->Checked()) filters[r] |= kColumnBits[c];
    }
}

}  // namespace ide::debugger
