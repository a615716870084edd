// A context tree: one pane of a debugger view or of a floating debugger
// window that shows what the context manager holds: threads, their frames,
// the scopes of a frame with their variables and members, or a list of
// watch expressions. Rows are identified by ids (thread "T(id)", a frame's
// short key, "S(L)" and the like for scopes, a variable's name), so a
// rebuild after a stop keeps the rows open that were open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/windows/ContextManager.h"
#include "ui/TreeView.h"

namespace ide::debugger {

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
    void RemoveAllWatches();
    const std::vector<std::string>& GetWatchList() const { return watchTexts_; }
    void SetStopped(bool stopped);
    void ResetFrame() { frameThreadId_ = threadId_, frameNumber_ = 1; }
    // The back end goes: every record is let go and the rows say so.
    void SessionEnded();
    ui::TreeView& Tree() { return *tree_; }
    // Fills and opens a row as the user's opening does.
    void OpenRow(ui::TreeView::Row row);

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
    std::vector<std::pair<ui::TreeView::Row, std::shared_ptr<Row>>> shown_;
    std::set<std::string> open_;
};

}  // namespace ide::debugger
