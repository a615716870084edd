// The open-file module that ties a text-file node of the project model to its
// editor buffer, and the identifier character sets.
#pragma once

#include <bitset>
#include <functional>
#include <string>
#include <vector>

namespace ide::ants {
class TAnt;
}

namespace ide::editor {

class TEditBuffer;

// What Save As asks of the shell and the model.
struct TModuleHooks {
    // The save dialog: the chosen (expanded) file name, or empty when cancelled.
    std::function<std::string(const std::string& fileName)> ChooseSaveName;
    // True when the node cache holds a node of that file name.
    std::function<bool(const std::string& fileName)> NodeExists;
    std::function<void(const std::string& text)> ShowError;
    // The compiler message lines take the new file name.
    std::function<void(const std::string& oldName, const std::string& newName)> RenameMessages;
};
TModuleHooks& ModuleHooks();

class TModule {
public:
    explicit TModule(ants::TAnt* node);
    virtual ~TModule();
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    virtual void Save();
    virtual bool IsJavaFile();
    // save must be true; false when the user cancelled or the name is in use.
    virtual bool SaveAs(bool askName, bool save);
    virtual ants::TAnt* JavaFileNode();
    virtual void Rename(const std::string& newName);
    virtual void SetFileSystem(const std::string& name);

    void SetModified(bool flag);
    void MarkModified() { SetModified(true); }
    // Marks the module modified and tells the node its text changed.
    void Modified();
    void SetUntitled(bool flag) { untitled_ = flag; }
    bool Untitled() const { return untitled_; }
    bool IsModified() const { return modified_; }
    void MoveToFront();

    ants::TAnt* Node() const { return node_; }
    TEditBuffer* Buffer() const { return buffer_; }
    void SetBuffer(TEditBuffer* b) { buffer_ = b; }

    std::function<void()> OnTextChanged;
    std::function<void()> OnStateChanged;

private:
    ants::TAnt* node_;
    TEditBuffer* buffer_ = nullptr;
    bool modified_ = false;
    bool untitled_ = true;
};

class TUnitModule : public TModule {
public:
    using TModule::TModule;
};

// The module list, most recently used first.
void CreateModuleList();
void FreeModuleList();
const std::vector<TModule*>& ModuleList();

// Identifier character sets, one bit per character code.
using CharSet = std::bitset<256>;
struct IdentifierSets {
    CharSet identStart, ident, qualifier, blank, qualifiedName, qualifiedNameOrBlank;
};
// Built from the current code page on first use (and again by Rebuild).
const IdentifierSets& IdentSets();
void RebuildIdentSets();

}  // namespace ide::editor
