// Where the compiler message lines of each file are now: an array of
// position records per file that the open editor buffer of that file keeps
// moving as text is inserted and deleted above the messages, so that a
// message still goes to its line after the user edited the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ide::editor {
class TEditBuffer;
}

namespace ide::browser {

class TFileMessageLine;

// The records of one file: a 16-bit count, then records of 10 bytes: column
// (16 bits), line (32 bits, 0 marks a free record), the line's handle (32
// bits: an index into this entry's own table, never an address).
class TFileEntry {
public:
    static constexpr int kRecordSize = 10;
    explicit TFileEntry(std::string fileName);
    ~TFileEntry();
    TFileEntry(const TFileEntry&) = delete;
    TFileEntry& operator=(const TFileEntry&) = delete;

    void Add(const TFileMessageLine* line, int lineNumber, int column);
    // The line's position now; false when it has no record or its line was deleted.
    bool Position(const TFileMessageLine* line, int& lineNumber, int& column) const;
    void Attach(editor::TEditBuffer* buffer);
    void Detach();
    editor::TEditBuffer* Buffer() const { return buffer_; }
    int Capacity() const { return capacity_; }
    int Count() const;

private:
    void Register();
    void Unregister();
    uint8_t* Record(int i) const { return array_.get() + 2 + size_t(i) * kRecordSize; }
    std::string fileName_;
    std::unique_ptr<uint8_t[]> array_;
    int capacity_ = 0;
    std::vector<const TFileMessageLine*> handles_;  // handle h is handles_[h - 1]
    editor::TEditBuffer* buffer_ = nullptr;
};

// The entries by file name (compared exactly: file systems here tell case).
class TFileBuffer {
public:
    void Add(const std::string& fileName, const TFileMessageLine* line, int lineNumber, int column);
    TFileEntry* FindEntry(const std::string& fileName) const;
    void AttachEditBuffer(editor::TEditBuffer* buffer);
    void DetachEditBuffer(editor::TEditBuffer* buffer);
    void Clear();

private:
    std::map<std::string, std::unique_ptr<TFileEntry>> entries_;
};

TFileBuffer& MessagePositions();
// The editor tells the positions when it opens and closes a buffer.
void JoinMessagePositionsToEditor();
// The open buffer of a file named in native or internal form, or null.
editor::TEditBuffer* OpenBufferOf(const std::string& fileName);

}  // namespace ide::browser
