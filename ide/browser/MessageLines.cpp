/*
 * Holds the messages of a build in order, owns them and tells listeners after a change. A line
 * added to the program's list also gets a position record, and Show later asks that record where
 * the message has moved to before it calls ShowPosition. Other TLineBuffer objects work the same
 * but leave the position records alone.
 */
#include "ide/browser/MessageLines.h"

#include <algorithm>

#include "ide/browser/MessagePositions.h"
#include "ide/editor/EditBuffer.h"

namespace ide::browser {

namespace {
// Blanks and tabs inside the text stay; a text made of nothing else gives "", so a compiler
// message with such a file name counts as having no file.
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
}  // namespace

TFileMessageLine::TFileMessageLine(std::string fileName, std::string message, int column, int line)
    : fileName_(std::move(fileName)), message_(std::move(message)), column_(column), line_(line) {}

// Position leaves line and column untouched when it returns false, so a message without a usable
// record is shown where it was first reported.
void TFileMessageLine::Show(bool open) {
    auto& show = (owner ? *owner : MessageLines()).ShowPosition;
    if (!show || fileName_.empty()) return;
    // Where the message is now, after the user's edits above it.
    int line = line_, column = column_;
    if (TFileEntry* e = MessagePositions().FindEntry(fileName_)) e->Position(this, line, column);
    show(fileName_, line, column, open);
}

const char* MessageKindName(int kind) {
    switch (kind) {
        case 0: return "Hint";
        case 1: return "Warning";
        case 2: return "Error";
        default: return "Fatal Error";
    }
}

TCompilerMsgLine::TCompilerMsgLine(int kind, std::string message, int column, int line, std::string fileName)
    : TFileMessageLine(Trimmed(fileName), std::move(message), column, line), kind_(kind) {}

std::string TCompilerMsgLine::GetText() const {
    std::string kind = MessageKindName(kind_);
    if (HasFile()) return kind + ": (" + std::to_string(Line()) + ") " + Message() + ".";
    return kind + ": " + Message() + ".";
}

std::string TCompilerMsgLine::DrawText() const {
    return std::string(MessageKindName(kind_)) + ": " + GetFileName() + "(" + std::to_string(Line()) +
           "): " + Message() + ".";
}

void TLineBuffer::Add(std::unique_ptr<TLine> line) {
    if (!line) return;
    line->owner = this;
    // The raw pointer f stays valid after the move below, because moving a unique_ptr does not
    // move the line itself.
    if (auto* f = dynamic_cast<TFileMessageLine*>(line.get()); f && !f->GetFileName().empty() && this == &MessageLines())
        MessagePositions().Add(f->GetFileName(), f, f->Line(), f->Column());
    lines_.push_back(std::move(line));
    Changed();
}

void TLineBuffer::Clear() {
    // The position entries hold plain pointers to the lines, so they go before the lines are
    // destroyed.
    if (this == &MessageLines()) MessagePositions().Clear();
    lines_.clear();
    // The message an editor marked as the current one is gone with them.
    ide::editor::ReleaseCurrentSourceMessage();
    Changed();
}

TLine* TLineBuffer::GetLine(int index) const {
    return index >= 0 && index < Count() ? lines_[index].get() : nullptr;
}

int TLineBuffer::AddChangeListener(std::function<void()> listener) {
    // Ids start at 1 and are not reused, which leaves 0 free to mean "no listener".
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
}

void TLineBuffer::RemoveChangeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void TLineBuffer::Changed() {
    // A listener may remove itself or others while being told.
    auto copy = listeners_;
    // Each id is looked up again just before its call, so a listener removed by an earlier one is
    // skipped. One added meanwhile waits for the next change.
    for (auto& [id, fn] : copy)
        if (std::any_of(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; })) fn();
}

TLineBuffer& MessageLines() {
    static TLineBuffer buffer;
    return buffer;
}

}  // namespace ide::browser
