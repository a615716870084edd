#include "ide/app/EditorLayer.h"

#include <exception>

#include "ide/editor/EditBuffer.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/Keyboard.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/editor/widgets/completion/CompletionCommands.h"
#include "ide/app/MainFrame.h"
#include "ide/app/MainWindow.h"

namespace ide::app {

namespace {
// The editor's Help, Save and Print keys run the main window's actions.
void JoinEditorActions() {
    auto action = [](const char* name) {
        return [name] {
            if (TTarnwick* w = MainWindow())
                if (TMainFrame* f = w->Frame()) f->Commands().Execute(name);
        };
    };
    editor::TEditActionHooks& hooks = editor::EditActionHooks();
    hooks.helpTopics = action("HelpTopics");
    hooks.save = action("FileSave");
    hooks.print = action("FilePrint");
    // An editor window of its own (a file opened outside a browser) takes the
    // Edit and Search actions while its editor has the focus.
    editor::EditWindowHooks().editHandlers = [](const void* owner, const editor::TEditCommandHandlers* handlers) {
        TTarnwick* w = MainWindow();
        TMainFrame* f = w ? w->Frame() : nullptr;
        if (!f) return;
        if (handlers)
            f->Commands().SetViewerHandlers(owner, *handlers);
        else
            f->Commands().ResetViewerHandlers(owner);
    };
}
}  // namespace

bool TEditorLayer::Start(std::string& error) {
    try {
        editor::EditorsAddRef();
        started_ = true;
        JoinEditorActions();
        // The edit controls' completion requests go to the completion commands;
        // a declaration in another file shows in the current browser window.
        editor::TCompletionCommands::Instance().Install();
        editor::TCompletionCommands::Instance().selectDeclaration = [](const std::string& url) {
            TTarnwick* w = MainWindow();
            TMainFrame* f = w ? w->Frame() : nullptr;
            if (IBrowserWindow* b = f ? f->CurrentBrowser() : nullptr) b->ShowUrl(url);
        };
        // Context help shows the class's page of the help system.
        editor::TCompletionCommands::Instance().showHelp = [](const std::string& topic) {
            if (TTarnwick* w = MainWindow()) w->ShowHelp(topic);
        };
        // The keymap the options name; the default one until options say otherwise.
        editor::KbdSelectKeymap(editor::Binding().editorOptions ? editor::Binding().editorOptions->Keymap() : 0);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

void TEditorLayer::Stop() {
    if (!started_) return;
    started_ = false;
    editor::TCompletionCommands::Instance().Uninstall();
    editor::EditActionHooks() = {};
    editor::EditWindowHooks().editHandlers = nullptr;
    editor::EditorsRelease();
}

}  // namespace ide::app
