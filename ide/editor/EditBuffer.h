// One open text file of the IDE: its name and file system, one kernel text
// buffer behind a master view, the views that show it, the buffer lock, and
// the line marks of the debugger and the message pane. Also the reference
// count of the editor subsystem with its start-up and shutdown, and the list
// of open buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <editkernel/EkKernel.h>

#include "ide/util/FileSystem.h"
#include "ide/util/Lock.h"

namespace ide::ants {
class TAntBreakPoint;
}

namespace ide::editor {

class TModule;
class TEditCopyReader;
class TEditWriter;
class TEditBuffer;

// Line attribute bits the buffer sets.
enum LineMark : uint16_t {
    kMarkExecPoint = 1,
    kMarkEnabledBreak = 2,
    kMarkDisabledBreak = 4,
    kMarkInvalidBreak = 8,
    kMarkBreakMask = 14,
    kMarkLocated = 16,
    kMarkMessage = 32,
    kMarkCode = 64,
};

// A view of a buffer as the buffer sees it; the editor widgets implement it.
class IEditView {
public:
    virtual ~IEditView() = default;
    virtual EkView* KernelView() = 0;
    // full: re-apply colours and invalidate; else update the screen. Then
    // the status and scroll bars.
    virtual void UpdateView(bool full) = 0;
    virtual void SetCaptionNumber(int number) = 0;
};

// What the buffer asks of the project model, the debugger and the message
// lines; the shell fills it. Unset members do nothing.
struct TEditorHooks {
    // The model's breakpoints of a file (for AttachBreakpoints).
    std::function<std::vector<ants::TAntBreakPoint*>(const std::string& fileName)> BreakpointsOfFile;
    // The lines of a breakpoint were deleted: the debugger drops it.
    std::function<void(const std::string& fileName, ants::TAntBreakPoint*)> DropBreakpoint;
    std::function<void(const std::string& fileName, int line)> ToggleBreakpoint;
    // Compiler message positions of the file follow the buffer's edits.
    std::function<void(TEditBuffer*)> AttachMessageLines;
    std::function<void(TEditBuffer*)> DetachMessageLines;
    // The application's exception display.
    std::function<void(const std::string&)> ShowError;
};
TEditorHooks& EditorHooks();

// ---- the editor subsystem ----
// The first reference starts it (kernel, keyboard engine, lists), the last
// release shuts it down. The main window holds one reference for its life,
// every buffer one while it is open.
void EditorsAddRef();
void EditorsRelease();
int EditorsRefCount();
// Extra steps of start-up and shutdown (the keyboard engine and command map
// register here).
struct EditorsStartupHooks {
    std::function<void()> startup;
    std::function<void()> shutdown;
};
void SetEditorsStartupHooks(EditorsStartupHooks hooks);

// The open buffers, newest first.
const std::vector<TEditBuffer*>& EditBuffers();
// The open buffer of that file name (compared ignoring case), or null.
TEditBuffer* FindEditBuffer(const std::string& fileName);
void RestartLineTrackingAll();

struct TEditBufferState {
    int32_t fileTime;
    int32_t changeTime;
    uint16_t stateWord;
    uint16_t readOnly;
};

#pragma pack(push, 1)
struct LineWatchElement {
    uint16_t flags;
    int32_t line;
    uint16_t spare;
    ants::TAntBreakPoint* breakpoint;
};
struct LineWatchRecord {
    uint16_t count;
    uint16_t flags;
    int32_t line;
    uint16_t spare;
};
#pragma pack(pop)

class TEditBuffer {
public:
    // fileSystem: "" the plain disk, "moxet" the model's file system (given
    // as modelFs), anything else an outside file system over the model's
    // hook (none here: the plain disk). Opens the file when load is set.
    TEditBuffer(TModule* module, bool load, const std::string& fileSystemName, const std::string& fileName,
                VirtualFileSystem* modelFs = nullptr);
    ~TEditBuffer();
    TEditBuffer(const TEditBuffer&) = delete;
    TEditBuffer& operator=(const TEditBuffer&) = delete;

    void Lock() { lock_.Enter(); }
    void Unlock() { lock_.Leave(); }
    ide::Lock& GetLock() { return lock_; }

    void Load();
    void LoadFromStream(VirtualStream& stream);
    void Reload();
    void Save();
    void SaveFile();
    void SaveToStream(VirtualStream& stream);

    std::unique_ptr<TEditCopyReader> CreateReader();
    std::unique_ptr<TEditWriter> CreateWriter();
    EkView* MasterView() { return master_; }
    EkBufferState& KernelState() { return *master_->buffer; }

    void AddView(IEditView* view);
    void RemoveView(IEditView* view);
    const std::vector<IEditView*>& Views() const { return views_; }

    TEditBufferState GetState() const;
    void SetState(const TEditBufferState& s);
    int32_t ChangeTime() const { return changeTime_; }
    void SetChangeTime(int32_t t) { changeTime_ = t; }
    int32_t FileTime() const { return fileTime_; }
    void MarkModified();
    bool FileChangedOnDisk();
    void RecordFileTime();
    void SetFileSystem(const std::string& name);
    VirtualFileSystem& FileSystem() { return *fs_; }
    std::string FileSystemName() { return fs_->GetName(); }

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    TModule* Module() const { return module_; }
    void DetachModule() { module_ = nullptr; }
    uint8_t HighlighterId() const { return highlighter_; }
    bool ReadOnlyOnDisk() const { return readOnlyOnDisk_; }

    void OptionsChanged();
    void SetHighlighter(uint8_t id);

    void AddBreakpointLine(ants::TAntBreakPoint* bp);
    void UpdateBreakpointLine(ants::TAntBreakPoint* bp);
    void RemoveBreakpointLine(ants::TAntBreakPoint* bp);
    void AttachBreakpoints();
    void ToggleBreakpoint(int line);
    // The line the element of this breakpoint holds now (0 when none).
    int BreakpointLine(ants::TAntBreakPoint* bp) const;

    void SetExecPoint(int line);
    void ClearExecPoint();
    int ExecPoint() const;
    void SetMessageLine(int line);
    void ClearMessageLine();
    int MessageLine() const { return message_.count ? message_.line : 0; }
    void SetLocatedLine(int line);
    void ClearLocatedLine();
    int LocatedLine() const { return located_.count ? located_.line : 0; }
    void SetHighlight(bool execution, int line) { execution ? SetExecPoint(line) : SetMessageLine(line); }
    void ClearHighlight(bool execution) { execution ? ClearExecPoint() : ClearMessageLine(); }
    void SetLineFlags(int line, uint16_t bits);
    void ClearLineFlagsAll(uint16_t bits);
    uint16_t LineFlags(int line);

    void ClearUndo();
    void UpdateViews(bool full);
    void RefreshViews();

private:
    void Open(const std::string& fileName, bool load);
    void ApplySettings(uint32_t modeWord, uint8_t highlighter);
    void InstallFileSystem(const std::string& name);
    void ReplaceFile(const std::string& work, const std::string& backup, bool backups);
    void RenumberViews();
    LineWatchElement* Element(int i) const;
    int ElementCount() const;
    void GrowBreakpointArray();
    static void BreakpointWatch(void* array, void* context);
    void OptionsChangedEvent(void* sender);

    int32_t changeTime_ = 0;
    int32_t fileTime_ = 0;
    bool readOnlyOnDisk_ = false;
    std::vector<IEditView*> views_;
    uint8_t* breakpoints_ = nullptr;  // u16 count, then LineWatchElement
    LineWatchRecord located_{};
    LineWatchRecord message_{};
    VirtualFileSystem* fs_ = nullptr;
    bool ownsFs_ = false;
    VirtualFileSystem* modelFs_ = nullptr;
    uint8_t highlighter_ = 0;
    EkView* master_ = nullptr;
    ide::Lock lock_;
    std::string fileName_;
    TModule* module_ = nullptr;
    std::vector<uint8_t> tabStops_;
    bool subscribed_ = false;
    bool addedRef_ = false;
};

// Original line <-> current line while line tracking is on.
int GetOriginalLine(TEditBuffer* buffer, int line);
int GetCurrentLine(TEditBuffer* buffer, int originalLine);

// The current source: the one buffer whose compiler-message line or located
// line was marked last. Marking another buffer first drops the marks of the
// previous one, so no mark outlives its record. Main thread only.
void SetCurrentSourceMessage(TEditBuffer* buffer, int line);
void SetCurrentSourceLocated(TEditBuffer* buffer, int line);
TEditBuffer* CurrentSource();
// Drops the message and located marks when the current source is `buffer`.
void ReleaseCurrentSource(TEditBuffer* buffer);
// Drops them when the current source carries a compiler-message line (the
// message list it came from was cleared).
void ReleaseCurrentSourceMessage();

}  // namespace ide::editor
