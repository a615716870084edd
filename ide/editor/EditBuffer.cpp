/*
 * Keeps the text of an open file in a kernel buffer behind a master view, loads and saves it
 * through a virtual file system, and keeps breakpoint, execution, message and located marks on its
 * lines. The constructor takes a reference on the editors, creates the kernel buffer, applies the
 * options and then loads the text; the destructor undoes this and gives the reference back last.
 * The first reference starts the kernel and keyboard, and the last one stops them. Saving writes a
 * work file first and then swaps it in. The kernel renumbers watched lines as the text changes and
 * reports back through BreakpointWatch.
 */
#include "ide/editor/EditBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ide/ants/AntHill.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Keyboard.h"
#include "ide/editor/Module.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/FileHandle.h"
#include "platform/FileReplace.h"
#include "platform/FileTime.h"

namespace ide::editor {

namespace {

// One record for the whole program, naming the buffer that holds the current message or located
// line. The destructor clears it if it names the dying buffer.
struct CurrentSourceRecord {
    TEditBuffer* buffer = nullptr;
    bool message = false;  // a compiler-message line, else a located line
    int line = 0;
};

CurrentSourceRecord& Current() {
    static CurrentSourceRecord record;
    return record;
}

int gRefCount = 0;
// Newest first, since the constructor inserts at the front; the pointers are not owned.
std::vector<TEditBuffer*> gBuffers;
EditorsStartupHooks gStartupHooks;
TEditorHooks gHooks;
// Up while BreakpointWatch walks the array. Adding, updating or removing a breakpoint line returns
// at once meanwhile, so a notification set off by the walk cannot change the array under it.
bool gInBreakpointCallback = false;

// Bracket pairs for Java and C-like text: length, two flags, opening and
// closing characters padded to two bytes.
const uint8_t kPairTable[7][7] = {
    {2, 1, 1, '/', '*', '*', '/'}, {1, 1, 0, '(', 0, 0, ')'}, {1, 1, 0, '[', 0, 0, ']'}, {1, 1, 0, '{', 0, 0, '}'},
    {1, 1, 0, '<', 0, 0, '>'},     {1, 0, 0, '\'', 0, 0, '\''}, {1, 0, 0, '"', 0, 0, '"'},
};

// A finished save clears all three bits, while MarkModified raises only the first.
constexpr uint16_t kStateModified = 0x1, kStateEdited = 0x2, kStateStatusModified = 0x200;
constexpr unsigned kOpenReadDenyNone = 64;
constexpr unsigned kOpenCreate = platform::file_mode::kCreate;

// Each failure undoes the steps before it in reverse order and throws on. EditorsAddRef has not
// counted yet, so the next buffer tries the start again.
void EditorsStartup() {
    EdKernelLoad();
    try {
        KbdStart();
    } catch (...) {
        EdKernelUnload();
        throw;
    }
    try {
        if (gStartupHooks.startup) gStartupHooks.startup();
    } catch (...) {
        KbdStop();
        EdKernelUnload();
        throw;
    }
}

void EditorsShutdown() {
    if (gStartupHooks.shutdown) {
        // An exception from the hook stops here so that the keyboard and kernel are still
        // released; this also runs from a destructor, where a throw would end the program.
        try {
            gStartupHooks.shutdown();
        } catch (...) {
        }
    }
    KbdStop();
    EdKernelUnload();
}

// Valid only while the kernel is loaded, because the binding's option object is created and
// deleted with it.
TEditorOptions& Options() { return *Binding().editorOptions; }

void ShowError(const std::string& text) {
    if (gHooks.ShowError) gHooks.ShowError(text);
}

struct StreamContext {
    VirtualStream* stream;
};

// A failing stream answers -1, the kernel's failure: 0 would mean the end of
// the text, and a file cut short would load, or save, as if it were whole.
int32_t ReadFromStream(int32_t count, char* buffer, void* context) {
    // Exceptions become a failure code here, so that none is thrown through the kernel's own
    // frames.
    try {
        long n = static_cast<StreamContext*>(context)->stream->Read(buffer, count);
        return n < 0 ? -1 : static_cast<int32_t>(n);
    } catch (...) {
        return -1;
    }
}

// Anything short of the whole count (a full disk) is a failure.
int32_t WriteToStream(int32_t count, const char* buffer, void* context) {
    try {
        long n = static_cast<StreamContext*>(context)->stream->Write(buffer, count);
        // If 4096 bytes were asked for and 4000 written, the answer is -1, not 4000.
        return n == count ? count : -1;
    } catch (...) {
        return -1;
    }
}

}  // namespace

TEditorHooks& EditorHooks() { return gHooks; }

void SetEditorsStartupHooks(EditorsStartupHooks hooks) { gStartupHooks = std::move(hooks); }

void EditorsAddRef() {
    // Start-up and shutdown run on the main thread only.
    if (gRefCount == 0) EditorsStartup();
    ++gRefCount;
}

void EditorsRelease() {
    if (gRefCount <= 0) return;
    // The kernel goes with the last reference, so a holder must destroy its kernel buffers before
    // releasing.
    if (--gRefCount == 0) EditorsShutdown();
}

int EditorsRefCount() { return gRefCount; }

const std::vector<TEditBuffer*>& EditBuffers() { return gBuffers; }

TEditBuffer* FindEditBuffer(const std::string& fileName) {
    for (TEditBuffer* b : gBuffers)
        if (AnsiSameText(b->FileName(), fileName)) return b;
    return nullptr;
}

void RestartLineTrackingAll() {
    for (TEditBuffer* b : gBuffers) EkRestartLineTracking(b->MasterView());
}

// ---- TEditBuffer ----

TEditBuffer::TEditBuffer(TModule* module, bool load, const std::string& fileSystemName, const std::string& fileName,
                         VirtualFileSystem* modelFs)
    : modelFs_(modelFs), fileName_(fileName), module_(module) {
    // Comes before Open, because loading already needs fs_.
    InstallFileSystem(fileSystemName);
    // Only the first buffer of a module becomes the module's buffer; the cleanup paths clear the
    // link only if it still names this buffer.
    if (module_ && !module_->Buffer()) module_->SetBuffer(this);
    gBuffers.insert(gBuffers.begin(), this);
    try {
        Open(fileName, load);
    } catch (...) {
        // The destructor does not run when a constructor throws, so everything done so far is
        // undone here by hand. The kernel buffer goes before EditorsRelease, which may unload the
        // kernel.
        gBuffers.erase(std::find(gBuffers.begin(), gBuffers.end(), this));
        if (module_ && module_->Buffer() == this) module_->SetBuffer(nullptr);
        if (master_) {
            EdDestroyKernelBuffer(Binding().kernel, master_);
            std::free(master_);
        }
        std::free(breakpoints_);
        if (ownsFs_) delete fs_;
        if (addedRef_) EditorsRelease();
        throw;
    }
    // Subscribing comes after Open, so a failed open leaves no handler pointing at a dead object.
    Options().OnChange().Add<&TEditBuffer::OptionsChangedEvent>(this);
    subscribed_ = true;
}

void TEditBuffer::OptionsChangedEvent(void*) { OptionsChanged(); }

TEditBuffer::~TEditBuffer() {
    lock_.Enter();
    if (Current().buffer == this) Current() = {};
    if (gHooks.DetachMessageLines) gHooks.DetachMessageLines(this);
    views_.clear();
    if (master_) {
        // The kernel holds the addresses of these watch records, so they are taken off before the
        // memory behind them goes.
        EkRemoveLineWatch(master_, &message_);
        if (breakpoints_) EkRemoveLineWatch(master_, breakpoints_);
        master_->buffer->readOnly = 0;
        EdDestroyKernelBuffer(Binding().kernel, master_);
        std::free(master_);
        master_ = nullptr;
    }
    if (subscribed_ && Binding().editorOptions) Options().OnChange().Remove<&TEditBuffer::OptionsChangedEvent>(this);
    auto it = std::find(gBuffers.begin(), gBuffers.end(), this);
    if (it != gBuffers.end()) gBuffers.erase(it);
    std::free(breakpoints_);
    breakpoints_ = nullptr;
    if (ownsFs_) delete fs_;
    if (module_ && module_->Buffer() == this) module_->SetBuffer(nullptr);
    // The lock is a member, so it has to be left before the object is gone, and it is not held
    // while a last release shuts the editors down.
    lock_.Leave();
    // Last, because this can unload the kernel and delete the options that the steps above still
    // use.
    if (addedRef_) EditorsRelease();
}

// ownsFs_ does more than settle who deletes fs_: Save and ReplaceFile read it as "this is the
// plain disk" and use native file operations only then. The model's file system is borrowed and
// never deleted here.
void TEditBuffer::InstallFileSystem(const std::string& name) {
    if (ownsFs_) delete fs_;
    if (!name.empty() && AnsiSameText(name, "moxet") && modelFs_) {
        fs_ = modelFs_;
        ownsFs_ = false;
    } else {
        // The model hands no outside file-system hook in this program, so
        // every other name gets the plain disk.
        fs_ = new DefaultFileSystem();
        ownsFs_ = true;
    }
}

void TEditBuffer::SetFileSystem(const std::string& name) {
    if (AnsiSameText(fs_->GetName(), name)) return;
    InstallFileSystem(name);
}

void TEditBuffer::Open(const std::string& fileName, bool load) {
    // Comes first, because the kernel record and the options used below exist only once the
    // editors are started.
    EditorsAddRef();
    // Set after the call, so that cleanup does not return a reference that was never obtained.
    addedRef_ = true;
    // Zeroed memory leaves the view's buffer null, which is what lets EdDestroyKernelBuffer skip
    // it if creation fails.
    master_ = static_cast<EkView*>(std::calloc(1, sizeof(EkView)));
    EdCreateKernelBuffer(Binding().kernel, master_);
    fileName_ = fileName;
    HighlighterChoice c = ChooseHighlighter(Options(), fileName_);
    ApplySettings(c.modeWord, c.highlighter);
    if (load)
        Load();
    else
        fileTime_ = static_cast<int32_t>(platform::CurrentDosDateTime());
    // Replaces the current time that LoadFromStream stored, so an untouched file keeps its own
    // date as its change time.
    changeTime_ = fileTime_;
    master_->buffer->owner = this;
    master_->owner = this;
    master_->topLine = 1;
    master_->leftColumn = 1;
    master_->windowLines = 1;
    master_->windowColumns = 1;
    master_->rowBase = master_->topLine;
    EkRemoveLineWatch(master_, &message_);
    EkRemoveLineWatch(master_, &located_);
    EkAddLineWatch(master_, nullptr, this, &message_, 8);
    // Runs after the load, because a breakpoint mark is set only on a line that already exists in
    // the buffer.
    AttachBreakpoints();
    if (gHooks.AttachMessageLines) gHooks.AttachMessageLines(this);
}

// Copies the options into the kernel buffer; used at opening and again after each options change.
// The highlighter id is remembered even when highlighting is off, but the kernel is told of it
// only when the mode bit is on.
void TEditBuffer::ApplySettings(uint32_t modeWord, uint8_t highlighter) {
    TEditorOptions& o = Options();
    EkBufferState& s = *master_->buffer;
    s.modeWord = modeWord;
    s.pairTable = const_cast<uint8_t*>(&kPairTable[0][0]);
    s.pairCount = 7;
    s.rightMargin = static_cast<uint16_t>(o.rightMargin);
    s.gutterWidth = static_cast<uint16_t>(o.visibleGutter ? o.gutterWidth : 0);
    EkSetUndoLimit(master_, static_cast<uint32_t>(o.undoLimit));
    const TabRack& rack = o.Tabs();
    // Four bytes hold the count and width, followed by two bytes per stop: three stops take 10
    // bytes. An empty rack still gets room for one stop.
    tabStops_.assign(4 + 2 * std::max<size_t>(rack.stops.size(), 1), 0);
    auto* t = reinterpret_cast<EkTabStops*>(tabStops_.data());
    t->count = rack.count;
    t->width = rack.interval;
    std::memcpy(tabStops_.data() + 4, rack.stops.data(), 2 * rack.stops.size());
    EkSetTabStops(master_, t);
    highlighter_ = highlighter;
    if (modeWord & (1u << kOptSyntaxHighlight)) EkSetHighlighter(master_, highlighter);
}

void TEditBuffer::Load() {
    std::unique_ptr<VirtualStream> stream = fs_->OpenStream(fileName_, kOpenReadDenyNone);
    LoadFromStream(*stream);
    fileTime_ = static_cast<int32_t>(stream->GetDate());
    readOnlyOnDisk_ = fs_->IsReadOnly(fileName_);
    // Set once the text is in; Reload clears the flag before it calls here for the same buffer.
    master_->buffer->readOnly = readOnlyOnDisk_ ? 1 : 0;
}

void TEditBuffer::LoadFromStream(VirtualStream& stream) {
    // The context lives on this stack frame, which is enough because Run answers with the finished
    // status before the frame ends.
    StreamContext ctx{&stream};
    uint16_t status = EkSeq()
                          .Op(EK_OP_LoadText)
                          .Arg<EkReadProc>(&ReadFromStream)
                          .Ptr(&ctx)
                          .Op(EK_OP_CommitEnd)
                          .Run(master_);
    // Open and Reload overwrite this with the file's own date after a successful load.
    changeTime_ = static_cast<int32_t>(platform::CurrentDosDateTime());
    if (status != 0) throw EEditorError("Cannot load file");
}

void TEditBuffer::SaveToStream(VirtualStream& stream) {
    StreamContext ctx{&stream};
    // Tells the kernel whether to keep the line ends; the option is read afresh at each save.
    uint8_t own = Options().preserveLineEnds ? 1 : 0;
    uint16_t status = EkSeq()
                          .Op(EK_OP_SaveText)
                          .Arg<EkWriteProc>(&WriteToStream)
                          .Ptr(&ctx)
                          .Arg(own)
                          .Op(EK_OP_CommitEnd)
                          .Run(master_);
    if (status != 0) throw EEditorError("Cannot save file");
}

// Reads the file again and puts each view back where it was. Positions are matched to views by
// index, so the list of views must not change in between.
void TEditBuffer::Reload() {
    LockGuard g(lock_);
    struct Saved {
        uint16_t column;
        int32_t line;
        int32_t top;
        uint16_t left;
    };
    std::vector<Saved> saved;
    for (IEditView* v : views_) {
        EkView* k = v->KernelView();
        saved.push_back({k->cursorColumn, k->cursorLine, k->topLine, k->leftColumn});
    }
    uint16_t ro = master_->buffer->readOnly;
    master_->buffer->readOnly = 0;
    try {
        Load();
    } catch (...) {
        if (!readOnlyOnDisk_) master_->buffer->readOnly = ro;
        throw;
    }
    changeTime_ = fileTime_;
    int32_t count = std::max(1, master_->buffer->lineCount);
    for (size_t i = 0; i < views_.size(); ++i) {
        EkView* k = views_[i]->KernelView();
        k->cursorColumn = saved[i].column;
        k->cursorLine = saved[i].line < count ? saved[i].line : count;
        k->topLine = saved[i].top < count ? saved[i].top : count;
        k->leftColumn = saved[i].left;
    }
    UpdateViews(true);
}

// Until ReplaceFile runs, only the work file is written, so a failure while writing leaves the
// original as it was. Both read-only checks come before a file is created.
void TEditBuffer::Save() {
    const std::string work = fs_->GetWorkFileName(fileName_);
    const std::string backup = fs_->GetBackupFileName(fileName_);
    const bool backups = Options().GetOption(kOptCreateBackup);
    if (fs_->IsReadOnly(fileName_)) throw EEditorError(FormatMessage("'%s' is a read-only file", {fileName_}));
    if (backups && fs_->IsReadOnly(backup)) throw EEditorError(FormatMessage("'%s' is a read-only file", {backup}));
    try {
        std::unique_ptr<VirtualStream> stream = fs_->OpenStream(work, kOpenCreate);
        SaveToStream(*stream);
        // A change time of -1 leaves the date alone. Otherwise the file is dated by its last
        // change, and fileTime_ takes the date the stream answers, so that FileChangedOnDisk does
        // not report our own save.
        if (changeTime_ != -1) stream->SetDate(static_cast<uint32_t>(changeTime_));
        fileTime_ = static_cast<int32_t>(stream->GetDate());
        // The new text is on the disk before it replaces anything.
        std::string error;
        if (!stream->Commit(error)) throw EEditorError(FormatMessage("Cannot save '%s': %s", {fileName_, error}));
        // The stream is closed before the file is given its mode and renamed.
        stream.reset();
        // The work file takes the place of the old one, so it is given the old file's mode first;
        // this is done on the plain disk only.
        if (ownsFs_) platform::CopyFileMode(ToNativePath(fileName_), ToNativePath(work));
    } catch (...) {
        // The stream is local to the try block, so it is already closed when the half-written file
        // is deleted.
        fs_->DeleteFile(work);
        throw;
    }
    try {
        ReplaceFile(work, backup, backups);
    } catch (...) {
        fs_->DeleteFile(work);  // the new text stays in the buffer, not in a stray file
        throw;
    }
    if (!Options().GetOption(kOptUndoAfterSave)) ClearUndo();
    // Reached only once the new file is in place, so a failed save leaves the buffer marked as
    // modified.
    master_->buffer->stateWord &= static_cast<uint16_t>(~(kStateModified | kStateEdited | kStateStatusModified));
    // The check at the top has shown that the file can be written now, so a read-only state left
    // from loading is lifted.
    if (readOnlyOnDisk_) {
        readOnlyOnDisk_ = false;
        master_->buffer->readOnly = 0;
    }
}

// Puts the work file in the file's place. With backups on the old file
// becomes the backup first; with backups off it is replaced only once the
// new file is in place (never deleted before).
void TEditBuffer::ReplaceFile(const std::string& work, const std::string& backup, bool backups) {
    // A missing source counts as success: the first save of a new file with backups on has nothing
    // to move to the backup and simply goes on.
    auto renameOrFail = [this](const std::string& from, const std::string& to) {
        if (!fs_->FileExists(from)) return;
        if (!fs_->Rename(from, to))
            throw EEditorError(FormatMessage("Unable to rename '%s' to '%s'", {from, to}));
    };
    if (backups) {
        // Frees the name, so that the rename does not meet an older backup.
        fs_->DeleteFile(backup);
        renameOrFail(fileName_, backup);
        try {
            renameOrFail(work, fileName_);
        } catch (...) {
            // The old text goes back in its place: a failed save never leaves no file.
            if (!fs_->FileExists(fileName_)) fs_->Rename(backup, fileName_);
            throw;
        }
        return;
    }
    if (!fs_->FileExists(fileName_)) {
        renameOrFail(work, fileName_);
        return;
    }
    // On the plain disk one atomic replacement does the job, so the name refers to either the old
    // text or the new one throughout.
    if (ownsFs_) {
        std::string error;
        if (!platform::ReplaceFileAtomically(ToNativePath(work), ToNativePath(fileName_), error))
            throw EEditorError(FormatMessage("Unable to rename '%s' to '%s'", {work, fileName_}));
        return;
    }
    // Another file system: move the old file aside, put the new one in
    // place, and only then delete the old one (or move it back on failure).
    const std::string aside = ChangeFileExt(fileName_, ".~$$");
    // Clears a leftover from an earlier save; for "Main.java" the name is "Main.~$$".
    fs_->DeleteFile(aside);
    renameOrFail(fileName_, aside);
    if (!fs_->Rename(work, fileName_)) {
        fs_->Rename(aside, fileName_);
        throw EEditorError(FormatMessage("Unable to rename '%s' to '%s'", {work, fileName_}));
    }
    fs_->DeleteFile(aside);
}

void TEditBuffer::SaveFile() {
    Save();
    UpdateViews(false);
}

std::unique_ptr<TEditCopyReader> TEditBuffer::CreateReader() { return std::make_unique<TEditCopyReader>(this); }

std::unique_ptr<TEditWriter> TEditBuffer::CreateWriter() {
    return std::make_unique<TEditWriter>(this, true, master_);
}

// A single view gets number 0 and several get 1, 2, 3 in order of opening. Closing the second of
// three turns the third into number 2.
void TEditBuffer::RenumberViews() {
    if (views_.size() == 1) {
        views_[0]->SetCaptionNumber(0);
        return;
    }
    for (size_t i = 0; i < views_.size(); ++i) views_[i]->SetCaptionNumber(static_cast<int>(i + 1));
}

void TEditBuffer::AddView(IEditView* view) {
    views_.push_back(view);
    RenumberViews();
}

void TEditBuffer::RemoveView(IEditView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    RenumberViews();
}

// Together with SetState this carries the dates and flags only, not the text.
TEditBufferState TEditBuffer::GetState() const {
    return {fileTime_, changeTime_, master_->buffer->stateWord, master_->buffer->readOnly};
}

void TEditBuffer::SetState(const TEditBufferState& s) {
    fileTime_ = s.fileTime;
    changeTime_ = s.changeTime;
    master_->buffer->stateWord = s.stateWord;
    master_->buffer->readOnly = s.readOnly;
}

void TEditBuffer::MarkModified() { master_->buffer->stateWord |= kStateModified; }

// A missing file does not count as changed. The dates are compared for inequality, so restoring an
// older copy is noticed as well.
bool TEditBuffer::FileChangedOnDisk() {
    return fs_->FileExists(fileName_) && fs_->FileAge(fileName_) != fileTime_;
}

// Accepts the date now on disk as known, after which FileChangedOnDisk answers false until the
// file changes again.
void TEditBuffer::RecordFileTime() {
    if (fs_->FileExists(fileName_)) fileTime_ = fs_->FileAge(fileName_);
}

void TEditBuffer::OptionsChanged() {
    HighlighterChoice c = ChooseHighlighter(Options(), fileName_);
    // Takes the new mode bits except the hidden-block bit, which belongs to the state of this
    // buffer and not to the options.
    uint32_t mode = (c.modeWord & ~EK_MODE_BLOCK_HIDDEN) | (master_->buffer->modeWord & EK_MODE_BLOCK_HIDDEN);
    uint8_t old = highlighter_;
    ApplySettings(mode, highlighter_);
    highlighter_ = old;
    // ApplySettings ran with the previous highlighter, so a change of id is still seen here and
    // passed on.
    SetHighlighter(c.highlighter);
    UpdateViews(true);
}

void TEditBuffer::SetHighlighter(uint8_t id) {
    if (id == highlighter_) return;
    highlighter_ = id;
    // With highlighting off the id is only remembered; ApplySettings hands it to the kernel once
    // the option is on.
    if (master_->buffer->modeWord & (1u << kOptSyntaxHighlight)) EkSetHighlighter(master_, id);
    UpdateViews(true);
}

// ---- line marks ----

int TEditBuffer::ElementCount() const {
    // The array is one block: a 16-bit count, then that many elements. Element 0 is kept for the
    // execution point, so loops over breakpoints start at 1.
    if (!breakpoints_) return 0;
    uint16_t n;
    std::memcpy(&n, breakpoints_, 2);
    return n;
}

// The index is not checked, and the pointer is good only until GrowBreakpointArray replaces the
// block.
LineWatchElement* TEditBuffer::Element(int i) const {
    return reinterpret_cast<LineWatchElement*>(breakpoints_ + 2 + static_cast<size_t>(i) * sizeof(LineWatchElement));
}

// Starts with two elements, the execution point and one breakpoint, and then grows by one at a
// time. The kernel watches the block by address, so the watch comes off the old block before it is
// freed and goes onto the new one.
void TEditBuffer::GrowBreakpointArray() {
    int n = ElementCount();
    int grown = n == 0 ? 2 : n + 1;
    if (breakpoints_) EkRemoveLineWatch(master_, breakpoints_);
    auto* a = static_cast<uint8_t*>(std::calloc(1, 2 + static_cast<size_t>(grown) * sizeof(LineWatchElement)));
    if (breakpoints_) std::memcpy(a, breakpoints_, 2 + static_cast<size_t>(n) * sizeof(LineWatchElement));
    auto count = static_cast<uint16_t>(grown);
    // Overwrites the old count that the copy above brought along.
    std::memcpy(a, &count, 2);
    std::free(breakpoints_);
    breakpoints_ = a;
    EkAddLineWatch(master_, &TEditBuffer::BreakpointWatch, this, breakpoints_,
                   static_cast<int16_t>(sizeof(LineWatchElement)));
}

namespace {
uint16_t BreakBits(const ants::TAntBreakPoint* bp) {
    // Validity is tested first, so an enabled but invalid breakpoint shows as invalid.
    if (!bp->Valid) return kMarkInvalidBreak;
    return bp->Enabled ? kMarkEnabledBreak : kMarkDisabledBreak;
}
}  // namespace

// Answers the line as the kernel last renumbered it, or 0 if the breakpoint has no element here.
int TEditBuffer::BreakpointLine(ants::TAntBreakPoint* bp) const {
    for (int i = 1; i < ElementCount(); ++i)
        if (Element(i)->breakpoint == bp) return Element(i)->line;
    return 0;
}

void TEditBuffer::AddBreakpointLine(ants::TAntBreakPoint* bp) {
    if (gInBreakpointCallback || !bp) return;
    int free = -1;
    for (int i = 1; i < ElementCount(); ++i)
        if (Element(i)->line == 0) {
            free = i;
            break;
        }
    if (free < 0) {
        GrowBreakpointArray();
        free = ElementCount() - 1;
    }
    LineWatchElement* e = Element(free);
    e->flags = 1;
    e->line = bp->Line;
    e->breakpoint = bp;
    // A line outside the text still takes an element but gets no mark.
    if (bp->Line >= 1 && bp->Line <= master_->buffer->lineCount) {
        EkClearLineFlags(master_, bp->Line, kMarkBreakMask);
        EkSetLineFlags(master_, bp->Line, BreakBits(bp));
    }
    UpdateViews(false);
}

void TEditBuffer::UpdateBreakpointLine(ants::TAntBreakPoint* bp) {
    if (gInBreakpointCallback) return;
    for (int i = 1; i < ElementCount(); ++i) {
        LineWatchElement* e = Element(i);
        if (e->breakpoint != bp) continue;
        int count = master_->buffer->lineCount;
        // The old mark is cleared by the line stored in the element, which is why that line is
        // updated only after the marks are done.
        if (e->line >= 1 && e->line <= count) EkClearLineFlags(master_, e->line, kMarkBreakMask);
        if (bp->Line >= 1 && bp->Line <= count) {
            EkClearLineFlags(master_, bp->Line, kMarkBreakMask);
            EkSetLineFlags(master_, bp->Line, BreakBits(bp));
        }
        e->line = bp->Line;
        break;
    }
    UpdateViews(false);
}

void TEditBuffer::RemoveBreakpointLine(ants::TAntBreakPoint* bp) {
    if (gInBreakpointCallback) return;
    for (int i = 1; i < ElementCount(); ++i) {
        LineWatchElement* e = Element(i);
        if (e->breakpoint != bp) continue;
        if (e->line >= 1 && e->line <= master_->buffer->lineCount) EkClearLineFlags(master_, e->line, kMarkBreakMask);
        e->line = 0;
        e->flags = 0;
        e->breakpoint = nullptr;
        break;
    }
    UpdateViews(false);
}

void TEditBuffer::BreakpointWatch(void*, void* context) {
    auto* self = static_cast<TEditBuffer*>(context);
    gInBreakpointCallback = true;
    try {
        for (int i = 1; i < self->ElementCount(); ++i) {
            LineWatchElement* e = self->Element(i);
            if (!e->breakpoint) continue;
            if (e->line > 0) {
                if (e->line != e->breakpoint->Line) e->breakpoint->SetLine(e->line);
            } else {
                // Kept in a local, because the element is emptied before the hook is called and so
                // no longer refers to a breakpoint the hook may discard.
                ants::TAntBreakPoint* bp = e->breakpoint;
                e->breakpoint = nullptr;
                e->flags = 0;
                e->line = 0;
                if (gHooks.DropBreakpoint) gHooks.DropBreakpoint(self->fileName_, bp);
            }
        }
    } catch (const std::exception& ex) {
        // Shown instead of thrown on, so the kernel that called is not unwound and the flag below
        // still comes down.
        ShowError(ex.what());
    }
    gInBreakpointCallback = false;
}

void TEditBuffer::AttachBreakpoints() {
    if (!gHooks.BreakpointsOfFile) return;
    for (ants::TAntBreakPoint* bp : gHooks.BreakpointsOfFile(fileName_)) AddBreakpointLine(bp);
}

// Changes nothing in this buffer itself; the decision belongs to the hook.
void TEditBuffer::ToggleBreakpoint(int line) {
    if (gHooks.ToggleBreakpoint) gHooks.ToggleBreakpoint(fileName_, line);
}

void TEditBuffer::SetExecPoint(int line) {
    // Element 0 must exist even in a buffer without breakpoints.
    if (!breakpoints_) GrowBreakpointArray();
    ClearExecPoint();
    LineWatchElement* e = Element(0);
    e->flags = 0;
    e->line = line;
    SetLineFlags(line, kMarkExecPoint);
}

// Uses the line stored in the element, which follows edits, so the mark is removed where it stands
// now and not where it was set.
void TEditBuffer::ClearExecPoint() {
    if (!breakpoints_) return;
    LineWatchElement* e = Element(0);
    if (e->line > 0) EkClearLineFlags(master_, e->line, kMarkExecPoint);
    e->line = 0;
}

int TEditBuffer::ExecPoint() const { return breakpoints_ ? Element(0)->line : 0; }

// The old mark goes first, so a buffer has one message line at most. A count of 1 makes the
// element live for the watch that Open registered, and a count of 0 retires it.
void TEditBuffer::SetMessageLine(int line) {
    ClearMessageLine();
    message_.count = 1;
    message_.flags = 0;
    message_.line = line;
    SetLineFlags(line, kMarkMessage);
}

void TEditBuffer::ClearMessageLine() {
    if (!message_.count) return;
    message_.count = 0;
    if (message_.line > 0) EkClearLineFlags(master_, message_.line, kMarkMessage);
}

void TEditBuffer::SetLocatedLine(int line) {
    ClearLocatedLine();
    located_.count = 1;
    located_.flags = 0;
    located_.line = line;
    SetLineFlags(line, kMarkLocated);
}

void TEditBuffer::ClearLocatedLine() {
    if (!located_.count) return;
    located_.count = 0;
    if (located_.line > 0) EkClearLineFlags(master_, located_.line, kMarkLocated);
}

// Ignores lines outside 1 to lineCount, so callers may pass a line number the text no longer has.
void TEditBuffer::SetLineFlags(int line, uint16_t bits) {
    if (line >= 1 && line <= master_->buffer->lineCount) EkSetLineFlags(master_, line, bits);
}

void TEditBuffer::ClearLineFlagsAll(uint16_t bits) {
    for (int line = 1; line <= master_->buffer->lineCount; ++line) EkClearLineFlags(master_, line, bits);
}

uint16_t TEditBuffer::LineFlags(int line) {
    // Starts at 0, which is the answer if the kernel stores nothing.
    uint16_t f = 0;
    EkGetLineFlags(master_, line, &f);
    return f;
}

void TEditBuffer::ClearUndo() { EkClearUndoHistory(master_); }

void TEditBuffer::UpdateViews(bool full) {
    for (IEditView* v : views_) v->UpdateView(full);
}

void TEditBuffer::RefreshViews() {
    for (IEditView* v : views_) v->UpdateView(false);
}

// ---- line tracking ----

int GetOriginalLine(TEditBuffer* buffer, int line) {
    // With tracking off there is no record of original lines, so the number comes back unchanged.
    EkView* v = buffer->MasterView();
    return EkLineTrackingOn(v) ? EkOriginalLineOf(v, line) : line;
}

// Finds a line by moving the master view's cursor there and reading its position, then puts the
// cursor back. Undo recording is off during the moves.
int GetCurrentLine(TEditBuffer* buffer, int originalLine) {
    EkView* v = buffer->MasterView();
    if (!EkLineTrackingOn(v)) return originalLine;
    uint16_t column = v->cursorColumn;
    int32_t line = v->cursorLine;
    v->buffer->modeWord |= EK_MODE_NO_UNDO;
    int result = v->buffer->lineCount;
    // Tries the line itself, then the one after and the one before: for 40 that is 40, 41, 39. If
    // none is found, the answer is the last line of the text.
    for (int candidate : {originalLine, originalLine + 1, originalLine - 1}) {
        uint16_t r = EkSeq()
                         .Op(EK_OP_GotoOriginalLine)
                         .Arg<int32_t>(candidate)
                         .Op(EK_OP_ClearMatch)
                         .Op(EK_OP_CommitEnd)
                         .Run(v);
        if (r == 0) {
            result = v->cursorLine;
            break;
        }
    }
    v->cursorColumn = column;
    v->cursorLine = line;
    v->buffer->modeWord &= ~EK_MODE_NO_UNDO;
    return result;
}

namespace {

void MakeCurrentSource(TEditBuffer* buffer, bool message, int line) {
    if (!buffer) return;
    // Another buffer's marks are cleared first, so only one buffer is current. This also resets
    // the record, which is why it is filled in last. In the same buffer, a message line and a
    // located line may stand together.
    if (Current().buffer && Current().buffer != buffer) ReleaseCurrentSource(Current().buffer);
    message ? buffer->SetMessageLine(line) : buffer->SetLocatedLine(line);
    buffer->UpdateViews(false);
    Current() = {buffer, message, line};
}

}  // namespace

void SetCurrentSourceMessage(TEditBuffer* buffer, int line) { MakeCurrentSource(buffer, true, line); }
void SetCurrentSourceLocated(TEditBuffer* buffer, int line) { MakeCurrentSource(buffer, false, line); }
TEditBuffer* CurrentSource() { return Current().buffer; }

// Does nothing for a buffer that is not the current one. The record is emptied before the views
// update, so a view that asks for the current source while redrawing gets null.
void ReleaseCurrentSource(TEditBuffer* buffer) {
    if (!buffer || Current().buffer != buffer) return;
    Current() = {};
    buffer->ClearLocatedLine();
    buffer->ClearMessageLine();
    buffer->UpdateViews(false);
}

void ReleaseCurrentSourceMessage() {
    // Leaves a current source that was set as a located line alone.
    if (Current().message) ReleaseCurrentSource(Current().buffer);
}

}  // namespace ide::editor
