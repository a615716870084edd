/*
 * Connects the editor controls to the Java completion engine: key commands and engine notices come
 * in through hooks, and a member list, a parameter hint, a class browser, a help topic or a jump
 * to a declaration results. Invoke posts a request and InvokeNow runs it; kinds 3 and 4 only mark
 * a list as pending, which the engine can ask for later through OnRePop. The list and the hint
 * share control_, the one control they serve, and its popupHooks, which are needed while either is
 * open. Work that was posted or waited checks again that its control still exists.
 */
#include "ide/editor/widgets/completion/CompletionCommands.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/packtree/ClassTree.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/util/PathForm.h"
#include "ide/util/Worker.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"

namespace ide::editor {

namespace cp = completion;

namespace {

// After the running key command: its own edits and their notices come first,
// and no editor lock is held while the request parses and resolves.
void Later(std::function<void()> f) {
    // Without a main dispatcher f runs before Later returns, so a caller can't count on the delay.
    if (platform::Dispatcher* d = platform::MainDispatcher()) d->Post(std::move(f));
    else f();
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

ui::Point CaretScreenPoint(TEditControl& control, int line, int column, bool top) {
    int x = (column - control.LeftColumn()) * control.CellWidth() + control.TextOrigin();
    int y = (line - control.TopLine() + (top ? 0 : 1)) * control.CellHeight();
    return control.ClientToScreen({x, y});
}

TCompletionCommands& TCompletionCommands::Instance() {
    static TCompletionCommands commands;
    return commands;
}

void TCompletionCommands::Install() {
    if (installed_) return;
    installed_ = true;
    EditActionHooks().completion = [this](TEditControl& control, int kind, int trigger) { Invoke(control, kind, trigger); };
    // The engine follows the Java file of the editor the user works in.
    EditActionHooks().entered = [](TEditControl& control) {
        ants::TAnt_JavaFile* file = FileOfControl(control);
        if (file && !file->IsClassFile()) cp::GetKenwiseful().SetCurrentFile(file);
    };
    // A list that waited for the parse is asked for as the key would ask:
    // posted, since the re-pop runs inside a call the worker waits on, and the
    // command waits for the worker.
    cp::GetKenwiseful().OnRePop = [this](int kind) {
        // Checked here and again in the posted call, because the editor may close between the two.
        TEditControl* c = control_;
        if (!ControlAlive(c)) return;
        Later([this, c, kind] {
            if (!ControlAlive(c)) return;
            try {
                InvokeNow(*c, kind, 0);
            } catch (const std::exception&) {
            }
        });
    };
    cp::GetKenwiseful().OnRefreshList = [this] { RefreshKenwiseList(); };
    cp::GetKenwiseful().OnHidePopups = [this] {
        CloseMemberPopup();
        HideParamWindow();
    };
    cp::GetKenwiseful().ParamWindowShown = [this] { return ParamWindow() != nullptr; };
    EditActionHooks().caretMoved = [](TEditControl&) { cp::GetKenwiseful().EditorLineChanged(); };
    // A project's class path, output path or stored paths decide what the
    // names stand for: the engine starts again from empty caches.
    settingsBefore_ = ants::TAnt_Project::OnSettingsEvent;
    // The earlier handler was saved before this assignment, since the new one calls it first;
    // Uninstall puts it back. Notices can arrive off the main thread, and then the refresh is
    // posted to it.
    ants::TAnt_Project::OnSettingsEvent = [this](ants::TAnt_Project* project, int code) {
        if (settingsBefore_) settingsBefore_(project, code);
        if (code != 1 && code != 2 && code != 3) return;
        platform::Dispatcher* d = platform::MainDispatcher();
        if (d && !d->IsMainThread()) d->Post([] { cp::GetKenwiseful().RefreshEngine(); });
        else cp::GetKenwiseful().RefreshEngine();
    };
}

void TCompletionCommands::ApplyOptions(const TCompletionOptions& o, bool preResearch) {
    options = o;
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    // Only a changed preResearch empties the engine; the other options are read when a command
    // runs.
    if (engine.PreResearch == preResearch) return;
    engine.PreResearch = preResearch;
    engine.RefreshEngine();
}

// The form is created once and reused, and stays owned here: the caller gets a plain pointer that
// ends with Uninstall, or null when the option is off.
TKenwiseListForm* TCompletionCommands::ShowListForm(const ui::Rect& bounds) {
    if (!options.KenwiseList) return nullptr;
    if (!listForm_) listForm_ = std::make_unique<TKenwiseListForm>();
    listForm_->SetBounds(bounds.left, bounds.top, bounds.Width(), bounds.Height());
    listForm_->Show();
    RefreshKenwiseList();
    return listForm_.get();
}

void TCompletionCommands::RefreshKenwiseList() {
    if (!listForm_ || !options.KenwiseList) return;
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    // An editor that shows the current file: the one the popups serve, else
    // the first view of the file's buffer.
    TEditControl* c = ControlAlive(control_) ? control_ : nullptr;
    if (ants::TAnt_JavaFile* file = engine.CurrentFile(); !c && file && file->Buffer())
        for (IEditView* v : file->Buffer()->Views())
            if (auto* view = dynamic_cast<TEditView*>(v); view && view->Control()) {
                c = view->Control();
                break;
            }
    if (!c) return;
    try {
        int line = c->CaretY(), column = c->CaretX();
        std::string text = c->LineText();
        // The list is freed when this block ends, so the form can use the pointer only during the
        // ShowKenwiseData call.
        std::unique_ptr<cp::TMemberList> list = engine.BuildMemberList(line, column, nullptr, true, "", text);
        listForm_->ShowKenwiseData(engine.CurrentPath(), line, list.get(), text, column);
    } catch (const std::exception&) {
        // The form keeps what it showed.
    }
}

void TCompletionCommands::Uninstall() {
    if (!installed_) return;
    installed_ = false;
    cp::GetKenwiseful().OnRefreshList = nullptr;
    cp::GetKenwiseful().OnHidePopups = nullptr;
    cp::GetKenwiseful().ParamWindowShown = nullptr;
    EditActionHooks().caretMoved = nullptr;
    ants::TAnt_Project::OnSettingsEvent = std::move(settingsBefore_);
    settingsBefore_ = nullptr;
    // The forms go before SetControl(nullptr), whose calls to CloseMemberPopup and HideParamWindow
    // test their pointers and find nothing left. The engine is released last, as the steps above
    // still reach it through GetKenwiseful.
    listForm_.reset();
    CloseMemberPopup();
    HideParamWindow();
    params_.reset();
    EditActionHooks().completion = nullptr;
    EditActionHooks().entered = nullptr;
    SetControl(nullptr);
    cp::ReleaseKenwiseful();
}

// Null when the buffer has no file name, when no hill exists, or when the ant found for the path
// isn't a Java file; callers take that as "no completion here".
ants::TAnt_JavaFile* TCompletionCommands::FileOfControl(TEditControl& control) {
    TEditBuffer* buffer = control.Buffer();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!buffer || !hill || buffer->FileName().empty()) return nullptr;
    return dynamic_cast<ants::TAnt_JavaFile*>(
        hill->Factory().FindAnt("moxet:java//" + ToInternalPath(buffer->FileName())));
}

// Only compares the pointer and doesn't follow it, so it can be asked about a control that has
// been destroyed. A control showing some file other than the engine's current one counts as not
// alive.
bool TCompletionCommands::ControlAlive(TEditControl* control) const {
    // The control is one of the views of the current file's buffer.
    ants::TAnt_JavaFile* file = cp::GetKenwiseful().CurrentFile();
    if (!control || !file || !file->Buffer()) return false;
    for (IEditView* v : file->Buffer()->Views())
        if (auto* view = dynamic_cast<TEditView*>(v); view && view->Control() == control) return true;
    return false;
}

// Takes a usage of the file before posting, so that the file is still there when the request runs,
// and gives it back through Drop on every way out of the posted call.
void TCompletionCommands::Invoke(TEditControl& control, int kind, int trigger) {
    ants::TAnt_JavaFile* file = FileOfControl(control);
    if (!file) return;
    try {
        file->IncUsage();  // kept until the request ran
    } catch (const std::exception&) {
        return;
    }
    TEditControl* c = &control;
    Later([this, c, file, kind, trigger] {
        struct Drop {
            ants::TAnt* n;
            ~Drop() {
                // An exception leaving a destructor would end the program, so a failing DecUsage
                // is swallowed here.
                try {
                    n->DecUsage();
                } catch (...) {
                }
            }
        } drop{file};
        // The control may have gone meanwhile: it must still be a view of the file.
        bool alive = false;
        // Searches this file's own views instead of calling ControlAlive, which looks at the
        // engine's current file; that becomes this file only in InvokeNow.
        if (file->Buffer())
            for (IEditView* v : file->Buffer()->Views())
                if (auto* view = dynamic_cast<TEditView*>(v); view && view->Control() == c) alive = true;
        if (!alive) return;
        try {
            InvokeNow(*c, kind, trigger);
        } catch (const std::exception&) {
            // A command that fails shows nothing.
        }
    });
}

void TCompletionCommands::InvokeNow(TEditControl& control, int kind, int trigger) {
    ants::TAnt_JavaFile* file = FileOfControl(control);
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    if (!file || file->IsClassFile()) return;
    // Has to come before the ControlAlive test below, which looks for the control among the
    // current file's views.
    engine.SetCurrentFile(file);
    SetControl(&control);
    // The commands that read the file's data make it current first: queued
    // parses of the file give way to the parse the command makes, the worker
    // ends what it runs, and the editors show the colours of the caches.
    std::optional<ui::BusyCursor> busy;
    // These kinds read the parsed file at once. Kinds 3 and 4 follow typing and only set flags, so
    // they skip the wait. The busy cursor lasts until the function returns, as busy is declared
    // outside this block.
    if (kind == 0 || kind == 1 || kind == 2 || kind == 5 || kind == 6) {
        busy.emplace();
        engine.Recheck(false, true);
        WorkerWaitIdle(false, false, false);
        engine.RefreshEditorViews(true);
        if (!ControlAlive(&control)) return;  // the wait served calls that may have closed it
    }
    switch (kind) {
        case 0: GoToDeclaration(control); break;
        case 1: ShowMemberListOrBrowser(control, false); break;
        case 6: ShowMemberListOrBrowser(control, true); break;
        case 2: ShowParamList(control); break;
        case 5: ContextHelp(control); break;
        // A parameter hint replaces the member list: an open list is closed and one still pending
        // is withdrawn.
        case 3:
            if (options.ParamListEnabled) {
                engine.ParamListPending = true;
                CloseMemberPopup();
                engine.MemberListPending = false;
            }
            break;
        case 4:
            if (!options.DropDownEnabled) break;
            // A space asks for a list only after the word import. Columns start at 1, so a caret
            // at column 8 after "import " takes seven characters, which trim to "import". The
            // clamp covers a caret beyond the end of the line.
            if (trigger == ' ') {
                std::string line = control.LineText();
                int column = control.CaretX();
                if (Trim(line.substr(0, static_cast<size_t>(std::clamp(column - 1, 0, static_cast<int>(line.size()))))) !=
                    "import")
                    break;
            }
            engine.MemberListPending = true;
            break;
        default: break;
    }
}

// Splits the text before the caret into a qualifier and the partial name being typed, then picks
// one of three sources: the class browser in a type header or on request, the import list on an
// import line, and the member list elsewhere. An empty list opens nothing.
void TCompletionCommands::ShowMemberListOrBrowser(TEditControl& control, bool browserMode) {
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    engine.MemberListPending = false;
    int line = control.CaretY(), column = control.CaretX();
    std::string text = control.LineText();
    std::string expression = cp::TextBeforeCaret(text, column, 5);
    std::string qualifier, partial;
    cp::SplitQualifier(expression, qualifier, partial);
    // The column where the partial name begins, which the chosen entry will replace from: at
    // column 12 with a partial of two characters it is 10.
    int start = column - static_cast<int>(partial.size());
    // In a type's header (its extends and implements clauses) the class
    // browser chooses the type.
    if (!browserMode) {
        cp::TUnitRef unit = engine.CurrentUnit(cp::levelLocals);
        browserMode = unit && unit->IsInTypeHeader(line, column);
    }
    if (browserMode) {
        ShowClassBrowser(control, qualifier);
        return;
    }
    std::string whole = cp::TextBeforeCaret(text, column, 1);
    // Counts the characters before the expression, to see whether they are just the word import.
    // For "import java.ut" with the caret at column 15 and "java.ut" as the expression, 15 - 1 - 7
    // leaves 7, which is "import ".
    size_t before = static_cast<size_t>(std::max(0, column - 1 - static_cast<int>(whole.size())));
    std::unique_ptr<cp::TMemberList> list;
    std::string type;
    if (Trim(text.substr(0, std::min(before, text.size()))) == "import") {
        std::string name = cp::TextBeforeCaret(text, column, 2);
        cp::SplitQualifier(name, qualifier, partial);
        start = column - static_cast<int>(partial.size());
        list = engine.BuildImportList(qualifier);
        // Remembered for Changed, which must cut the text before the caret in the same mode, 2 or
        // 5, as it was cut when the list opened.
        importLine_ = true;
    } else {
        importLine_ = false;
        list = engine.BuildMemberList(line, column, &type, false, qualifier, text);
    }
    if (list && !list->empty()) ShowMemberPopup(control, *list, type, start, column + 1, partial);
}

void TCompletionCommands::ShowClassBrowser(TEditControl& control, const std::string& qualifier) {
    if (qualifier == "implements" || qualifier == "extends" || qualifier == ",") return;
    std::string name;
    {
        ants::TClassTree dialog;
        dialog.SetClassesOnly(true);
        if (dialog.Execute() != controls::mrOK || dialog.IsPackageSelected()) return;
        name = dialog.GetSelectedName();
    }
    // The dialog ran its own event loop, so the editor may have closed in the meantime.
    if (name.empty() || !ControlAlive(&control)) return;
    // A nested class is written as Outer.Inner and its top-level class imported.
    size_t dot = name.rfind('.');
    // For "java.util.Map$Entry" the prefix is "java.util.", the text written is "Map.Entry" and
    // the class imported is "java.util.Map".
    std::string prefix = dot == std::string::npos ? std::string() : name.substr(0, dot + 1);
    std::string classPart = name.substr(prefix.size());
    std::string imported = name;
    if (size_t dollar = classPart.find('$'); dollar != std::string::npos) {
        imported = prefix + classPart.substr(0, dollar);
        std::replace(classPart.begin(), classPart.end(), '$', '.');
    }
    // The name and its import are one undo step.
    EkView* v = control.KernelView();
    if (!v) return;
    int column = control.CaretX();
    std::string typed = cp::TextBeforeCaret(control.LineText(), column, 2);
    // Right after the keyword itself the keyword stays and the name follows it.
    if (typed == "extends" || typed == "implements") {
        typed.clear();
        classPart = " " + classPart;
    }
    EkBeginUndoGroup(v);
    // The name goes in before AddImport, which parses the text again and so sees it. What was
    // typed is replaced: at column 20 with "Ma" typed, the replacement starts at column 18.
    control.ReplaceColumns(classPart, column - static_cast<int>(typed.size()), false, column);
    AddImport(control, imported);
    EkEndUndoGroup(v);
    control.UpdateScreen(false);
}

// Adds an import below the package clause and the existing imports. Answers false and leaves the
// text alone when the class has no package, is in java.lang, which Java imports by itself, or is
// already covered by name or by a ".*" import.
bool TCompletionCommands::AddImport(TEditControl& control, const std::string& className) {
    size_t dot = className.rfind('.');
    if (dot == std::string::npos) return false;
    std::string package = className.substr(0, dot);
    if (package == "java.lang") return false;
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    ants::TAnt_JavaFile* file = FileOfControl(control);
    if (!file) return false;
    engine.SetCurrentFile(file);
    engine.Reparse();  // the text as it stands now
    cp::TUnitRef unit = engine.CurrentUnit(cp::levelImports);
    if (!unit) return false;
    int32_t after = unit->PackageLine;
    for (const cp::TImport& i : unit->Imports) {
        if (i.Name == package + ".*" || i.Name == className) return false;
        after = std::max(after, i.Line);
    }
    static const char* const kOnDemand[] = {"java.awt.", "java.util.", "java.applet.", "sun.",
                                            "com.corvane.twcl.control.", "com.corvane.twcl.view.",
                                            "com.corvane.twcl.layout."};
    // The full stop added to the package lets "java.util" match the prefix "java.util." while
    // "sunny" doesn't match "sun.". Subpackages match as well. So java.util.List gives "import
    // java.util.*;" and java.io.File gives "import java.io.File;".
    bool onDemand = std::any_of(std::begin(kOnDemand), std::end(kOnDemand),
                                [&](const char* p) { return (package + ".").rfind(p, 0) == 0; });
    std::string text = "import " + (onDemand ? package + ".*" : className) + ";\n";
    int shift = 1;
    if (unit->Imports.empty()) {
        // A blank line between the package clause and the first import.
        text = "\n" + text;
        // Tells the control how many lines the text adds: the import and the blank line above it.
        shift = 2;
    }
    control.InsertAtLine(text, after + 1, false, shift);
    return true;
}

std::string TCompletionCommands::ExpressionAtCaret(TEditControl& control) {
    std::string text = control.LineText();
    int column = control.CaretX();
    std::string expression = cp::TextBeforeCaret(text, column, 5);
    // Adds the rest of the identifier the caret stands in, so with the caret inside "size" the
    // whole name is resolved. Bytes from 0x80 up count as part of a name, which keeps multibyte
    // UTF-8 characters whole; the unsigned type is needed because std::isalnum isn't defined for
    // negative values.
    for (size_t i = static_cast<size_t>(std::max(column - 1, 0)); i < text.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (!(std::isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80)) break;
        expression += static_cast<char>(ch);
    }
    return expression;
}

// Resolves the expression at the caret to a class and hands its file to selectDeclaration. Nothing
// happens when the name doesn't resolve or when it leads to the file already shown.
void TCompletionCommands::GoToDeclaration(TEditControl& control) {
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    std::string expression = ExpressionAtCaret(control);
    if (expression.empty()) return;
    cp::TClassRef ref = cp::TClassRef::FromAddress(engine.ResolveExpression(expression, control.CaretY(), true, true, false));
    if (!ref.Valid() || ref.Path == engine.CurrentPath()) return;
    // Only a source can be shown; a library class file has none.
    if (ref.Path.size() < 5 || ref.Path.compare(ref.Path.size() - 5, 5, ".java") != 0) return;
    if (selectDeclaration) selectDeclaration("moxet:java//" + ref.Path);
}

// Builds a documentation page name from the resolved class. "java.util.Map$Entry" with the anchor
// "getKey" becomes "java/util/Map.Entry.html#getKey".
void TCompletionCommands::ContextHelp(TEditControl& control) {
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    std::string expression = ExpressionAtCaret(control);
    if (expression.empty()) return;
    std::string address = engine.ResolveExpression(expression, control.CaretY(), true, true, false);
    cp::TClassRef ref = cp::TClassRef::FromAddress(address);
    if (!ref.Valid()) return;
    size_t hash = address.find('#');
    std::string anchor = hash == std::string::npos ? std::string() : address.substr(hash + 1);
    // The class's page in the documentation's layout: package folders, nested
    // classes joined by full stops.
    std::string name = ref.ClassName;
    std::replace(name.begin(), name.end(), '$', '.');
    // Searched in ClassName, where nested classes still have their '$'. In name the last full stop
    // of "java.util.Map.Entry" would split off only "Entry". Both strings have the same length, so
    // the position fits either.
    size_t dot = ref.ClassName.rfind('.');
    std::string package = dot == std::string::npos ? std::string() : ref.ClassName.substr(0, dot);
    std::string cls = dot == std::string::npos ? name : name.substr(dot + 1);
    std::replace(package.begin(), package.end(), '.', '/');
    std::string topic = (package.empty() ? std::string() : package + "/") + cls + ".html";
    if (!anchor.empty()) topic += "#" + anchor;
    if (showHelp) showHelp(topic);
}

void TCompletionCommands::ShowMemberPopup(TEditControl& control, const cp::TMemberList& list, const std::string& type,
                                          int startColumn, int endColumn, const std::string& prefix) {
    CloseMemberPopup();
    popup_ = std::make_unique<TPopupListBox>();
    popup_->OnAccept = [this](TPopupListBox& p, char key) { AcceptSelection(p, key); };
    popup_->OnClosed = [this](TPopupListBox&) { CloseMemberPopup(); };
    SetControl(&control);
    // CloseMemberPopup above may have removed the hooks through Unhook, so they are set again for
    // the new list.
    Hook(control);
    popup_->startColumn = startColumn;
    popup_->endColumn = endColumn;
    popup_->ownerType = type;
    std::vector<TPopupListBox::Entry> entries(list.begin(), list.end());
    // Recorded before the list shows, so that the next Changed call sees an edit only if the text
    // really differs.
    lastLine_ = control.LineText();
    popup_->Show(std::move(entries), prefix, CaretScreenPoint(control, control.CaretY(), startColumn, false),
                 control.CellHeight());
}

void TCompletionCommands::Hook(TEditControl& control) {
    control.popupHooks.keyDown = [this](uint16_t key, ui::ShiftState) { return ClaimKey(key); };
    control.popupHooks.keyPress = [this](char key) { return KeyPress(key); };
    control.popupHooks.changed = [this] { Changed(); };
    // Another window took the keyboard: the list and the hint close.
    control.popupHooks.focusLost = [this] {
        if (popup_) popup_->CloseList(false, 0);
        HideParamWindow();
    };
}

void TCompletionCommands::Unhook() {
    // The list and the hint use the same hooks, so they are removed only when both are closed. The
    // destroyed hook stays, because control_ still points to the control.
    if (control_ && !popup_ && !ParamWindow()) {
        control_->popupHooks.keyDown = nullptr;
        control_->popupHooks.keyPress = nullptr;
        control_->popupHooks.changed = nullptr;
        control_->popupHooks.focusLost = nullptr;
    }
}

// Moves the popups' attention to another control. The old one loses its popups and all its hooks,
// including destroyed, so its later end no longer matters here; the new one gets destroyed at once
// and the key hooks only from Hook.
void TCompletionCommands::SetControl(TEditControl* control) {
    if (control == control_) return;
    if (control_) {
        CloseMemberPopup();
        HideParamWindow();
        control_->popupHooks = {};
    }
    control_ = control;
    // A control that goes takes its popups with it; control_ is never a
    // control that has gone.
    if (control_)
        control_->popupHooks.destroyed = [this, control] {
            if (control_ != control) return;
            control_->popupHooks = {};
            // Cleared before the popups close, so that Unhook finds no control to touch.
            control_ = nullptr;
            CloseMemberPopup();
            HideParamWindow();
        };
}

bool TCompletionCommands::ClaimKey(uint16_t key) {
    // A visible list decides about every key first, so with both popups open Escape goes to the
    // list and not to the hint.
    if (popup_ && popup_->Visible()) return popup_->ClaimKey(key);
    if (ParamWindow() && key == ui::keys::Escape) {
        HideParamWindow();
        return true;
    }
    return false;
}

bool TCompletionCommands::KeyPress(char key) {
    if (popup_ && popup_->Visible()) return popup_->ListKeyFilter(key);
    return false;
}

// Runs after edits and after plain caret moves, and tells them apart by comparing the line's text
// with lastLine_. Moving to a line with different text therefore counts as an edit too.
void TCompletionCommands::Changed() {
    TEditControl* c = control_;
    if (!c) return;
    std::string text = c->LineText();
    bool edited = text != lastLine_;
    lastLine_ = text;
    if (popup_ && popup_->Visible()) {
        if (edited) {
            std::string qualifier, partial;
            cp::SplitQualifier(cp::TextBeforeCaret(text, c->CaretX(), importLine_ ? 2 : 5), qualifier, partial);
            popup_->PrefixChanged(partial);
        }
        // Tested again because PrefixChanged may close the list, and OnClosed then empties popup_.
        if (popup_) popup_->CaretCheck(c->CaretX());
    }
    if (ParamWindow() && !cp::GetKenwiseful().ParamListPending) {
        // The argument at the caret; outside every slot the hint goes. After
        // an edit the slots are those of the text as it is now.
        int line = c->CaretY(), column = c->CaretX();
        if (edited) {
            cp::TCallInfo call;
            // Called for the slots it refreshes in the engine; call itself isn't read afterwards.
            if (!cp::GetKenwiseful().FindCallAtPosition(line, column, call, &lastLine_)) {
                HideParamWindow();
                return;
            }
        }
        int index = -1;
        auto slots = cp::GetKenwiseful().ParamSlots();
        // Equal positions count as inside, at both ends of a slot. Where two slots touch, the
        // earlier one wins because the loop stops at the first match.
        auto before = [](int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 <= c2); };
        for (size_t i = 0; i < slots.size(); ++i)
            if (before(slots[i].StartLine, slots[i].StartColumn, line, column) &&
                before(line, column, slots[i].EndLine, slots[i].EndColumn)) {
                index = static_cast<int>(i);
                break;
            }
        if (index < 0) HideParamWindow();
        else params_->SetItemIndex(index);
    }
}

void TCompletionCommands::CloseMemberPopup() {
    if (!popup_) return;
    // Freed after the event that closed it: the list may still be on the stack.
    TPopupListBox* p = popup_.release();
    p->OnAccept = nullptr;
    p->OnClosed = nullptr;
    p->Hide();
    Later([p] { delete p; });
    Unhook();
}

void TCompletionCommands::AcceptSelection(TPopupListBox& popup, char key) {
    TEditControl* c = control_;
    if (!c || !c->KernelView()) return;
    auto [text, symbol] = popup.GetSelection();
    if (text.empty()) return;
    std::string lineText = c->LineText();
    int caret = c->CaretX();
    int start = popup.startColumn;
    // "*" and a terminator: the typed star stays, only the terminator comes.
    if (text.size() == 2 && text[0] == '*') {
        text = text.substr(1);
        start = caret;
    }
    std::string call = cp::TextBeforeCaret(lineText, caret, 4);
    size_t paren = call.rfind('(');
    // An open parenthesis after the last full stop means the caret is already among arguments.
    // "a.foo(ba" counts as in a call, so a method gets no parentheses of its own; "foo(a.ba"
    // doesn't, and the method gets them.
    bool inCall = paren != std::string::npos && (call.rfind('.') == std::string::npos || call.rfind('.') < paren);
    bool method = symbol && (symbol->Kind == cp::symMethod || symbol->Kind == cp::symVoidMethod) && !inCall;
    bool isVoid = method && symbol->Kind == cp::symVoidMethod;
    if (method) {
        // The key that accepted the entry may already be at its end: "size(" accepted with '(' is
        // cut to "size" and becomes "size()", and "clear;" accepted with ';' becomes "clear();".
        if (!text.empty() && (text.back() == '(' || text.back() == ';') && text.back() == key) text.pop_back();
        text += isVoid ? "();" : "()";
    }
    // One undo step: the partial name goes, the entry comes and the caret
    // moves into the parentheses of a method that takes parameters.
    EkView* v = c->KernelView();
    EkBeginUndoGroup(v);
    c->ReplaceColumns(text, start, false, caret);
    int line = c->CaretY();
    // The column between the parentheses, counted back from the end of the entry: one for "()",
    // two for "();". A caret at 20 after "clear();" gives 18. It is used only when the method
    // takes parameters; otherwise the caret stays behind the entry.
    int column = c->CaretX() - (isVoid ? 2 : 1);
    bool parameters = false;
    if (method) {
        cp::GetKenwiseful().Reparse();  // the text with the entry
        parameters = HasParameters(line, column);
        if (parameters) c->GotoPos(line, column);
    }
    EkEndUndoGroup(v);
    c->UpdateScreen(false);
    if (parameters && options.ParamListEnabled) ShowParamList(*c);
}

// True when there are at least two overloads, since in Java two of the same name can't both be
// without parameters, or when the single one has a non-empty parameter list. Needs a parse of the
// text that already contains the call.
bool TCompletionCommands::HasParameters(int line, int column) {
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    engine.ParamListPending = false;
    cp::TCallInfo call;
    std::string text = control_ ? control_->LineText() : std::string();
    if (!engine.FindCallAtPosition(line, column, call, &text)) return false;
    bool own = call.Class.Path == engine.CurrentPath();
    cp::TUnitRef unit = engine.CurrentUnit(cp::levelPackage);
    auto lists = engine.CollectOverloads(call.Class, call.MethodName, own, own, unit ? unit->PackageName : "");
    return lists.size() >= 2 || (lists.size() == 1 && !lists[0].empty());
}

void TCompletionCommands::ShowParamList(TEditControl& control) {
    cp::TKenwiseful& engine = cp::GetKenwiseful();
    engine.ParamListPending = false;
    int line = control.CaretY(), column = control.CaretX();
    cp::TCallInfo call;
    std::string text = control.LineText();
    // With the caret outside any call an open hint is closed, since it would describe a call the
    // caret has left.
    if (!engine.FindCallAtPosition(line, column, call, &text)) {
        HideParamWindow();
        return;
    }
    bool own = call.Class.Path == engine.CurrentPath();
    cp::TUnitRef unit = engine.CurrentUnit(cp::levelPackage);
    auto lists = engine.CollectOverloads(call.Class, call.MethodName, own, own, unit ? unit->PackageName : "");
    if (lists.empty()) return;
    SetControl(&control);
    if (!params_) {
        params_ = std::make_unique<TTokenWindow>();
        params_->name = "KenwiseParamList";
    }
    int anchorLine = line, anchorColumn = column;
    // Anchored at the first argument, so the hint stands at the same place whichever argument the
    // caret is in. Without slots the caret's own position serves.
    if (!call.Slots.empty()) anchorLine = call.Slots[0].StartLine, anchorColumn = call.Slots[0].StartColumn;
    // Set after SetControl, which clears the popup hooks when it changes control.
    Hook(control);
    lastLine_ = text;
    params_->verticalSpacing = 0;
    // The lists and the index go in before ShowAt, which positions the window by its measured
    // height and width.
    params_->SetTokens(lists);
    params_->SetItemIndex(std::max(call.SlotIndex, 0));
    params_->ShowAt(CaretScreenPoint(control, anchorLine, anchorColumn, true));
}

// Hides the hint but keeps the window for the next call; Unhook then drops the hooks unless the
// member list still needs them.
void TCompletionCommands::HideParamWindow() {
    if (params_) params_->Hide();
    Unhook();
}

}  // namespace ide::editor
