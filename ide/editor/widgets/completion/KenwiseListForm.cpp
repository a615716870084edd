/*
 * Shows a list of names in an upper box and, for the selected one, the members the engine builds
 * in a lower box. ShowKenwiseData stores the file, position and text and refills the upper box;
 * UpperLBClick reads that stored state to fill the lower one, so it has nothing to show before the
 * first ShowKenwiseData. Selection and close events are posted to the main dispatcher, guarded by
 * a shared flag that the destructor clears. Layout places everything from upperHeight_, which
 * dragging the splitter changes.
 */
#include "ide/editor/widgets/completion/KenwiseListForm.h"

#include <algorithm>

#include "ide/editor/completion/engine/Kenwiseful.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"

namespace ide::editor {

namespace cp = completion;

namespace {

constexpr int kSplitter = 5;

// The match is exact, so "int" counts as primitive but "int[]" does not and stays in the list.
bool IsPrimitive(const std::string& type) {
    static const char* const kNames[] = {"boolean", "byte", "char", "short", "int", "long", "float", "double"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return type == n; });
}

int IndexOf(const ui::ListBox& list, const std::string& text) {
    std::vector<std::string> items = list.Items();
    auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

// The bar between the lists: dragging it moves the border live.
class TKenwiseListForm::TSplitter : public ui::Control {
public:
    TSplitter(TKenwiseListForm& form) : ui::Control(&form), form_(form) {
        name = "Splitter1";
        color = ui::SystemColor(ui::SysColor::Control);
    }
    void MouseDown(ui::MouseButton b, ui::ShiftState, int, int y) override {
        if (b == ui::MouseButton::Left) dragFrom_ = y;
    }
    void MouseMove(ui::ShiftState, int, int y) override {
        if (dragFrom_ < 0) return;
        // The grab point dragFrom_ stays fixed during the drag, which relies on y being measured
        // from the bar that Layout moves along. Grabbed at 2 and moved to 12, a height of 178
        // becomes 188. The inner max keeps the upper limit from falling below 0, as std::clamp
        // requires.
        form_.upperHeight_ = std::clamp(form_.upperHeight_ + y - dragFrom_, 0, std::max(0, form_.ClientHeight() - kSplitter));
        form_.Layout();
    }
    void MouseUp(ui::MouseButton, ui::ShiftState, int, int) override { dragFrom_ = -1; }

private:
    TKenwiseListForm& form_;
    int dragFrom_ = -1;
};

TKenwiseListForm::TKenwiseListForm() : Panel1(this), Panel2(this), UpperLB(&Panel1), LowerLB(&Panel2) {
    name = "KenwiseListForm";
    SetCaption("Code InKenwiseLists");
    Splitter1 = std::make_unique<TSplitter>(*this);
    Panel1.name = "Panel1";
    Panel2.name = "Panel2";
    UpperLB.name = "UpperLB";
    LowerLB.name = "LowerLB";
    // The list tells of a new row before it selects it: the members follow
    // once the click or key is done.
    UpperLB.OnSelect = [this](ui::ListBox&) {
        // The posted call holds its own share of the flag, so it can still read it after the form
        // is gone, and tests it before touching the form.
        if (platform::Dispatcher* d = platform::MainDispatcher())
            d->Post([this, alive = alive_] {
                if (*alive) UpperLBClick(true);
            });
        else
            UpperLBClick(true);
    };
    // The form stays while the option is on: a close from the title bar
    // shows it again.
    OnClose = [this](ui::Form&) {
        if (platform::Dispatcher* d = platform::MainDispatcher()) d->Post([this, alive = alive_] {
            if (*alive) ui::Form::Show();
        });
    };
    SetBounds(611, 113, 185, 402);
    Layout();
}

TKenwiseListForm::~TKenwiseListForm() { *alive_ = false; }

void TKenwiseListForm::Resized() { Layout(); }

void TKenwiseListForm::Layout() {
    int w = ClientWidth(), h = ClientHeight();
    // Only the local height is cut, so the chosen border returns when the form grows again: with
    // upperHeight_ 178, a client height of 100 gives 95, and 400 gives 178 with the lower list
    // from 183, 217 high.
    int upper = std::min(upperHeight_, std::max(0, h - kSplitter));
    Panel1.SetBounds(0, 0, w, upper);
    UpperLB.SetBounds(0, 0, w, upper);
    if (Splitter1) Splitter1->SetBounds(0, upper, w, kSplitter);
    Panel2.SetBounds(0, upper + kSplitter, w, std::max(0, h - upper - kSplitter));
    LowerLB.SetBounds(0, 0, w, std::max(0, h - upper - kSplitter));
}

void TKenwiseListForm::ShowKenwiseData(const std::string& file, int line, const cp::TMemberList* list,
                                       const std::string& text, int column) {
    line_ = line;
    column_ = column;
    file_ = file;
    text_ = text;
    // The selected texts are taken before Clear, since row numbers may differ after the refill.
    std::string upper = UpperLB.ItemIndex() >= 0 ? UpperLB.Item(UpperLB.ItemIndex()) : std::string();
    std::string lower = LowerLB.ItemIndex() >= 0 ? LowerLB.Item(LowerLB.ItemIndex()) : std::string();
    // Filling the upper list must not run its click.
    auto onSelect = std::move(UpperLB.OnSelect);
    UpperLB.OnSelect = nullptr;
    UpperLB.Clear();
    LowerLB.Clear();
    if (list) {
        std::vector<std::string> items{"this"};
        for (const auto& [name, rec] : *list)
            if (name != "this" && !(rec && IsPrimitive(rec->TypeText))) items.push_back(name);
        UpperLB.SetItems(items);
    }
    int at = upper.empty() ? -1 : IndexOf(UpperLB, upper);
    if (at >= 0) UpperLB.SetItemIndex(at);
    else lower.clear();
    UpperLB.OnSelect = std::move(onSelect);
    // Called directly because the handler was unset during the refill, and without the busy
    // cursor.
    UpperLBClick();
    if (int l = lower.empty() ? -1 : IndexOf(LowerLB, lower); l >= 0) LowerLB.SetItemIndex(l);
}

void TKenwiseListForm::UpperLBClick(bool byUser) {
    std::unique_ptr<ui::BusyCursor> busy;
    if (byUser) busy = std::make_unique<ui::BusyCursor>();
    LowerLB.Clear();
    if (UpperLB.ItemIndex() < 0) return;
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    // The stored line and column only fit the stored file, so the lower list stays empty while the
    // engine is on another one.
    if (engine.CurrentPath().empty() || engine.CurrentPath() != file_) return;
    std::string qualifier = UpperLB.Item(UpperLB.ItemIndex());
    std::unique_ptr<cp::TMemberList> members;
    try {
        members = engine.BuildMemberList(line_, column_, nullptr, false, qualifier, text_);
    } catch (const std::exception&) {
    }
    if (!members) return;
    std::vector<std::string> items;
    for (const auto& [name, rec] : *members) items.push_back(name);
    LowerLB.SetItems(items);
}

}  // namespace ide::editor
