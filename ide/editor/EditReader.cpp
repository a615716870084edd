/*
 * Gives other code two ways to reach a buffer's text. The reader copies the saved form once under
 * the buffer lock and then answers from that copy. The writer keeps the lock from constructor to
 * destructor and walks through the old text: CopyTo keeps a stretch, DeleteTo drops one, Insert
 * adds at the current place. Its destructor restores the kernel settings, settles undo and
 * refreshes the views.
 */
#include "ide/editor/EditReader.h"

#include <algorithm>
#include <cstring>

#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Module.h"
#include "platform/FileTime.h"

namespace ide::editor {

namespace {
constexpr uint16_t kStateEdited = 0x2;
}

TEditCopyReader::TEditCopyReader(TEditBuffer* buffer) {
    // Held across both steps, so the line count and the copied text belong to the same state.
    LockGuard g(buffer->GetLock());
    lines_ = EkLineCount(buffer->MasterView());
    MemoryStream* memory = new MemoryStream(&data_);
    VirtualStream stream(memory);
    buffer->SaveToStream(stream);
}

long TEditCopyReader::GetText(int64_t position, char* buffer, long count) {
    if (position < 0 || position >= static_cast<int64_t>(data_.size()) || count <= 0) return 0;
    // With 10 bytes held, position 8 and count 5 give 2.
    long n = static_cast<long>(std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - position));
    std::memcpy(buffer, data_.data() + position, static_cast<size_t>(n));
    return n;
}

TEditWriter::TEditWriter(TEditBuffer* buffer, bool undoable, EkView* view)
    : view_(view), undoable_(undoable), buffer_(buffer) {
    buffer_->Lock();
    try {
        EkBufferState& s = *view_->buffer;
        savedMode_ = s.modeWord;
        savedBlockMode_ = EkGetBlockMode(view_);
        EkSetBlockMode(view_, 3);
        uint32_t m = s.modeWord;
        m &= ~(EK_MODE_KEEP_TRAILING | EK_MODE_OPTIMAL_FILL);
        m |= EK_MODE_INSERT | EK_MODE_BEYOND_EOF;
        if (undoable_) {
            m &= ~EK_MODE_GROUP_UNDO;
            s.modeWord = m;
            EkBeginUndoGroup(view_);
        } else {
            s.modeWord = m | EK_MODE_NO_UNDO;
        }
        savedHighlighter_ = EkGetHighlighter(view_);
        EkSetHighlighter(view_, 0);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the lock must be released
        // here.
        buffer_->Unlock();
        throw;
    }
}

TEditWriter::~TEditWriter() {
    EkBufferState& s = *view_->buffer;
    // Whether the text changed, decided before any view refresh clears the
    // kernel's edited bit.
    bool edited = changed_ || (s.stateWord & kStateEdited);
    EkSetBlockMode(view_, savedBlockMode_);
    s.modeWord = savedMode_;
    EkSetHighlighter(view_, savedHighlighter_);
    EkEndSequence(view_);
    // The group this writer opened is always closed.
    if (undoable_)
        EkEndUndoGroup(view_);
    else if (edited)
        EkClearUndoHistory(view_);
    int32_t count = std::max(1, s.lineCount);
    for (IEditView* v : buffer_->Views()) {
        EkView* k = v->KernelView();
        int32_t line = k->cursorLine, top = k->topLine;
        k->cursorLine = line < count ? line : count;
        k->topLine = top < count ? top : count;
    }
    if (edited) {
        s.stateWord &= static_cast<uint16_t>(~kStateEdited);
        buffer_->SetChangeTime(static_cast<int32_t>(platform::CurrentDosDateTime()));
        if (TModule* m = buffer_->Module()) m->Modified();
    }
    buffer_->UpdateViews(false);
    buffer_->Unlock();
}

void TEditWriter::CheckWritable() {
    // Read as signed, so 1 to 32767 block the edit while 0xFFFF, being -1, does not.
    if (static_cast<int16_t>(view_->buffer->readOnly) > 0)
        throw std::runtime_error(FormatMessage("The edit buffer of '%s' is marked read-only", {buffer_->FileName()}));
}

void TEditWriter::CopyTo(int64_t offset) {
    // sourceOffset_ counts in the old text, pos_ in the changed one. CopyTo(10), DeleteTo(15),
    // CopyTo(20) leaves sourceOffset_ at 20 but pos_ only 15 characters in.
    int64_t delta = offset - sourceOffset_;
    if (delta != 0) EkMovePos(view_, &pos_, static_cast<int32_t>(delta), true);
    sourceOffset_ = offset;
}

void TEditWriter::DeleteTo(int64_t offset) {
    CheckWritable();
    int64_t delta = offset - sourceOffset_;
    if (delta > 0) EkDeleteRange(view_, pos_, static_cast<int32_t>(delta));
    sourceOffset_ = offset;
    if (!undoable_) changed_ = changed_ || (view_->buffer->stateWord & kStateEdited);
}

void TEditWriter::Insert(const std::string& text) {
    if (text.empty()) return;
    CheckWritable();
    EkSetCursor(view_, EkPos{pos_.column, pos_.line});
    // The write position as the kernel placed the cursor; the text before it
    // stays as it is, so the walk past the insertion can start from there.
    EkPos at = EkCursorTextPos(view_);
    pos_.column = at.column;
    pos_.line = at.line;
    EkInsertText(view_, text);
    EkEndSequence(view_);
    // Steps over the new text so that later edits land behind it; sourceOffset_ stays, since no
    // old text was consumed.
    EkMovePos(view_, &pos_, static_cast<int32_t>(text.size()), true);
    // The destructor writes savedMode_ back, so this bit remains set after the writer is gone.
    savedMode_ |= EK_MODE_BLOCK_HIDDEN;
    if (!undoable_) changed_ = changed_ || (view_->buffer->stateWord & kStateEdited);
}

}  // namespace ide::editor
