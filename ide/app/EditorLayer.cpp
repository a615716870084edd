#include "ide/app/EditorLayer.h"

#include <exception>

#include "ide/editor/EditBuffer.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/Keyboard.h"

namespace ide::app {

bool TEditorLayer::Start(std::string& error) {
    try {
        editor::EditorsAddRef();
        started_ = true;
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
    editor::EditorsRelease();
}

}  // namespace ide::app
