/*
 * Keeps the process-wide list of modules and carries out their save, rename and modified-state
 * steps through the attached buffer and the shared hooks. A module enters the list on construction
 * and leaves it on destruction, while the list itself can be freed earlier. Saving under another
 * name renames the buffer first, then writes it, and undoes the renaming if writing throws. The
 * identifier sets are a separate shared value, built on first request from the current code page.
 */
#include "ide/editor/Module.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "ide/ants/Ant.h"
#include "ide/editor/CodePage.h"
#include "ide/editor/EditBuffer.h"
#include "ide/util/TextConv.h"

namespace ide::editor {

namespace {
std::unique_ptr<std::vector<TModule*>> gModules;
TModuleHooks gModuleHooks;
IdentifierSets gSets;
bool gSetsBuilt = false;
}  // namespace

TModuleHooks& ModuleHooks() { return gModuleHooks; }

void CreateModuleList() {
    if (!gModules) gModules = std::make_unique<std::vector<TModule*>>();
}
void FreeModuleList() { gModules.reset(); }
const std::vector<TModule*>& ModuleList() {
    CreateModuleList();
    return *gModules;
}

TModule::TModule(ants::TAnt* node) : node_(node) {
    CreateModuleList();
    // A new module joins at the back; only MoveToFront puts it first.
    gModules->push_back(this);
}

TModule::~TModule() {
    // Modules may outlive FreeModuleList, so a missing list is accepted here and not created
    // again.
    if (!gModules) return;
    auto it = std::find(gModules->begin(), gModules->end(), this);
    if (it != gModules->end()) gModules->erase(it);
}

void TModule::Save() {
    if (buffer_) buffer_->SaveFile();
}

bool TModule::IsJavaFile() { return node_ && node_->Kind() == ants::AntKind::JavaFile; }

ants::TAnt* TModule::JavaFileNode() { return IsJavaFile() ? node_ : nullptr; }

void TModule::Rename(const std::string& newName) {
    if (!buffer_) return;
    if (gModuleHooks.RenameMessages) gModuleHooks.RenameMessages(buffer_->FileName(), newName);
    buffer_->SetFileName(newName);
}

void TModule::SetFileSystem(const std::string& name) {
    if (buffer_) buffer_->SetFileSystem(name);
}

bool TModule::SaveAs(bool askName, bool save) {
    // Thrown before anything has been touched, so a call with save false leaves name and state as
    // they were.
    if (!save) throw std::logic_error("Assertion failure (Module.cpp, line 203)");
    if (!buffer_) return false;
    // These three values are what the catch block needs to put the module back.
    const bool wasUntitled = untitled_;
    const std::string oldName = buffer_->FileName();
    const std::string oldFs = buffer_->FileSystemName();
    if (askName || untitled_) {
        std::string chosen = gModuleHooks.ChooseSaveName ? gModuleHooks.ChooseSaveName(oldName) : std::string();
        if (chosen.empty()) return false;
        // Keeping the present name skips the in-use check, which could otherwise find this
        // module's own node.
        if (!AnsiSameText(chosen, oldName) && gModuleHooks.NodeExists && gModuleHooks.NodeExists(chosen)) {
            if (gModuleHooks.ShowError) gModuleHooks.ShowError("Cannot save to a filename that is in current use.");
            return false;
        }
        Rename(chosen);
        untitled_ = false;
    }
    try {
        Save();
    } catch (...) {
        // The file system goes back before the name, and the exception travels on.
        // SetModified(false) is not reached, so the modified flag keeps its value.
        if (!AnsiSameText(buffer_->FileSystemName(), oldFs)) SetFileSystem(oldFs);
        Rename(oldName);
        untitled_ = wasUntitled;
        throw;
    }
    SetModified(false);
    return true;
}

void TModule::SetModified(bool flag) {
    modified_ = flag;
    if (OnStateChanged) OnStateChanged();
}

void TModule::Modified() {
    MarkModified();
    if (OnTextChanged) OnTextChanged();
}

void TModule::MoveToFront() {
    CreateModuleList();
    auto it = std::find(gModules->begin(), gModules->end(), this);
    if (it == gModules->end()) return;
    gModules->erase(it);
    gModules->insert(gModules->begin(), this);
}

void RebuildIdentSets() {
    IdentifierSets s;
    for (int c = 'A'; c <= 'Z'; ++c) {
        s.identStart.set(static_cast<size_t>(c));
        s.identStart.set(static_cast<size_t>(c + 32));
    }
    s.identStart.set('_');
    s.ident = s.identStart;
    for (int c = '0'; c <= '9'; ++c) s.ident.set(static_cast<size_t>(c));
    s.qualifier.set('.');
    s.qualifier.set('^');
    s.blank.set('\t');
    s.blank.set(' ');
    s.qualifiedName = s.ident | s.qualifier;
    s.qualifiedNameOrBlank = s.qualifiedName | s.blank;
    const CodePage& cp = CodePage::Current();
    auto addAll = [&](int c) {
        // Letters of the code page belong in the four sets that hold identifier characters;
        // qualifier and blank stay as they are.
        for (CharSet* set : {&s.identStart, &s.ident, &s.qualifiedName, &s.qualifiedNameOrBlank})
            set->set(static_cast<size_t>(c));
    };
    if (!cp.DoubleByte()) {
        for (int c = 0; c < 256; ++c)
            if (cp.IsAlpha(c)) addAll(c);
    } else if (cp.PrimaryLanguage() == kLangJapanese) {
        // Of the double-byte code pages only Japanese adds single bytes, 161 to 223; the others
        // keep the ASCII sets.
        for (int c = 161; c <= 223; ++c) addAll(c);
    }
    // Assigned in place, so references handed out earlier by IdentSets see the new contents.
    gSets = s;
    gSetsBuilt = true;
}

const IdentifierSets& IdentSets() {
    if (!gSetsBuilt) RebuildIdentSets();
    return gSets;
}

}  // namespace ide::editor
