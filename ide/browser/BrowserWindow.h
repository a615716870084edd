// The two interfaces of a browser window, in their slot order (later parts
// call them by slot): IBrowserWindow drives one browser window, and
// IBrowserContext is the navigation context each of its tabs holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Com.h"

namespace ide {
// Declares the calls that pass between a browser window, the navigation contexts and the tabs, and
// defines the menu model that contexts fill. IBrowserWindow addresses tabs by index, kind or name,
// while many methods of the same names on IBrowserContext serve one context. A tab holds its
// context through a counted pointer and passes drags on to it with itself as the target. Both
// interfaces are bound by vtable slot, so the order of their methods is part of the contract.
// Types used only through pointers or references are merely declared here, which spares their
// headers.
class TMVCTree;
struct ITreeProvider;
}  // namespace ide

namespace ide::ants {
class TAnt;
class TAnt_Container;
class TAnt_Project;
}  // namespace ide::ants

namespace ide::browser {

class TBrowserTab;
class TBrowseForm;
class TBrowseFormIntf;
// Declared early because both interfaces take it by reference, while its definition stands at the
// end.
class TMenuModel;
struct IBrowserWindow;

using ants::TAnt;
using ants::TAnt_Container;
using ants::TAnt_Project;

// What is dragged over a tab or a tree: the tree the drag started in.
struct TDragSource {
    // Null when no tree is named as the source, so a receiver has to test it before use.
    TMVCTree* tree = nullptr;
};

// The tab kinds of a browser window.
enum : uint8_t {
    // A kind is not a tab index, though both are small numbers: GetTabOfKind(4) asks for the
    // search tab, while SelectTab(4) asks for whichever tab has index 4. AddTab takes the kind
    // last, after the image index, and the tab keeps it unchanged for its lifetime.
    kTabBrowser = 0, kTabOpened = 1, kTabDirectory = 2, kTabHierarchy = 3, kTabSearch = 4, kTabDebug = 5,
    kTabWatch = 6
};

// Flag bits of IBrowserWindow::SelectUrl.
enum : uint8_t {
    // Each value is a bit of its own, so flags are combined with |: kSelSearchTrees | kSelPrefix
    // is 2 + 16 = 18. All six together make 63, which leaves two bits free in the uint8_t that
    // SelectUrl takes.
    kSelCurrentContext = 1, kSelSearchTrees = 2, kSelRootMode = 4, kSelStructureOnly = 8, kSelPrefix = 16,
    kSelSwitchViewer = 32
};

// The numbers behind the methods are vtable slots. They start at 3 because a COM interface begins
// with QueryInterface, AddRef and Release in slots 0 to 2. Inserting, removing or moving a method
// shifts those after it: a new one placed before GetRoot would take slot 12, and a caller of slot
// 13 would reach GetRoot instead of GetContainer. An addition can only go behind slot 66.
struct IBrowserContext : platform::IInterface {
    // Callers find the interface by this identifier and then rely on its slots, so by COM's rules
    // a changed layout needs a new identifier.
    static constexpr platform::Guid IID = platform::MakeGuid("{42FCF0A0-5240-11D0-AB66-0000C0D70827}");
    // The text comes back through the reference, as it does in GetBackHint and GetForwardHint.
    // Strings cross this interface as C++ objects, so caller and implementation must share the
    // same std::string layout.
    virtual void GetCaption(std::string& text) = 0;                                   // 3
    virtual void Activate() = 0;                                                      // 4
    virtual void Deactivate() = 0;                                                    // 5
    virtual void Close() = 0;                                                         // 6
    virtual void SetRootNode(TAnt* node) = 0;                                         // 7
    virtual void OpenUrl(const std::string& url, uint8_t reserved, bool switchViewer) = 0;  // 8
    virtual void SetRootUrl(const std::string& url) = 0;                              // 9
    // Takes single booleans where IBrowserWindow::SelectUrl takes a flag byte. structureOnly,
    // prefix and switchViewer have namesakes in bits 8, 16 and 32. Five booleans follow one
    // another, and the compiler will not notice two that are swapped, so check their order at each
    // call.
    virtual bool SelectUrl(const std::string& url, bool structureOnly, bool prefix, bool switchViewer,
                           bool activateTab, bool reserved, bool focus) = 0;          // 10
    virtual TAnt* GetProjectRoot() = 0;                                               // 11
    virtual TAnt* GetRoot() = 0;                                                      // 12
    virtual TAnt_Container* GetContainer() = 0;                                       // 13
    virtual TAnt* GetCurrentRoot() = 0;                                               // 14
    virtual TAnt* GetCurrent() = 0;                                                   // 15
    virtual TAnt* GetAnchorRoot() = 0;                                                // 16
    virtual TAnt* GetAnchorCurrent() = 0;                                             // 17
    virtual TAnt* GetHomeCurrent() = 0;                                               // 18
    virtual TAnt* GetAnchorSelection() = 0;                                           // 19
    virtual void NextFile() = 0;                                                      // 20
    virtual void PrevFile() = 0;                                                      // 21
    virtual void PrintView() = 0;                                                     // 22
    // TBrowserTab's method of this name answers false when no source editor is showing or the
    // editor is in a caretless mode, so the result tells whether the text was taken.
    virtual bool SetEditorText(const std::string& text) = 0;                          // 23
    // The mode matches the kind of TBrowserTab::HighlightEditorLine, where 1 marks the line and
    // moves to it, and 2 only moves.
    virtual bool HighlightEditorLine(int mode, int line, int column) = 0;             // 24
    virtual void FocusNextPane() = 0;                                                 // 25
    virtual void FocusPrevPane() = 0;                                                 // 26
    // Items are added to the caller's menu through its reference, so the caller decides whether to
    // clear it first.
    virtual void AddTabMenuItems(bool viewDirectory, TMenuModel& menu) = 0;           // 27
    // TBrowserTab::DropOnTab calls this on its own context and passes itself as target, so the
    // target is the tab that holds this context.
    virtual void DropOnTab(TBrowserTab* target, const TDragSource& source) = 0;       // 28
    // The answer goes into accept. A tab without a context never gets here, and accept then keeps
    // the caller's value, so the caller should set it beforehand.
    virtual void DragOver(TBrowserTab* target, const TDragSource& source, int state, bool& accept) = 0;  // 29
    virtual void Refresh() = 0;                                                       // 30
    virtual void ReactivateView() = 0;                                                // 31
    // An untyped pointer, like the one from GetImplementation: the caller has to know the real
    // type, since the compiler cannot check the cast.
    virtual void* GetObject() = 0;                                                    // 32
    // Fills a list that the caller owns; the URLs are copies and stay valid whatever happens to
    // the nodes later.
    virtual void CollectModified(std::vector<std::string>& urls) = 0;                 // 33
    virtual void RealignNavigation() = 0;                                             // 34
    virtual void GoHome() = 0;                                                        // 35
    virtual void GoBack() = 0;                                                        // 36
    virtual void GoForward() = 0;                                                     // 37
    virtual void RefreshDirectory() = 0;                                              // 38
    virtual void AddToProject() = 0;                                                  // 39
    virtual void RemoveFromProject() = 0;                                             // 40
    virtual void GetBackHint(std::string& text) = 0;                                  // 41
    virtual void GetForwardHint(std::string& text) = 0;                               // 42
    // Asks about the matching command without running it; the Can methods return their answer
    // directly, whereas the hints come back through a string reference.
    virtual bool CanGoBack() = 0;                                                     // 43
    virtual bool CanGoForward() = 0;                                                  // 44
    virtual bool CanGoHome() = 0;                                                     // 45
    virtual bool CanRefreshDirectory() = 0;                                           // 46
    virtual bool CanAddToProject() = 0;                                               // 47
    virtual bool CanRemoveFromProject() = 0;                                          // 48
    virtual int GetNavigationHeight() = 0;                                            // 49
    virtual void SetNavigationHeight(int height) = 0;                                 // 50
    virtual bool IsNavigationVisible() = 0;                                           // 51
    virtual bool IsStructureVisible() = 0;                                            // 52
    virtual void SetNavigationVisible(bool visible) = 0;                              // 53
    virtual void SetStructureVisible(bool visible) = 0;                               // 54
    // Sets both panes in one call, where SetNavigationVisible and SetStructureVisible each take
    // one. The order is navigation first, then structure.
    virtual void SetPanes(bool navigation, bool structure) = 0;                       // 55
    virtual void ApplyLayout() = 0;                                                   // 56
    virtual void* GetImplementation() = 0;                                            // 57
    // Calls back with each node row's node, depth-first; stops at a true answer.
    virtual void ForEachNode(void* argument, bool (*callback)(void* argument, TAnt* node)) = 0;  // 58
    virtual void UpdateTitle() = 0;                                                   // 59
    virtual void ShowSelectionQuiet() = 0;                                            // 60
    virtual void ReshowSelection() = 0;                                               // 61
    virtual void DetachTab() = 0;                                                     // 62
    // The provider is returned through a counted pointer, so the caller's ComPtr keeps it alive
    // and releases it at the end. The node getters above return plain pointers, which keep nothing
    // alive.
    virtual void GetNavigationProvider(platform::ComPtr<ITreeProvider>& provider) = 0;          // 63
    virtual void GetStructureProvider(platform::ComPtr<ITreeProvider>& provider) = 0;           // 64
    virtual void SetStructureSwap(bool flag) = 0;                                     // 65
    virtual bool IsStructureSwap() = 0;                                               // 66
};

// This interface has its own slot numbers, even for methods that IBrowserContext also has: GoBack
// is slot 68 here and slot 36 there. A slot number therefore means nothing without its interface.
// As there, a method may not be moved, and an addition can only go behind slot 97.
struct IBrowserWindow : platform::IInterface {
    static constexpr platform::Guid IID = platform::MakeGuid("{235FC120-5208-11D0-AB65-0000C0D70827}");
    virtual int GetId() = 0;                                                          // 3
    virtual void Close() = 0;                                                         // 4
    // flags is a combination of the kSel bits, and 0 sets none of them. The focus request is a
    // parameter of its own and not one of the bits.
    virtual bool SelectUrl(const std::string& url, uint8_t flags, bool focus) = 0;    // 5
    virtual void ShowUrlLine(const std::string& url, int line) = 0;                   // 6
    virtual void ShowWindow() = 0;                                                    // 7
    virtual void SetTitle(const std::string& text) = 0;                               // 8
    virtual void ShowMessagePane(bool visible) = 0;                                   // 9
    virtual bool IsMessagePaneVisible() = 0;                                          // 10
    virtual bool GetCurtain() = 0;                                                    // 11
    virtual void SetCurtain(bool closed) = 0;                                         // 12
    virtual void FocusNextPane() = 0;                                                 // 13
    virtual void FocusPrevPane() = 0;                                                 // 14
    virtual void PrintView() = 0;                                                     // 15
    virtual bool SetEditorText(const std::string& text) = 0;                          // 16
    virtual bool HighlightEditorLine(int mode, int line, int column) = 0;             // 17
    // Gives back the tab as a plain pointer. A pointer that a caller has kept must not be used
    // after RemoveTab has been called for that tab.
    virtual TBrowserTab* AddTab(const std::string& caption, int imageIndex, uint8_t kind) = 0;  // 18
    virtual void RemoveTab(TBrowserTab* tab) = 0;                                     // 19
    // The result is a pointer, so test it for null before use, as a window need not hold a tab of
    // each kind.
    virtual TBrowserTab* GetTabOfKind(uint8_t kind) = 0;                              // 20
    virtual TBrowserTab* GetCurrentTab() = 0;                                         // 21
    virtual void SelectTabByName(const std::string& name) = 0;                        // 22
    virtual void SelectTab(int index) = 0;                                            // 23
    virtual void SelectTabOfKind(uint8_t kind) = 0;                                   // 24
    virtual void NextPage() = 0;                                                      // 25
    virtual void PrevPage() = 0;                                                      // 26
    virtual void NextMessage() = 0;                                                   // 27
    virtual void PrevMessage() = 0;                                                   // 28
    virtual TAnt_Project* GetProject() = 0;                                           // 29
    virtual TAnt* GetBrowserRoot() = 0;                                               // 30
    virtual TAnt* GetBrowserCurrent() = 0;                                            // 31
    virtual TAnt* GetBrowserCurrentRoot() = 0;                                        // 32
    virtual TAnt* GetContextRoot() = 0;                                               // 33
    virtual TAnt_Container* GetContextContainer() = 0;                                // 34
    virtual TAnt* GetContextCurrent() = 0;                                            // 35
    virtual TAnt* GetContextCurrentRoot() = 0;                                        // 36
    virtual TBrowseForm* GetForm() = 0;                                               // 37
    virtual TAnt* GetBrowserAnchorRoot() = 0;                                         // 38
    virtual TAnt* GetBrowserAnchorCurrent() = 0;                                      // 39
    virtual TAnt* GetContextAnchorRoot() = 0;                                         // 40
    virtual TAnt* GetContextAnchorCurrent() = 0;                                      // 41
    // TBrowserTab::IsCurrent relies on this to decide whether the tab may write to the form's
    // strip and status panels. It is asked often and must give the answer without side effects.
    virtual bool IsCurrentContext(IBrowserContext* context) = 0;                      // 42
    virtual bool AddToOpened(const std::string& url) = 0;                             // 43
    virtual bool OpenInOpened(const std::string& url, uint8_t flag) = 0;              // 44
    // Takes several URLs in one call, where AddToOpened takes one, and gives a single answer for
    // the whole list.
    virtual bool AddUrlsToOpened(const std::vector<std::string>& urls) = 0;           // 45
    virtual bool RemoveFromOpened(const std::string& url) = 0;                        // 46
    virtual void SetCurrentTabIndex(int index) = 0;                                   // 47
    virtual void Activate() = 0;                                                      // 48
    virtual void Deactivate() = 0;                                                    // 49
    // The index of the image is written to the reference, so the caller should give the variable a
    // value before the call.
    virtual void GetTabImageIndex(int tabIndex, int& imageIndex) = 0;                 // 50
    virtual void AdjustTabLabels() = 0;                                               // 51
    virtual void RealignNavigation() = 0;                                             // 52
    virtual void ShowStandardTabs(const std::string& url, bool browser, bool opened, bool directory) = 0;  // 53
    virtual void FindInFiles(const std::string& text, const std::vector<std::string>& paths, bool recurse,
                             bool caseSensitive) = 0;                                 // 54
    virtual void ShowHierarchy(TAnt* node) = 0;                                       // 55
    virtual void FillTabPopup(TMenuModel& menu) = 0;                                  // 56
    // The target is an index here, whereas IBrowserContext::DropOnTab wants the TBrowserTab
    // itself, so the index has to be turned into a tab on the way.
    virtual void DropOnTab(const TDragSource& source, int tabIndex) = 0;              // 57
    // state and accept have the same meaning as in the tab's DragOver, which passes both on to its
    // context unchanged.
    virtual void DragOverTab(const TDragSource& source, int tabIndex, int state, bool& accept) = 0;  // 58
    // TBrowserTab::ShowNode calls this when a node gets its first viewer in the pane and that
    // viewer has an edit view. Showing the node again does not repeat the call while the viewer is
    // kept.
    virtual void AddViewerNodeToOpened(TAnt* viewerNode) = 0;                         // 59
    virtual void RefreshMessagePane() = 0;                                            // 60
    virtual TMVCTree* GetMessageTree() = 0;                                           // 61
    virtual TBrowseFormIntf* GetObject() = 0;                                         // 62
    // A tab's RefreshReadOnly takes no such flag and asks the host whether a compile is running,
    // so the host's state must already have changed when the tabs are refreshed.
    virtual void RefreshViews(bool compiling) = 0;                                    // 63
    virtual void NoOp() = 0;                                                          // 64
    virtual bool SaveModifiedFiles() = 0;                                             // 65
    virtual void ReactivateViews() = 0;                                               // 66
    virtual void GoHome() = 0;                                                        // 67
    virtual void GoBack() = 0;                                                        // 68
    virtual void GoForward() = 0;                                                     // 69
    virtual void RefreshDirectory() = 0;                                              // 70
    virtual void AddToProject() = 0;                                                  // 71
    virtual void RemoveFromProject() = 0;                                             // 72
    virtual void GetBackHint(std::string& text) = 0;                                  // 73
    virtual void GetForwardHint(std::string& text) = 0;                               // 74
    virtual bool CanGoBack() = 0;                                                     // 75
    virtual bool CanGoForward() = 0;                                                  // 76
    virtual bool CanGoHome() = 0;                                                     // 77
    virtual bool CanRefreshDirectory() = 0;                                           // 78
    virtual bool CanAddToProject() = 0;                                               // 79
    virtual bool CanRemoveFromProject() = 0;                                          // 80
    virtual void SyncNavigationHeights(IBrowserContext* context) = 0;                 // 81
    // Handed out as the base interface, so the caller has to query it for the interface it wants.
    virtual void GetAddinBrowser(platform::ComPtr<platform::IInterface>& browser) = 0;          // 82
    virtual bool IsNavigationPaneVisible() = 0;                                       // 83
    virtual bool IsStructurePaneVisible() = 0;                                        // 84
    virtual void SetNavigationPaneVisible(bool visible) = 0;                          // 85
    virtual void SetStructurePaneVisible(bool visible) = 0;                           // 86
    virtual void SetPanes(bool navigation, bool structure) = 0;                       // 87
    virtual void UpdateTitle() = 0;                                                   // 88
    virtual void ShowSelection() = 0;                                                 // 89
    virtual void GetMessageProvider(platform::ComPtr<ITreeProvider>& provider) = 0;             // 90
    virtual void GetDesignMessages(platform::ComPtr<ITreeProvider>& provider) = 0;              // 91
    virtual void GetErrorMessages(platform::ComPtr<ITreeProvider>& provider) = 0;               // 92
    virtual void ShowErrorMessages() = 0;                                             // 93
    virtual void ShowDesignMessages() = 0;                                            // 94
    virtual void AddDesignMessages(const std::string& title, const std::string& text) = 0;  // 95
    virtual void ClearDesignMessages() = 0;                                           // 96
    // The counted pointer keeps the context alive even if its tab goes away in the meantime.
    virtual void GetCurrentContext(platform::ComPtr<IBrowserContext>& context) = 0;             // 97
};

// A popup menu's items as the contexts fill them (the form shows them).
class TMenuModel {
public:
    struct Item {
        // Also the key for Find, so captions should differ if items are to be looked up.
        std::string caption;  // "-" is a separator
        // May be empty, as it is for separators; calling an empty std::function throws, so test it
        // first.
        std::function<void()> onClick;
        int helpContext = 0;
        bool enabled = true, checked = false;
    };
    // Destroys the handlers along with whatever they captured, so it must not be called from
    // inside an onClick that is stored here.
    void Clear() { items.clear(); }
    // Only the first three members are given; enabled stays true and checked false. To add a
    // disabled item, call Add and then set items.back().enabled to false.
    void Add(std::string caption, std::function<void()> onClick = {}, int helpContext = 0) {
        items.push_back({std::move(caption), std::move(onClick), helpContext});
    }
    void AddSeparator() { Add("-"); }
    bool Empty() const { return items.empty(); }
    // Returns the first exact match, so Find("-") gives the first separator, and null means there
    // is none. The pointer leads into the vector and is invalid after Clear, or after an Add that
    // makes the vector grow.
    const Item* Find(const std::string& caption) const {
        for (auto& i : items)
            if (i.caption == caption) return &i;
        return nullptr;
    }
    // Copies the captions in menu order, separators included: Open, a separator and Close give
    // "Open", "-", "Close".
    std::vector<std::string> Captions() const {
        std::vector<std::string> c;
        for (auto& i : items) c.push_back(i.caption);
        return c;
    }
    // Public so that the form can walk the items in order and callers can change one after adding
    // it.
    std::vector<Item> items;
};

}  // namespace ide::browser
