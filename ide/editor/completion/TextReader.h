// A reader over text held in memory (the declaration listing of a class
// file, tests); like the editor's copy reader, a snapshot of its own.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "ide/editor/EditReader.h"

namespace ide::editor::completion {

class TTextReader : public TEditReader {
public:
    explicit TTextReader(std::string text) : text_(std::move(text)) {}
    long GetText(int64_t position, char* buffer, long count) override {
        if (position < 0 || count <= 0 || position >= static_cast<int64_t>(text_.size())) return 0;
        size_t n = std::min(static_cast<size_t>(count), text_.size() - static_cast<size_t>(position));
        std::memcpy(buffer, text_.data() + position, n);
        return static_cast<long>(n);
    }
    int32_t GetLineCount() override { return static_cast<int32_t>(std::count(text_.begin(), text_.end(), '\n') + 1); }
    int64_t GetSize() override { return static_cast<int64_t>(text_.size()); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

}  // namespace ide::editor::completion
