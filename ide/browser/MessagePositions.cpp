/*
 * Keeps, for each file with messages, a block of records whose address is handed to the editor
 * buffer of that file, which updates the lines in place. A TFileEntry owns its block and registers
 * it as a line watch while a buffer is attached; the block must be unregistered before it is freed
 * or replaced. TFileBuffer finds entries by name and passes on the editor's attach and detach
 * calls.
 */
#include "ide/browser/MessagePositions.h"

#include <algorithm>
#include <cstring>

#include "ide/editor/EditBuffer.h"
#include "ide/editor/EkCommands.h"
#include "ide/util/PathForm.h"

namespace ide::browser {

namespace {

// Fields are copied with memcpy because the packed records put them at unaligned addresses. Record
// 1, for example, starts at byte 12, with its line at byte 14 and its handle at byte 18.
uint16_t ReadCount(const uint8_t* a) {
    uint16_t n;
    std::memcpy(&n, a, 2);
    return n;
}

void WriteCount(uint8_t* a, uint16_t n) { std::memcpy(a, &n, 2); }

}  // namespace

namespace {
// An empty name matches nothing, not even a buffer whose own name is empty.
bool NamesBuffer(const std::string& fileName, const editor::TEditBuffer* b) {
    const std::string& f = b->FileName();
    return !fileName.empty() && (f == fileName || f == ToInternalPath(fileName) || f == ToNativePath(fileName));
}
}  // namespace

editor::TEditBuffer* OpenBufferOf(const std::string& fileName) {
    for (editor::TEditBuffer* b : editor::EditBuffers())
        if (NamesBuffer(fileName, b)) return b;
    return nullptr;
}

TFileEntry::TFileEntry(std::string fileName) : fileName_(std::move(fileName)) {}

// Runs before the members are destroyed, so the watch is removed while the block still exists.
TFileEntry::~TFileEntry() { Unregister(); }

int TFileEntry::Count() const { return array_ ? ReadCount(array_.get()) : 0; }

void TFileEntry::Register() {
    if (buffer_ && array_) editor::EkAddLineWatch(buffer_->MasterView(), nullptr, this, array_.get(), kRecordSize);
}

void TFileEntry::Unregister() {
    // A buffer closed without telling us took its watches with it.
    const auto& open = editor::EditBuffers();
    // The pointer is only compared with the open buffers here, not followed, because the buffer
    // may already be destroyed.
    if (buffer_ && std::find(open.begin(), open.end(), buffer_) == open.end()) buffer_ = nullptr;
    if (buffer_ && array_) editor::EkRemoveLineWatch(buffer_->MasterView(), array_.get());
}

void TFileEntry::Attach(editor::TEditBuffer* buffer) {
    // Attaching the same buffer again would otherwise take the watch off and put it back.
    if (buffer == buffer_) return;
    Unregister();
    buffer_ = buffer;
    Register();
}

void TFileEntry::Detach() {
    Unregister();
    buffer_ = nullptr;
}

void TFileEntry::Add(const TFileMessageLine* line, int lineNumber, int column) {
    const auto& open = editor::EditBuffers();
    if (buffer_ && std::find(open.begin(), open.end(), buffer_) == open.end()) buffer_ = nullptr;
    if (!buffer_) buffer_ = OpenBufferOf(fileName_);
    int slot = -1;
    if (!array_) {
        capacity_ = 5;
        array_.reset(new uint8_t[2 + size_t(capacity_) * kRecordSize]());
        WriteCount(array_.get(), 1);
        Register();
        slot = 0;
    } else {
        int n = Count();
        for (int i = 0; i < n && slot < 0; ++i) {
            int32_t l;
            std::memcpy(&l, Record(i) + 2, 4);
            // A record whose line has become 0 is taken over before the block grows.
            if (l == 0) slot = i;
        }
        if (slot < 0) {
            if (n >= capacity_) {
                // Grown by five records; the editor is given the new block.
                Unregister();
                // The editor holds the old block's address, so the watch comes off before the
                // block is replaced and goes on again with the new one. The first growth goes from
                // 52 to 102 bytes, and the old 52 are copied.
                std::unique_ptr<uint8_t[]> grown(new uint8_t[2 + size_t(capacity_ + 5) * kRecordSize]());
                std::memcpy(grown.get(), array_.get(), 2 + size_t(capacity_) * kRecordSize);
                array_ = std::move(grown);
                capacity_ += 5;
                Register();
            }
            slot = n;
            WriteCount(array_.get(), uint16_t(n + 1));
        }
    }
    handles_.push_back(line);
    // Handles count from 1, so 0 in a zeroed record refers to no line. The third line added gets
    // handle 3 and is found at handles_[2]; a reused record gets a new handle, so its former line
    // no longer finds it.
    uint32_t handle = uint32_t(handles_.size());
    uint16_t col = uint16_t(column & 0xFFFF);
    int32_t l = lineNumber;
    uint8_t* r = Record(slot);
    std::memcpy(r, &col, 2);
    std::memcpy(r + 2, &l, 4);
    std::memcpy(r + 6, &handle, 4);
}

bool TFileEntry::Position(const TFileMessageLine* line, int& lineNumber, int& column) const {
    int n = Count();
    for (int i = 0; i < n; ++i) {
        uint32_t handle;
        std::memcpy(&handle, Record(i) + 6, 4);
        if (handle == 0 || handle > handles_.size() || handles_[handle - 1] != line) continue;
        int32_t l;
        uint16_t c;
        std::memcpy(&c, Record(i), 2);
        std::memcpy(&l, Record(i) + 2, 4);
        // The record exists but its line is gone; the caller's values stay as they were.
        if (l <= 0) return false;
        lineNumber = l;
        column = c;
        return true;
    }
    return false;
}

void TFileBuffer::Add(const std::string& fileName, const TFileMessageLine* line, int lineNumber, int column) {
    auto& entry = entries_[fileName];
    if (!entry) entry = std::make_unique<TFileEntry>(fileName);
    entry->Add(line, lineNumber, column);
}

TFileEntry* TFileBuffer::FindEntry(const std::string& fileName) const {
    auto it = entries_.find(fileName);
    return it == entries_.end() ? nullptr : it->second.get();
}

void TFileBuffer::AttachEditBuffer(editor::TEditBuffer* buffer) {
    // The walk does not stop at the first match: entries named in native and in internal form can
    // belong to the same buffer.
    for (auto& [name, entry] : entries_)
        if (NamesBuffer(name, buffer)) entry->Attach(buffer);
}

void TFileBuffer::DetachEditBuffer(editor::TEditBuffer* buffer) {
    for (auto& [name, entry] : entries_)
        if (entry->Buffer() == buffer) entry->Detach();
}

// Destroying the entries also takes their watches off the buffers that are still open.
void TFileBuffer::Clear() { entries_.clear(); }

TFileBuffer& MessagePositions() {
    static TFileBuffer buffer;
    return buffer;
}

void JoinMessagePositionsToEditor() {
    editor::EditorHooks().AttachMessageLines = [](editor::TEditBuffer* b) { MessagePositions().AttachEditBuffer(b); };
    editor::EditorHooks().DetachMessageLines = [](editor::TEditBuffer* b) { MessagePositions().DetachEditBuffer(b); };
}

}  // namespace ide::browser
