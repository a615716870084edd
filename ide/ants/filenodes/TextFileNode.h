// The node of a file opened as text: it owns the file's editor module and
// buffer, answers the text operations (modified, undo, save, changes on
// disk), offers a reader/writer over a snapshot of the text and keeps a
// parsed structure in step with edits (the parse itself is a subclass's).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntFile.h"
#include "ide/ants/WorkerActions.h"
#include "ide/util/Lock.h"

namespace ide::editor {
class TEditBuffer;
class TModule;
}  // namespace ide::editor

namespace ide::ants {

class TAnt_TextFile;

// Reads and rewrites a node's text. The text is copied at construction; when
// the object goes and something was written, the difference to the copy is
// applied to the buffer in one delete and one insert, unless the buffer was
// edited meanwhile ("Write aborted: KRO buffer is out of date").
class TAntTextFileReaderWriter {
public:
    explicit TAntTextFileReaderWriter(TAnt_TextFile* node);
    ~TAntTextFileReaderWriter();
    TAntTextFileReaderWriter(const TAntTextFileReaderWriter&) = delete;
    TAntTextFileReaderWriter& operator=(const TAntTextFileReaderWriter&) = delete;

    int64_t GetSize() const { return static_cast<int64_t>(text_.size()); }
    int64_t Read(int64_t offset, char* dest, int64_t count) const;
    int64_t Write(int64_t offset, const char* source, int64_t count);
    int64_t Insert(int64_t offset, const char* source, int64_t count);
    int64_t Delete(int64_t offset, int64_t count);
    const std::string& GetText() const { return text_; }
    void SetLeaveClean(bool b) { leaveClean_ = b; }
    // The write-back outcome: false when it was refused.
    bool WriteBackFailed() const { return failed_; }

private:
    void WriteBack();

    TAnt_TextFile* node_;
    ide::editor::TEditBuffer* buffer_;
    int32_t changeStamp_ = 0;
    std::string snapshot_, text_;
    bool written_ = false, leaveClean_ = false, failed_ = false;
};

class TAnt_TextFile : public TAnt_File, public IParseTarget {
public:
    TAnt_TextFile(std::string url, TAntHill* hill, TAntQueen* queen, AntKind kind = AntKind::TextFile);
    ~TAnt_TextFile() override;

    // ---- node operations ----
    void load() override;
    void unload() override;
    bool isModified() override;
    void setModified(bool flag) override;
    void setDate(AntDate) override;
    AntDate getDate() override;
    bool isLoaded() override;
    bool isReadOnly() override;
    bool canPrint() override { return true; }
    void print() override;
    bool isBuildable() override { return false; }
    bool isRunnable() override { return false; }
    void save(bool saveAs, bool keepOldInHistory) override;
    bool isChangedOnDisk(bool& refreshViews) override;
    bool canUndo() override;
    bool canRedo() override;
    void undo() override;
    void redo() override;
    void preventUndo() override;
    const std::vector<TAnt*>* getStructure() override;
    void rebuildStructure() override { RefreshStructure(false); }
    // The debugger's marks in the editor buffer's gutter (nothing while no buffer is open).
    void markBreakpoint(TAntBreakPoint* bp, bool isNew) override;
    void unmarkBreakpoint(TAntBreakPoint* bp) override;
    void markLine(int line) override;
    void showExecutionPoint(int line, int column, bool refresh, int process) override;
    void clearLineMarks() override;

    // ---- text-file operations ----
    virtual void textEdited();
    virtual void afterLoad() {}
    virtual void afterUnload() {}
    virtual bool parse() { return false; }
    virtual void scheduleParse(bool schedule, uint64_t delayMs);
    virtual bool updateStructure(bool onlyIfIdle, bool skipIfBuilt);
    virtual void clearStructure(bool release);
    virtual void buildStructure() {}
    virtual bool isStructureStale() { return false; }
    virtual void afterWriteBack() {}

    // IParseTarget: the worker parses off the main thread; the structure is
    // rebuilt and announced on the main thread afterwards.
    uint64_t ParseDueTime() override { return parseDue_.load(); }
    bool AutoStructure() override { return autoStructure_; }
    void parseAndUpdate(bool onlyIfIdle) override;
    void structureChanged() override;

    void EnsureLoaded();
    ide::editor::TEditBuffer* GetEditBuffer();
    ide::editor::TEditBuffer* Buffer() const { return buffer_.get(); }
    std::unique_ptr<TAntTextFileReaderWriter> createReaderWriter();
    void RefreshStructure(bool reparse);
    void NotifyStructureChanged();
    void ReloadFromDisk();
    void ReloadExternal();
    void AcceptExternal();
    // The file on disk (native form).
    std::string NativeFileName() const;
    // While set, go-to-line requests of the viewers are ignored.
    bool Notifying() const { return notifying_; }

    // Milliseconds between the last edit and the parse it schedules.
    static uint64_t ParseDelay();
    static void SetParseDelay(uint64_t ms);

protected:
    friend class TAntTextFileReaderWriter;
    int saveSuppression_ = 0;
    Lock lock_;
    std::unique_ptr<ide::editor::TModule> module_;
    std::unique_ptr<ide::editor::TEditBuffer> buffer_;
    std::atomic<uint64_t> parseDue_{0};
    std::vector<TAnt*>* structure_ = nullptr;
    std::atomic<uint64_t> lastParseStart_{0};
    uint64_t lastStructureBuild_ = 0;
    bool autoStructure_ = true;
    bool parsedOnce_ = false;
    bool untitled_ = false;
    bool notifying_ = false;
    bool dyingText_ = false;
};

// The check for open files changed on disk: files whose buffer is unchanged
// take the new text at once; the others (edited here too) are offered to the
// user, who picks the ones to reload. choose(names, ticked) shows the list
// and answers false when cancelled; a cancelled file is offered again at the
// next check, a file left unticked is not (until it changes again). Nothing
// the user typed is dropped without being asked.
using ChooseFiles = std::function<bool(const std::vector<std::string>& names, std::vector<bool>& ticked)>;
void CheckExternalChanges(TAntFactory& factory, const ChooseFiles& choose);

}  // namespace ide::ants
