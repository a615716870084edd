/*
 * Implements the browse prompt, a form that corrects its size during a drag, and the check list of
 * files built on that form. In both dialogs the buttons only record result_ and close the form;
 * Execute presets result_ to cancel, shows the form modally and then reads it. Closing the form in
 * some other way therefore counts as cancel, and the caller's data changes only after OK.
 */
#include "ide/app/BrowseGoto.h"

#include <algorithm>

#include "ide/util/History.h"
#include "ide/util/StringList.h"
#include "ui/Dialog.h"
#include "ui/Menus.h"

namespace ide::app {

namespace {
// Copies the entries in the list's own order; Execute takes the first one as the newest.
std::vector<std::string> History(THistoryIndex index) {
    std::vector<std::string> items;
    StringList& list = GetHistoryList(index);
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}
}  // namespace

TBrowserGoto::TBrowserGoto() : Label1(this), Label2(this), Edit1(this), OK(this), Cancel(this), Help(this) {
    SetCaption("Browse Goto");
    Label1.SetCaption("Class, Interface or Package to browse:");
    ui::Font bold = Label1.GetFont();
    bold.bold = true;
    Label1.SetFont(bold);
    Label1.SetFocusControl(&Edit1);
    Label1.SetBounds(10, 10, 380, 20);
    Label2.SetCaption("(A fully qualified class name is required, ex. java.awt.Button)");
    Label2.SetBounds(10, 34, 380, 20);
    Edit1.name = "Edit1";
    Edit1.SetBounds(10, 58, 380, 24);
    OK.SetCaption("OK");
    OK.SetDefault(true);
    // Disabled until there is a name; Edit1.OnChange and Execute keep the button in step with the
    // text.
    OK.SetEnabled(false);
    OK.SetBounds(130, 94, 80, 26);
    Cancel.SetCaption("Cancel");
    Cancel.SetCancel(true);
    Cancel.SetBounds(220, 94, 80, 26);
    Help.SetCaption("&Help");
    Help.SetBounds(310, 94, 80, 26);
    Edit1.OnChange = [this](ui::ComboBox& c) { OK.SetEnabled(!c.Text().empty()); };
    OK.OnClick = [this](ui::Button&) {
        if (Edit1.Text().empty()) return;
        // The name enters the history only here, so a cancelled dialog leaves no trace in it.
        AddHistoryItem(hiBrowseSymbol, Edit1.Text());
        result_ = controls::mrOK;
        Close();
    };
    Cancel.OnClick = [this](ui::Button&) {
        result_ = controls::mrCancel;
        Close();
    };
    SetBounds(0, 0, 400, 130);
}

TBrowserGoto::~TBrowserGoto() = default;

bool TBrowserGoto::Execute(std::string& text) {
    // The history fills the list; the text given (the symbol at the cursor)
    // starts the edit, else the history's newest entry.
    std::vector<std::string> items = History(hiBrowseSymbol);
    Edit1.SetItems(items);
    // The caller's text wins over the history; with neither, the edit starts empty and OK stays
    // disabled.
    Edit1.SetText(!text.empty() ? text : items.empty() ? std::string() : items.front());
    OK.SetEnabled(!Edit1.Text().empty());
    // Reset on every call, or an OK from an earlier use would still stand when the form is closed
    // without a button.
    result_ = controls::mrCancel;
    ui::CenterOnScreen(*this);
    ui::ShowModal(*this);
    if (result_ != controls::mrOK) return false;
    text = Edit1.Text();
    return true;
}

// ---- the sizing form ------------------------------------------------------------------

TEnhancedForm::TEnhancedForm() = default;

// The side opposite the dragged one stays where it is. With a minimum width of 400, dragging Left
// to a rectangle from 100 to 450 (350 wide) moves left to 450 - 400 = 50, while dragging Right
// moves right to 500. A corner matches one horizontal and one vertical test, so both of its sides
// are adjusted. Without a handler the proposal is returned unchanged.
ui::Rect TEnhancedForm::Sizing(Edge edge, ui::Rect r) {
    if (!onSizing) return r;
    int w = r.Width(), h = r.Height();
    onSizing(*this, w, h);
    if (edge == Left || edge == TopLeft || edge == BottomLeft) r.left = r.right - w;
    if (edge == Right || edge == TopRight || edge == BottomRight) r.right = r.left + w;
    if (edge == Top || edge == TopLeft || edge == TopRight) r.top = r.bottom - h;
    if (edge == Bottom || edge == BottomLeft || edge == BottomRight) r.bottom = r.top + h;
    return r;
}

// ---- the save-files form --------------------------------------------------------------------

TSaveFilesForm::TSaveFilesForm(const std::string& caption)
    : CheckListBox1(this), SelectAll(this), SelectNone(this), OK(this), Cancel(this) {
    SetCaption(caption);
    ui::SetStayOnTop(*this, true);
    CheckListBox1.SetCheckable(true);
    CheckListBox1.name = "CheckListBox1";
    SelectAll.SetCaption("Select &All");
    SelectNone.SetCaption("Select &None");
    OK.SetCaption("OK");
    OK.SetDefault(true);
    Cancel.SetCaption("Cancel");
    Cancel.SetCancel(true);
    SelectAll.OnClick = [this](ui::Button&) {
        for (int i = 0; i < CheckListBox1.Count(); ++i) CheckListBox1.SetItemChecked(i, true);
    };
    SelectNone.OnClick = [this](ui::Button&) {
        for (int i = 0; i < CheckListBox1.Count(); ++i) CheckListBox1.SetItemChecked(i, false);
    };
    OK.OnClick = [this](ui::Button&) {
        result_ = 1;
        Close();
    };
    Cancel.OnClick = [this](ui::Button&) {
        result_ = 2;
        Close();
    };
    // At least 400 by 300: the window system keeps a drag from going below.
    onSizing = [](TEnhancedForm&, int& w, int& h) {
        w = std::max(w, 400);
        h = std::max(h, 300);
    };
    // The same limits as in onSizing above; change both together.
    ui::SetMinimumSize(*this, 400, 300);
    // The list takes the space above the button row, and OK and Cancel follow the right edge. At a
    // client width of 400, OK starts at 226 and Select None ends at 194, so the two groups do not
    // overlap.
    ui::SetResizeHandler(*this, [this] {
        int w = ClientWidth(), h = ClientHeight();
        CheckListBox1.SetBounds(8, 8, w - 16, h - 52);
        SelectAll.SetBounds(8, h - 36, 90, 28);
        SelectNone.SetBounds(104, h - 36, 90, 28);
        Cancel.SetBounds(w - 88, h - 36, 80, 28);
        OK.SetBounds(w - 174, h - 36, 80, 28);
    });
    SetBounds(0, 0, 420, 300);
}

TSaveFilesForm::~TSaveFilesForm() = default;

int TSaveFilesForm::Execute(const std::vector<std::string>& names, std::vector<bool>& ticked) {
    // The form can be shown again, so entries from an earlier call are removed first.
    CheckListBox1.Clear();
    for (size_t i = 0; i < names.size(); ++i) {
        CheckListBox1.AddItem(names[i]);
        // Names without a tick of their own start ticked: three names with ticked = {false} give
        // off, on, on.
        CheckListBox1.SetItemChecked(static_cast<int>(i), i < ticked.size() ? static_cast<bool>(ticked[i]) : true);
    }
    result_ = 2;
    ui::CenterOnScreen(*this);
    ui::ShowModal(*this);
    if (result_ == 1) {
        // Sized to the names, whatever length came in; after Cancel the vector is left untouched.
        ticked.assign(names.size(), false);
        for (size_t i = 0; i < names.size(); ++i) ticked[i] = CheckListBox1.ItemChecked(static_cast<int>(i));
    }
    return result_;
}

}  // namespace ide::app
