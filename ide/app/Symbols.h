// Java names turned into nodes of the project model: Browse Symbol (a class,
// interface or package name typed by the user, or the symbol at the editor's
// cursor), and the class hierarchy of a package, project or Java file.
// Names resolve through the active project's paths: its sources first, then
// its output and class path (the compiler's stub archive among them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ide/ants/Ant.h"

namespace ide::ants {
class TAntHill;
}
namespace ide::editor {
class TEditView;
}

namespace ide::app {

class TMainFrame;
class IBrowserWindow;

// Sets the model root's name lookups (packages, classes, and class names as a
// source names them: its directory, package, imports) to the editor's resolver,
// and its "Class &Hierarchy" to the main window's symbol browser.
void JoinSymbolResolution(ants::TAntHill& hill);

// The backward test of the symbol at the cursor: a chain of names joined by
// "." (or "^"), with parenthesised and bracketed parts, and no two words
// separated only by blanks. One object per walk (it keeps the depths).
class TSymbolBackwardTest {
public:
    bool operator()(uint8_t c);

private:
    int parens_ = 0, brackets_ = 0;
    bool lastWasIdent_ = true, lastNonBlankWasIdent_ = true;
};
// The forward test: identifier characters, "*", "." and lead bytes.
bool SymbolForwardChar(uint8_t c);

// The symbol at the cursor of the view (null: the topmost editor window's),
// leading blanks skipped, at most maxLength characters; empty without one.
std::string GetTextAtCursor(int maxLength, editor::TEditView* view = nullptr);

struct TBrowseSymbolFlags {
    bool addToProject = false;
    bool shorten = false;       // not found: try again without the last dotted part
    bool directSelect = false;  // the browser opens the URL as its root at once
    bool newBrowser = false;
};

// The go-to dialog ("Browse Goto"): its caption, the text it starts with and
// the accepted text; false when cancelled: TBrowserGoto unless a test answers.
using TBrowseGotoDialog = std::function<bool(const std::string& caption, std::string& text)>;
TBrowseGotoDialog& BrowseGotoDialogHook();

// A class of a hierarchy: its supertypes are its children (each holding a
// usage reference). Not cached; freed when the last user lets it go.
class THierarchyNode : public ants::TAnt_Base {
public:
    // file: the class's source or class file (internal form), empty when
    // the class was not found (it shows under its name as written).
    THierarchyNode(const std::string& className, bool isInterface, ants::TAntHill* hill, const std::string& file);
    ~THierarchyNode() override;
    void AddClass(THierarchyNode* super);
    const std::vector<ants::TAnt*>* getChildren() override { return &supers_; }
    int getImageIndex() override { return interface_ ? 4 : 3; }
    bool isReadOnly() override { return true; }
    bool IsInterface() const { return interface_; }
    const std::string& File() const { return file_; }
    bool root = false;

private:
    std::vector<ants::TAnt*> supers_;
    bool interface_;
    std::string file_;
};

// "moxet:container//Class Hierarchy": several roots of one hierarchy.
class THierarchyContainer : public ants::TAnt_Base {
public:
    explicit THierarchyContainer(ants::TAntHill* hill);
    ~THierarchyContainer() override;
    void AddChildNode(ants::TAnt* node);  // takes a usage reference
    const std::vector<ants::TAnt*>* getChildren() override { return &children_; }

private:
    std::vector<ants::TAnt*> children_;
};

class TSymbolBrowser {
public:
    explicit TSymbolBrowser(TMainFrame& frame) : frame_(frame) {}

    // Browses to the symbol (the text trimmed of blanks); messageText names it
    // in "Java Symbol Not Found: %s". False after the error box.
    bool BrowseSymbol(const std::string& text, const TBrowseSymbolFlags& flags, const std::string& messageText);
    // The node URL the text names (a package, a class resolved in the context
    // of the browser's current Java file, else a qualified class), with a class
    // inside a file given as its file's node; empty when not found.
    std::string ResolveSymbol(const std::string& rawText);

    // Search | Browse Symbol: the go-to dialog, started with the symbol at the
    // cursor (else the newest history entry), then the browse.
    void BrowseSymbolDialog();
    void AddClassOrPackageToProject();

    // Class Hierarchy of a node (a Java file, package or project).
    void ShowClassHierarchy(ants::TAnt* node);
    // The hierarchy's root: one class, or a container of several roots; null
    // with the message when there is none. The caller owns one usage reference.
    static ants::TAnt* BuildClassHierarchy(ants::TAnt* node, std::string& error);

private:
    IBrowserWindow* ShowingBrowser(bool newBrowser);
    TMainFrame& frame_;
};

}  // namespace ide::app
