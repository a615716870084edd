/*
 * Keeps an open file's text, editor state and parsed structure in step. load creates the module
 * and then the buffer; a text change reported by the module reaches textEdited, which stores a due
 * time for a later parse. parseAndUpdate clears that time and parses, and the structure list is
 * rebuilt under lock_ in updateStructure or structureChanged. Other code rewrites the text through
 * a snapshot object whose destructor applies the difference to the buffer. CheckExternalChanges
 * walks the factory's nodes, where unedited files changed on disk are reloaded, and lets a
 * callback choose among the files reported to it.
 */
#include "ide/ants/filenodes/TextFileNode.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntViewer.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Module.h"
#include "ide/util/PathForm.h"
#include "ide/util/Worker.h"
#include "platform/Dispatcher.h"
#include "platform/Time.h"

namespace ide::ants {

using ide::editor::TEditBuffer;
using ide::editor::TModule;

namespace {
// Shared by all text nodes; a new value counts from the next edit, since a due time already stored
// is not recomputed.
std::atomic<uint64_t> gParseDelay{500};

// Looks only at the owner's write bit. A file that is missing or whose status can't be read counts
// as writable, so a new file can be edited.
bool ReadOnlyOnDisk(const std::string& native) {
    std::error_code ec;
    auto st = std::filesystem::status(native, ec);
    if (ec || !std::filesystem::exists(st)) return false;
    using std::filesystem::perms;
    return (st.permissions() & perms::owner_write) == perms::none;
}

// A DOS date-time (local time) as seconds since 1970.
AntDate FromDosDateTime(uint32_t dos) {
    if (dos == 0) return 0;
    // For example, 0x582163C5 gives 5 * 2 = 10 seconds, minute 30, hour 12, day 1, month 1 - 1 = 0
    // and year 44 + 80 = 124: 1 January 2024, 12:30:10.
    std::tm t{};
    t.tm_sec = static_cast<int>((dos & 0x1f) * 2);
    t.tm_min = static_cast<int>((dos >> 5) & 0x3f);
    t.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
    t.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
    t.tm_mon = static_cast<int>(((dos >> 21) & 0x0f)) - 1;
    t.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
    // A negative value lets mktime work out whether daylight saving applied at that local time.
    t.tm_isdst = -1;
    return static_cast<AntDate>(std::mktime(&t));
}
}  // namespace

uint64_t TAnt_TextFile::ParseDelay() { return gParseDelay.load(); }
void TAnt_TextFile::SetParseDelay(uint64_t ms) { gParseDelay.store(ms); }

TAnt_TextFile::TAnt_TextFile(std::string url, TAntHill* hill, TAntQueen* queen, AntKind kind)
    : TAnt_File(std::move(url), hill, queen, kind) {
    std::string v = ParsedURL() ? ParsedURL()->GetLastTokenValue() : std::string();
    std::string name = ExtractFileName(v);
    // A last token without a file name part is shown whole rather than as a blank name.
    SetDisplayName(name.empty() ? v : name);
    SetImageIndex(21);
}

TAnt_TextFile::~TAnt_TextFile() {
    // Pending parse requests must never reach a freed node.
    WorkerCancelNode(this);
    try {
        // Virtual calls made here reach this class's versions, because the subclass part is
        // already destroyed; a subclass has to release its own state in its own destructor.
        clearStructure(true);
    } catch (...) {
    }
    // From here on structureChanged returns at once and parseAndUpdate builds no structure.
    dyingText_ = true;
    try {
        unload();
    } catch (...) {
    }
}

std::string TAnt_TextFile::NativeFileName() const { return ide::ToNativePath(FilePath()); }

// Serves both the first opening and a reload. The module comes first because the buffer is
// constructed with a pointer to it, so a buffer never exists without a module; isModified and
// setModified rely on that.
void TAnt_TextFile::load() {
    if (!module_) {
        module_ = std::make_unique<TModule>(this);
        module_->OnTextChanged = [this] {
            // While saveSuppression_ is positive, each change uses up one unit instead of
            // scheduling a parse. WriteBack sets it to 99 for its own edits and to 0 afterwards.
            if (saveSuppression_ < 1) textEdited();
            else --saveSuppression_;
        };
    }
    std::string native = NativeFileName();
    if (buffer_) {
        buffer_->KernelState().readOnly = 0;
        buffer_->Reload();
        setReadOnly(ReadOnlyOnDisk(native));
        module_->SetModified(false);
    } else {
        bool exists = std::filesystem::is_regular_file(native);
        module_->SetUntitled(untitled_);
        untitled_ = false;
        setReadOnly(ReadOnlyOnDisk(native));
        buffer_ = std::make_unique<TEditBuffer>(module_.get(), exists, "", native);
        // The debugger shows the file's breakpoints in the new buffer.
        if (Hill()) Hill()->BreakPoints().FileOpened(this);
    }
    afterLoad();
    if (OnAddinNodeEvent) OnAddinNodeEvent(500, this);
}

void TAnt_TextFile::unload() {
    clearStructure(true);
    // The order matters: the breakpoints are told while the buffer still exists, and the buffer
    // goes before the module whose pointer it was given.
    if (buffer_ && Hill()) Hill()->BreakPoints().FileClosed(this);
    buffer_.reset();
    module_.reset();
    afterUnload();
}

void TAnt_TextFile::EnsureLoaded() {
    if (!buffer_) load();
}

TEditBuffer* TAnt_TextFile::GetEditBuffer() {
    EnsureLoaded();
    return buffer_.get();
}

bool TAnt_TextFile::isModified() {
    if (!buffer_) return false;
    return module_->IsModified() || (buffer_->KernelState().stateWord & EK_STATE_MODIFIED) != 0;
}

// Can only set the mark; false is ignored. The mark lives in the buffer and the module, so an
// unopened file is loaded first.
void TAnt_TextFile::setModified(bool flag) {
    if (!flag) return;
    EnsureLoaded();
    buffer_->MarkModified();
    module_->MarkModified();
}

// The date passed in is not kept; the call only marks the text modified.
void TAnt_TextFile::setDate(AntDate) { setModified(true); }

// The date is the buffer's change time, held in DOS form, so asking for it loads an unopened file.
AntDate TAnt_TextFile::getDate() {
    EnsureLoaded();
    return FromDosDateTime(static_cast<uint32_t>(buffer_->ChangeTime()));
}

bool TAnt_TextFile::isLoaded() { return module_ != nullptr || structure_ != nullptr; }

bool TAnt_TextFile::isReadOnly() { return TAnt_File::isReadOnly(); }

// Printing is the viewer's: the file prints as its browser pane shows it.
void TAnt_TextFile::print() {
    if (!Hill()->ViewList().PrintNode(this)) throw EAntError("Show the file in a browser to print it");
}

bool TAnt_TextFile::canUndo() { return buffer_ && buffer_->KernelState().undoAvailable != 0; }
bool TAnt_TextFile::canRedo() { return buffer_ && buffer_->KernelState().redoAvailable != 0; }

void TAnt_TextFile::undo() {
    if (!buffer_) return;
    ide::editor::EkUndo(buffer_->MasterView());
    buffer_->UpdateViews(true);
}

void TAnt_TextFile::redo() {
    if (!buffer_) return;
    ide::editor::EkRedo(buffer_->MasterView());
    buffer_->UpdateViews(true);
}

void TAnt_TextFile::preventUndo() {
    if (buffer_) buffer_->ClearUndo();
}

void TAnt_TextFile::save(bool saveAs, bool) {
    if (!module_ || !buffer_) return;
    if (saveAs) {
        module_->SaveAs(true, true);
    } else {
        buffer_->Save();
        module_->SetModified(false);
    }
    if (OnAddinNodeEvent) OnAddinNodeEvent(503, this);
}

bool TAnt_TextFile::isChangedOnDisk(bool& refreshViews) {
    refreshViews = false;
    if (!buffer_) return false;
    if (buffer_->FileChangedOnDisk()) {
        // Edits of the user are never dropped: a modified buffer is a
        // conflict for the caller to ask about.
        if (isModified()) return true;
        ReloadFromDisk();
        refreshViews = true;
    }
    bool ro = ReadOnlyOnDisk(NativeFileName());
    if (ro == TAnt_File::isReadOnly()) return isModified();
    // A changed write permission is adopted only while there are no unsaved edits; otherwise the
    // node keeps its old read-only state for now.
    if (!isModified()) {
        setReadOnly(ro);
        refreshViews = true;
    }
    return isModified();
}

// The structure is parsed again at once instead of after the delay, but only if one had been built
// already.
void TAnt_TextFile::ReloadFromDisk() {
    load();
    buffer_->RecordFileTime();
    RefreshStructure(true);
}

void TAnt_TextFile::ReloadExternal() {
    if (!buffer_) return;
    buffer_->RecordFileTime();
    ReloadFromDisk();
}

// Records the disk file's time without taking its text, so the user's version stays in the buffer.
void TAnt_TextFile::AcceptExternal() {
    if (buffer_) buffer_->RecordFileTime();
}

std::unique_ptr<TAntTextFileReaderWriter> TAnt_TextFile::createReaderWriter() {
    EnsureLoaded();
    return std::make_unique<TAntTextFileReaderWriter>(this);
}

// ---- parsing and structure ----

void TAnt_TextFile::textEdited() {
    // Each edit replaces the due time, so parsing waits for a pause: with a delay of 500 ms, edits
    // at 1000 and 1300 move it from 1500 to 1800.
    if (hasStructure()) scheduleParse(true, ParseDelay());
    if (Hill()) Hill()->BreakPoints().SourceChanged(this);
}

void TAnt_TextFile::markBreakpoint(TAntBreakPoint* bp, bool isNew) {
    if (!buffer_) return;
    if (isNew)
        buffer_->AddBreakpointLine(bp);
    else
        buffer_->UpdateBreakpointLine(bp);
}

void TAnt_TextFile::unmarkBreakpoint(TAntBreakPoint* bp) {
    if (buffer_) buffer_->RemoveBreakpointLine(bp);
}

void TAnt_TextFile::markLine(int line) {
    if (!buffer_) return;
    buffer_->SetLineFlags(line, ide::editor::kMarkCode);
    buffer_->UpdateViews(false);
}

void TAnt_TextFile::showExecutionPoint(int line, int, bool, int) {
    // A positive line opens the file to show the mark; zero or less only clears it and so never
    // opens a file.
    if (line > 0) EnsureLoaded();
    if (!buffer_) return;
    if (line > 0)
        buffer_->SetExecPoint(line);
    else
        buffer_->ClearExecPoint();
    buffer_->UpdateViews(false);
}

void TAnt_TextFile::clearLineMarks() {
    if (!buffer_) return;
    buffer_->ClearLineFlagsAll(ide::editor::kMarkCode);
    buffer_->UpdateViews(false);
}

// With schedule true this only stores a due time, which ParseDueTime reports; with false it parses
// now on the calling thread and ignores the delay. A std::exception from parse becomes a status
// message, so callers carry on after a failed parse.
void TAnt_TextFile::scheduleParse(bool schedule, uint64_t delayMs) {
    if (schedule) {
        parseDue_.store(platform::MonotonicMs() + delayMs);
        return;
    }
    try {
        parse();
        parsedOnce_ = true;
    } catch (const std::exception& e) {
        Hill()->ShowStatus("Parse fail", e.what());
    }
}

void TAnt_TextFile::parseAndUpdate(bool onlyIfIdle) {
    {
        LockGuard g(lock_);
        // Cleared before the parse starts: an edit made while it runs stores a new due time, which
        // clearing afterwards would wipe out.
        parseDue_.store(0);
    }
    scheduleParse(false, 0);
    // Off the main thread only the parse runs; the structure follows in
    // structureChanged, on the main thread, where the trees read it.
    if (platform::MainDispatcher() && !platform::MainDispatcher()->IsMainThread()) return;
    if (!dyingText_ && autoStructure_) updateStructure(onlyIfIdle, false);
}

void TAnt_TextFile::structureChanged() {
    if (dyingText_) return;
    if (structure_ || true) {
        SuspendNotifications();
        try {
            LockGuard g(lock_);
            // A list built before the latest parse began, or one the subclass calls stale, is
            // dropped so that the next line builds a new one; a current list is kept.
            if (structure_ && (lastStructureBuild_ < lastParseStart_.load() || isStructureStale())) clearStructure(true);
            if (!structure_) buildStructure();
        } catch (...) {
            ResumeNotifications();
            throw;
        }
        ResumeNotifications();
    }
    NotifyStructureChanged();
}

// Returns true only if this call built the list with no parse due. After running a due parse it
// returns false, although structureChanged has dealt with the list. skipIfBuilt counts only
// together with onlyIfIdle.
bool TAnt_TextFile::updateStructure(bool onlyIfIdle, bool skipIfBuilt) {
    if (!hasStructure()) return false;
    if (onlyIfIdle) {
        if (skipIfBuilt && structure_) return false;
        if (WorkerCurrentFile() == this) return false;
    }
    SuspendNotifications();
    struct Resume {
        TAnt* n;
        ~Resume() { n->ResumeNotifications(); }
    } resume{this};
    EnsureLoaded();
    if (parseDue_.load() == 0) {
        LockGuard g(lock_);
        if (structure_ && (lastStructureBuild_ < lastParseStart_.load() || isStructureStale())) clearStructure(true);
        if (!structure_) {
            buildStructure();
            return true;
        }
        return false;
    }
    // The due parse is done here, so its time is zeroed and the worker's request cancelled.
    // parseAndUpdate may call back into updateStructure, which then takes the branch above because
    // parseDue_ is 0.
    parseDue_.store(0);
    WorkerCancelNode(this);
    parseAndUpdate(true);
    // Lifts this call's suspension so that structureChanged can announce the result, then suspends
    // again to balance the guard's destructor.
    ResumeNotifications();
    structureChanged();
    SuspendNotifications();
    return false;
}

void TAnt_TextFile::clearStructure(bool release) {
    if (!release || !structure_) return;
    std::vector<TAnt*>* list = structure_;
    // Detached before the nodes are released, so code run by DecUsage can't find a half-released
    // list. Each entry gives back one use, so buildStructure must hold one for each.
    structure_ = nullptr;
    for (TAnt* n : *list) n->DecUsage();
    delete list;
}

const std::vector<TAnt*>* TAnt_TextFile::getStructure() {
    NotifyChanging(ckContent);
    updateStructure(true, false);
    // An empty list is handed out as null, so callers have one way to see that there is nothing; a
    // later call builds again.
    if (structure_ && structure_->empty()) {
        delete structure_;
        structure_ = nullptr;
    }
    NotifyChanged(ckContent);
    return structure_;
}

void TAnt_TextFile::RefreshStructure(bool reparse) {
    if (!structure_) return;
    NotifyChanging(ckContent);
    NotifyChanging(ckStructure);
    if (reparse) scheduleParse(false, 0);
    {
        LockGuard g(lock_);
        clearStructure(true);
        buildStructure();
    }
    NotifyChanged(ckStructure);
    NotifyChanged(ckContent);
}

void TAnt_TextFile::NotifyStructureChanged() {
    notifying_ = true;
    try {
        NotifyChanged(ckStructure);
        NotifyChanged(ckContent);
    } catch (...) {
        notifying_ = false;
        throw;
    }
    notifying_ = false;
}

// ---- files changed on disk ----

void CheckExternalChanges(TAntFactory& factory, const ChooseFiles& choose) {
    // choose may lead to this function being called again while it waits for an answer; the flag
    // makes such calls return before they take the save lock.
    static bool choosing = false;
    if (choosing) return;  // the list being decided on is the one to answer
    LockGuard g(factory.SaveLock());
    std::vector<TAnt_TextFile*> changed;
    std::vector<TAnt*> held;
    for (TAnt* n : factory.ListAnts(true, false)) {
        auto* t = dynamic_cast<TAnt_TextFile*>(n);
        if (!t) continue;
        bool refresh = false;
        if (t->isChangedOnDisk(refresh)) changed.push_back(t);
        if (refresh && t->Buffer()) t->Buffer()->UpdateViews(true);
    }
    if (changed.empty()) return;
    for (TAnt_TextFile* t : changed) {
        // Holds a use of each node while choose runs; the Release object gives it back on every
        // way out, exceptions included.
        t->IncUsage();
        held.push_back(t);
    }
    struct Release {
        std::vector<TAnt*>& held;
        ~Release() {
            for (TAnt* n : held) n->DecUsage();
        }
    } release{held};
    std::vector<std::string> names;
    for (TAnt_TextFile* t : changed) names.push_back(t->NativeFileName());
    // names, ticked and changed share their indexes, so choose must keep the order and size of
    // ticked.
    std::vector<bool> ticked(names.size(), true);
    choosing = true;
    bool ok = false;
    try {
        ok = choose && choose(names, ticked);
    } catch (...) {
        choosing = false;
        throw;
    }
    choosing = false;
    if (!ok) return;
    for (size_t i = 0; i < changed.size(); ++i) {
        if (ticked[i]) {
            changed[i]->ReloadExternal();
            if (changed[i]->Buffer()) changed[i]->Buffer()->UpdateViews(true);
        } else {
            changed[i]->AcceptExternal();
        }
    }
}

// ---- reader/writer ----

TAntTextFileReaderWriter::TAntTextFileReaderWriter(TAnt_TextFile* node) : node_(node), buffer_(node->Buffer()) {
    node_->BeginReadWrite();
    auto reader = buffer_->CreateReader();
    snapshot_.assign(reader->Text().begin(), reader->Text().end());
    text_ = snapshot_;
    // The stamp belongs to the snapshot; WriteBack compares it to tell whether the buffer changed
    // in between.
    changeStamp_ = buffer_->ChangeTime();
}

TAntTextFileReaderWriter::~TAntTextFileReaderWriter() {
    // Edits reach the buffer only here, so other code sees them once this object is gone.
    // Exceptions stop here, so EndReadWrite still balances the constructor's BeginReadWrite.
    if (written_) {
        try {
            WriteBack();
        } catch (...) {
            failed_ = true;
        }
    }
    node_->EndReadWrite();
}

int64_t TAntTextFileReaderWriter::Read(int64_t offset, char* dest, int64_t count) const {
    int64_t size = GetSize();
    if (offset < 0 || offset >= size || count <= 0) return 0;
    // With 10 characters, a read of 5 at offset 8 copies 2 and returns 2; no terminating zero is
    // added.
    int64_t n = std::min(count, size - offset);
    std::memcpy(dest, text_.data() + offset, static_cast<size_t>(n));
    return n;
}

int64_t TAntTextFileReaderWriter::Write(int64_t offset, const char* source, int64_t count) {
    written_ = true;
    if (offset < 0 || count < 0) return 0;
    // Writing past the end pads with spaces: in a text of 10, two characters at offset 12 follow
    // two spaces and make 14. A zero byte in source ends the copying, and later positions keep
    // what they held.
    if (static_cast<int64_t>(text_.size()) < offset + count) text_.resize(static_cast<size_t>(offset + count), ' ');
    for (int64_t i = 0; i < count && source[i] != '\0'; ++i) text_[static_cast<size_t>(offset + i)] = source[i];
    return count;
}

int64_t TAntTextFileReaderWriter::Insert(int64_t offset, const char* source, int64_t count) {
    written_ = true;
    // An offset beyond the end appends. Unlike Write, this copies zero bytes too.
    offset = std::clamp<int64_t>(offset, 0, GetSize());
    text_.insert(static_cast<size_t>(offset), source, static_cast<size_t>(std::max<int64_t>(0, count)));
    return count;
}

int64_t TAntTextFileReaderWriter::Delete(int64_t offset, int64_t count) {
    written_ = true;
    offset = std::clamp<int64_t>(offset, 0, GetSize());
    count = std::clamp<int64_t>(count, 0, GetSize() - offset);
    text_.erase(static_cast<size_t>(offset), static_cast<size_t>(count));
    return count;
}

void TAntTextFileReaderWriter::WriteBack() {
    if (buffer_->ChangeTime() != changeStamp_) {
        failed_ = true;
        node_->Hill()->ShowError("Write aborted: KRO buffer is out of date");
        return;
    }
    WorkerFlush(true, true, true);
    node_->saveSuppression_ = 99;
    // The first differing position, then the common tail of both texts.
    size_t from = 0, oldLen = snapshot_.size(), newLen = text_.size();
    while (from < oldLen && from < newLen && snapshot_[from] == text_[from]) ++from;
    // For "abcd" changed to "abXd", from is 2 and both ends stop at 3, so "c" is deleted and "X"
    // inserted. Stopping at from keeps tail and head apart: "aa" to "aaa" inserts one "a" at 2.
    size_t oldEnd = oldLen, newEnd = newLen;
    while (oldEnd > from && newEnd > from && snapshot_[oldEnd - 1] == text_[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    if (from < oldEnd || from < newEnd) {
        auto writer = buffer_->CreateWriter();
        // CopyTo and DeleteTo take positions in the old text, hence oldEnd and not newEnd.
        if (from > 0) writer->CopyTo(static_cast<int64_t>(from));
        if (from < oldEnd) writer->DeleteTo(static_cast<int64_t>(oldEnd));
        if (from < newEnd) writer->Insert(text_.substr(from, newEnd - from));
    }
    if (!leaveClean_) node_->setModified(true);
    buffer_->UpdateViews(true);
    node_->saveSuppression_ = 0;
    node_->afterWriteBack();
}

}  // namespace ide::ants
