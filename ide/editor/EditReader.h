// The two text interfaces over an editor buffer: a reader over a private
// snapshot (usable on any thread) and a writer that applies positional
// edits as one change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <editkernel/EkKernel.h>

#include "ide/util/Stream.h"

namespace ide::editor {

class TEditBuffer;

class TEditReader {
public:
    virtual ~TEditReader() = default;
    // Bytes copied from the offset into the buffer (at most count).
    virtual long GetText(int64_t position, char* buffer, long count) = 0;
    virtual int32_t GetLineCount() = 0;
    virtual int64_t GetSize() = 0;
};

// A copy of the whole text as saved, taken under the buffer lock.
class TEditCopyReader : public TEditReader {
public:
    explicit TEditCopyReader(TEditBuffer* buffer);
    long GetText(int64_t position, char* buffer, long count) override;
    int32_t GetLineCount() override { return lines_; }
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
    const std::vector<char>& Text() const { return data_; }

private:
    std::vector<char> data_;
    int32_t lines_ = 0;
};

// Edits in offsets of the text as it was when the writer started. Holds the
// buffer lock for its whole life.
class TEditWriter {
public:
    // Raises when the writer cannot start (nothing is left locked).
    TEditWriter(TEditBuffer* buffer, bool undoable, EkView* view);
    ~TEditWriter();
    TEditWriter(const TEditWriter&) = delete;
    TEditWriter& operator=(const TEditWriter&) = delete;

    void CopyTo(int64_t offset);
    void DeleteTo(int64_t offset);
    void Insert(const std::string& text);

private:
    void CheckWritable();
    EkView* view_;
    EkTextCursor pos_{0, 0, 1, 0};
    int64_t sourceOffset_ = 0;
    uint32_t savedMode_ = 0;
    uint8_t savedHighlighter_ = 0;
    bool changed_ = false;
    bool undoable_;
    uint8_t savedBlockMode_ = 0;
    TEditBuffer* buffer_;
};

}  // namespace ide::editor
