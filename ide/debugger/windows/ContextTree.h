// A context tree: one pane of a debugger view or of a floating debugger
// window that shows what the context manager holds: threads, their frames,
// the scopes of a frame with their variables and members, or a list of
// watch expressions. Rows are identified by ids (thread "T(id)", a frame's
// short key, "S(L)" and the like for scopes, a variable's name), so a
// rebuild after a stop keeps the rows open that were open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ide/debugger/windows/ContextManager.h"
#include "ui/Menus.h"
#include "ui/TreeView.h"

namespace ide::debugger {

class TmvcContextTree;

// What a context tree's popup asks of the view or window that holds it.
class IContextTreeHost {
public:
    virtual ~IContextTreeHost() = default;
    // The view shows the frame's source line (frame 1: the top of the stack).
    virtual void ShowFrame(int32_t threadId, int32_t frameNumber) = 0;
    // The view follows another thread.
    virtual void SelectThread(int32_t threadId) = 0;
    // The view's trees that show one frame's data.
    virtual std::vector<TmvcContextTree*> FrameTrees() = 0;
    virtual void AddWatch(const std::string& expression) = 0;
    // An inspector window on the expression; variable: the row's record, whose
    // inspector the window shares (null: the expression is evaluated anew).
    virtual void Inspect(const std::string& expression, int32_t threadId, TcmgrVar* variable) = 0;
    // A value changed: every view of the process shows the stop again.
    virtual void RefreshAll() = 0;
    // The tree's options or watches changed: its settings are saved anew.
    virtual void TreeSettingsChanged(TmvcContextTree& tree) = 0;
    // The word at the caret of the view's source, for "Add New Watch...".
    virtual std::string WordAtCaret() = 0;
};

// Option word bits.
enum : uint16_t {
    kCtShowThreads = 0x0001,
    kCtShowFrames = 0x0002,
    kCtShowData = 0x0004,
    kCtWatches = 0x0008,
    kCtFloatingWatches = 0x0010,
    kCtSelectFollows = 0x0020,
    kCtLineNumber = 0x0040,
    kCtClassName = 0x0080,
    kCtSourceFile = 0x0100,
    kCtAllThreads = 0x0400,
};
inline constexpr uint16_t kDefaultFilterWord = 0x01F7;

class TmvcContextTree {
public:
    TmvcContextTree(ui::Control* parent, TContextManager* manager, uint16_t options, int32_t threadId,
                    const uint16_t filters[3] = nullptr);
    ~TmvcContextTree();
    void Rebuild();
    int32_t GetThreadId() const { return threadId_; }
    void SetThreadId(int32_t id);
    bool IsWatchTree() const { return (options_ & kCtWatches) != 0; }
    uint16_t GetOptions() const { return options_; }
    void AddWatch(const std::string& expression);
    // A watch bound to a variable record (sharing its inspector); the
    // settings are not marked changed.
    void AddBoundWatch(const std::string& expression, TcmgrVar* variable);
    // With notify the settings are marked changed and the tree rebuilt.
    void RemoveAllWatches(bool notify = false);
    const std::vector<std::string>& GetWatchList() const { return watchTexts_; }
    void SetStopped(bool stopped);
    // A thread ended: its watch entries go for the rest of the run (the
    // records let go as orphans), and so do entries that never found their
    // thread; their texts stay in the watch list, so the settings keep them
    // for the next run. A stopped tree is rebuilt; a running one only loses
    // the rows of records that went, since nothing may be read from a
    // debuggee that runs.
    void RemoveThreadWatches(int32_t threadId);
    void ResetFrame() { frameThreadId_ = threadId_, frameNumber_ = 1; }
    // The back end goes: every record is let go and the rows say so.
    void SessionEnded();
    ui::TreeView& Tree() { return *tree_; }
    // The record a row shows, null for none.
    TcmgrBase* RecordOf(ui::TreeView::Row row);
    // Fills and opens a row as the user's opening does.
    void OpenRow(ui::TreeView::Row row);
    void SetHost(IContextTreeHost* host) { host_ = host; }
    const uint16_t* GetFilters() const { return filters_; }
    void SetOptions(uint16_t options, const uint16_t filters[3]);
    // For a tree of one frame's data: the number of the frame shown, 0 when
    // nothing is shown; 0 for other trees.
    int32_t GetShownFrame();
    // A frame tree shows that thread's frame.
    void ShowFrameOf(int32_t threadId, int32_t frameNumber);
    bool Stopped() const { return stopped_; }

    // The popup of a row (null: the tree's own), built as it opens; items
    // that cannot act are disabled.
    ui::PopupMenu& BuildPopup(ui::TreeView::Row row);
    const std::vector<std::unique_ptr<ui::Action>>& PopupItems() const { return items_; }
    // The items a user reaches from the popup.
    void CollapseAll();
    bool SaveToFile(const std::string& path);
    void Properties();
    void AddWatchDialog();
    void EditWatch(TcmgrWatch* watch);
    void RemoveWatch(TcmgrWatch* watch);
    void ToggleHex(TcmgrVar* v);
    void ToggleValue(TcmgrVar* v);
    void ModifyValue(TcmgrVar* v);
    void AdjustRange(TcmgrVar* v);
    void GotoMethod(TcmgrFrame* f);

    // Captions (exposed for the tests of their rules).
    static std::string FrameCaption(const std::string& frameText, uint16_t options);
    static std::string ThreadCaption(const std::string& prefix, ITDebugThread* thread, int32_t id);
    static bool PassesFilter(TcmgrVar* v, const uint16_t filters[3]);

private:
    struct Row;
    void AddRows(ui::TreeView::Row parent, const std::vector<std::shared_ptr<Row>>& rows, int depth);
    std::vector<std::shared_ptr<Row>> RootRows();
    std::vector<std::shared_ptr<Row>> ChildRows(const Row& row);
    void Expanding(ui::TreeView::Row r);
    std::shared_ptr<Row> RowFor(ui::TreeView::Row r);
    void ShowPopup(ui::TreeView::Row row, ui::Point at);
    void Item(const std::string& caption, bool enabled, std::function<void()> run);
    void VariableItems(TcmgrVar* v);
    void SettingsChanged();
    void DropGoneRows();

    std::unique_ptr<ui::TreeView> tree_;
    TContextManager* manager_;
    uint16_t options_;
    uint16_t filters_[3];
    int32_t threadId_;
    int32_t frameThreadId_;
    int32_t frameNumber_ = 1;
    bool stopped_ = false;
    std::vector<std::string> watchTexts_;
    std::vector<TcmgrWatch*> watches_;
    std::vector<bool> parked_;  // the entry's thread ended: neither shown nor evaluated this run
    std::vector<std::pair<ui::TreeView::Row, std::shared_ptr<Row>>> shown_;
    std::set<std::string> open_;
    IContextTreeHost* host_ = nullptr;
    std::unique_ptr<ui::PopupMenu> menu_;
    std::vector<std::unique_ptr<ui::Action>> items_;
};

}  // namespace ide::debugger
