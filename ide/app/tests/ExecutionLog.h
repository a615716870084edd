// The execution log window as far as a run's output goes: the lines it gets.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ide/common/DebuggerServices.h"

namespace ide::app::testing {

struct ExecutionLog : IDebuggerServices {
    std::mutex m;
    std::vector<std::string> lines;
    void PostToLog(IndexedString* tag, IndexedString* line) override {
        std::lock_guard<std::mutex> g(m);
        lines.push_back(line->Text());
        if (tag->Release()) delete tag;
        if (line->Release()) delete line;
    }
    std::string DebugWorkingDirectory() override { return {}; }
    bool Has(const std::string& text) {
        std::lock_guard<std::mutex> g(m);
        for (const auto& l : lines)
            if (l == text) return true;
        return false;
    }
};

}  // namespace ide::app::testing
