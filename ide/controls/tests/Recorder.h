// Records the notifications of a provider as short texts ("sel 3", "ins 2").
#pragma once

#include <string>
#include <vector>

#include "ide/controls/MvcTreeNodes.h"

namespace ide::testing {

class Recorder : public platform::ComObject<ITreeEvents> {
public:
    std::vector<std::string> log;
    void TreeChanged(ITreeProvider*) override { log.push_back("tree"); }
    void SelectionChanged(ITreeProvider*, int r) override { log.push_back("sel " + std::to_string(r)); }
    void TopRowChanged(ITreeProvider*, int r) override { log.push_back("top " + std::to_string(r)); }
    void RowInserted(ITreeProvider*, int r) override { log.push_back("ins " + std::to_string(r)); }
    void RowsDeleted(ITreeProvider*) override { log.push_back("del"); }
    void RowChanged(ITreeProvider*, int r) override { log.push_back("changed " + std::to_string(r)); }
    void SubtreeChanged(ITreeProvider*, int r, bool moved) override {
        log.push_back("subtree " + std::to_string(r) + (moved ? " moved" : ""));
    }
    void RowExpanded(ITreeProvider*, int r) override { log.push_back("exp " + std::to_string(r)); }
    void RowCollapsed(ITreeProvider*, int r) override { log.push_back("col " + std::to_string(r)); }
    const void* GetObject() override { return this; }
};

}  // namespace ide::testing
