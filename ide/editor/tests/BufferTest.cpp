// Editor buffers on real files: open, save and reload byte for byte, backups
// and read-only files, line marks that follow edits, writers and readers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "EditorFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Module.h"
#include "platform/FileTime.h"

using namespace ide::editor;
using ide::ants::TAntBreakPoint;

namespace {

// Runs editor buffers against real files and checks both the text in memory and the bytes on disk.
// A typical test writes a file, opens a TEditBuffer on it, edits through a writer in a block of
// its own, and compares after the block, when the writer is gone. Two file systems that fail on
// purpose stand in for a bad disk. Options and hooks are reached through global accessors, so
// several tests set the options they depend on first. The last test adds a second thread that
// reads while the main one writes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Takes a fresh reader on each call and copies its text while that reader is still alive.
std::string Text(TEditBuffer& b) {
    auto r = b.CreateReader();
    return std::string(r->Text().begin(), r->Text().end());
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type and keeps the permission bits. The structure starts zeroed, so a failed
    // stat shows up as mode 0.
    return st.st_mode & 07777;
}

class BufferTest : public edtest::EditorTest {};

}  // namespace

TEST_F(BufferTest, OpenSaveReloadByteForByte) {
    const std::string file = Path("Main.java");
    // Mixed line ends, lone carriage returns, a tab and a final 0x1a byte: a load or save that
    // tidied up any of them would fail the comparison.
    const std::string bytes = "class A {\r\n\tint x;\n}\r// tail\n\r\x1a";
    WriteFile(file, bytes);
    ::chmod(file.c_str(), 0640);
    TEditBuffer b(nullptr, true, "", file);
    EXPECT_EQ(b.HighlighterId(), 1);
    EXPECT_EQ(Text(b), bytes);
    EXPECT_EQ(b.CreateReader()->GetLineCount(), 5);
    // Buffers are found by file name without regard to case.
    EXPECT_EQ(FindEditBuffer(Path("MAIN.JAVA")), &b);

    b.Save();
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(ReadFile(Path("Main.~jav")), bytes);  // the backup
    // The permissions must come through the save, although a backup now holds the old text.
    EXPECT_EQ(Mode(file), 0640u);
    EXPECT_FALSE(std::filesystem::exists(Path("Main.$$$")));

    // Changed on disk, then reloaded.
    EXPECT_FALSE(b.FileChangedOnDisk());
    WriteFile(file, "other\n");
    // The date is moved by hand, so the test does not hang on two writes falling into different
    // ticks of the coarse DOS time.
    platform::SetFileDosDate(file, static_cast<uint32_t>(b.FileTime()) + 2);
    EXPECT_TRUE(b.FileChangedOnDisk());
    b.Reload();
    EXPECT_EQ(Text(b), "other\n");
    EXPECT_FALSE(b.FileChangedOnDisk());
}

TEST_F(BufferTest, BackupNames) {
    Options().SetOption(kOptCreateBackup, true);
    // Three shapes of name: without an extension ".~" is added, a short extension gets the tilde
    // in front, and a long one is also cut to three letters, so "java" becomes "~jav".
    for (auto [name, backup] : {std::pair{"Makefile", "Makefile.~"}, {"a.c", "a.~c"}, {"B.java", "B.~jav"}}) {
        WriteFile(Path(name), "old\n");
        TEditBuffer b(nullptr, true, "", Path(name));
        {
            auto w = b.CreateWriter();
            // Inserted at offset 0, as nothing was copied before; the rest of the old text follows
            // by itself when the writer ends.
            w->Insert("new ");
        }
        b.Save();
        EXPECT_EQ(ReadFile(Path(name)), "new old\n");
        EXPECT_EQ(ReadFile(Path(backup)), "old\n") << name;
    }
}

TEST_F(BufferTest, SaveWithoutBackupReplacesInPlace) {
    Options().SetOption(kOptCreateBackup, false);
    const std::string file = Path("A.java");
    WriteFile(file, "one\n");
    ::chmod(file.c_str(), 0600);
    TEditBuffer b(nullptr, true, "", file);
    {
        auto w = b.CreateWriter();
        // Passes the four bytes of "one\n" through, so the insertion lands at the end of the text.
        w->CopyTo(4);
        w->Insert("two\n");
    }
    b.Save();
    EXPECT_EQ(ReadFile(file), "one\ntwo\n");
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_FALSE(std::filesystem::exists(Path("A.~jav")));
    // A save also has to clear the kernel's state bits under this mask, among them 2, the edited
    // bit.
    EXPECT_EQ(b.KernelState().stateWord & 0x203, 0);
}

namespace {
// The disk, except that putting the work file in place fails.
class RefusingFileSystem : public ide::DefaultFileSystem {
public:
    bool Rename(const std::string& from, const std::string& to) override {
        // Only a rename whose source is a ".$$$" work file is refused; other renames reach the
        // disk.
        if (from.size() > 4 && from.compare(from.size() - 4, 4, ".$$$") == 0) return false;
        return DefaultFileSystem::Rename(from, to);
    }
    // The tests hand this same name to the TEditBuffer constructor together with the file system.
    std::string GetName() override { return "moxet"; }
};
}  // namespace

TEST_F(BufferTest, FailedReplaceKeepsTheOldFile) {
    Options().SetOption(kOptCreateBackup, false);
    const std::string file = Path("A.java");
    WriteFile(file, "precious\n");
    RefusingFileSystem fs;
    TEditBuffer b(nullptr, true, "moxet", file, &fs);
    {
        auto w = b.CreateWriter();
        w->Insert("x");
    }
    try {
        b.Save();
        FAIL() << "saved";
    } catch (const EEditorError& e) {
        EXPECT_NE(std::string(e.what()).find("Unable to rename"), std::string::npos);
    }
    // Neither gone nor holding the inserted "x": the failed rename must leave the target as it
    // was.
    EXPECT_EQ(ReadFile(file), "precious\n");
}

namespace {
// The disk, except that its streams fail once `limit` bytes went through:
// reads and writes answer -1, a short count or an exception.
class FailingStream : public ide::IStream {
public:
    // What happens to the request that goes over the limit: -1 at once, the bytes still left and
    // then -1, or a runtime_error.
    enum Mode { kError, kShort, kThrow };
    FailingStream(ide::IStream* file, long limit, Mode mode) : file_(ide::Ref<ide::IStream>::Adopt(file)), left_(limit), mode_(mode) {}
    long Read(void* buffer, long count) override { return Pass(count, [&](long n) { return file_->Read(buffer, n); }); }
    long Write(const void* buffer, long count) override { return Pass(count, [&](long n) { return file_->Write(buffer, n); }); }
    int64_t Seek(int64_t offset, ide::SeekOrigin origin) override { return file_->Seek(offset, origin); }
    uint32_t GetDate() override { return file_->GetDate(); }
    void SetDate(uint32_t date) override { file_->SetDate(date); }

private:
    // Reads and writes draw on the same allowance. With a limit of 10000 and requests of 4096, two
    // pass and leave 1808; the third gets -1, a count of 1808 or an exception, depending on the
    // mode.
    template <class F>
    long Pass(long count, F f) {
        if (count <= left_) {
            // Charges the count asked for, not the count returned, so a read that meets the end of
            // the file costs its full request.
            left_ -= count;
            return f(count);
        }
        if (mode_ == kThrow) throw std::runtime_error("device error");
        // In kShort mode the remainder is handed out once; after that left_ is 0 and this line
        // answers.
        if (mode_ == kError || left_ == 0) return -1;
        long n = f(left_);
        left_ = 0;
        return n;
    }
    ide::Ref<ide::IStream> file_;
    long left_;
    Mode mode_;
};

class FailingFileSystem : public ide::DefaultFileSystem {
public:
    FailingFileSystem(long limit, FailingStream::Mode mode) : limit_(limit), mode_(mode) {}
    std::unique_ptr<ide::VirtualStream> OpenStream(const std::string& fileName, unsigned mode) override {
        // Each stream starts with the full limit as it stands when the stream is opened, so a
        // change to limit_ touches only streams opened later.
        return std::make_unique<ide::VirtualStream>(new FailingStream(new ide::FileStream(fileName, mode), limit_, mode_));
    }
    std::string GetName() override { return "moxet"; }
    long limit_;
    FailingStream::Mode mode_;
};
}  // namespace

// A stream that fails part way is a failure of the load or the save, never
// the end of the text: nothing cut short is taken for the whole file.
TEST_F(BufferTest, FailingStreamsAreReportedNotTakenForTheEnd) {
    Options().SetOption(kOptCreateBackup, false);
    const std::string file = Path("F.java");
    std::string bytes;
    // 28890 bytes in all, so a limit of 10000 strikes well inside the file on loading as on
    // saving.
    for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + "\n";
    for (auto mode : {FailingStream::kError, FailingStream::kShort, FailingStream::kThrow}) {
        WriteFile(file, bytes);
        FailingFileSystem fs(10000, mode);
        try {
            TEditBuffer b(nullptr, true, "moxet", file, &fs);
            FAIL() << "loaded, mode " << mode;
        } catch (const EEditorError& e) {
            // The message is the same in all three modes: even the stream's own "device error" has
            // to arrive as an EEditorError.
            EXPECT_STREQ(e.what(), "Cannot load file") << mode;
        }
        FailingFileSystem saving(1 << 30, mode);
        TEditBuffer b(nullptr, true, "moxet", file, &saving);
        EXPECT_EQ(Text(b), bytes);
        // The first limit was high enough to load the file; lowering it now makes the streams of
        // the save fail.
        saving.limit_ = 10000;
        {
            auto w = b.CreateWriter();
            w->Insert("x");
        }
        try {
            b.Save();
            FAIL() << "saved, mode " << mode;
        } catch (const EEditorError& e) {
            EXPECT_STREQ(e.what(), "Cannot save file") << mode;
        }
        // After a failed save the old file is complete and no work file is left behind.
        EXPECT_EQ(ReadFile(file), bytes) << mode;
        EXPECT_FALSE(std::filesystem::exists(Path("F.$$$"))) << mode;
    }
}

TEST_F(BufferTest, ReadOnlyFilesAreRefused) {
    const std::string file = Path("R.java");
    WriteFile(file, "keep\n");
    ::chmod(file.c_str(), 0444);
    TEditBuffer b(nullptr, true, "", file);
    // The state is taken from the file's permissions on loading and reaches the kernel as a
    // positive readOnly.
    EXPECT_TRUE(b.ReadOnlyOnDisk());
    EXPECT_GT(b.KernelState().readOnly, 0);
    {
        auto w = b.CreateWriter();
        w->CopyTo(2);  // moving is allowed
        try {
            w->Insert("x");
            FAIL() << "inserted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "The edit buffer of '" + file + "' is marked read-only");
        }
        EXPECT_THROW(w->DeleteTo(4), std::runtime_error);
    }
    try {
        b.Save();
        FAIL() << "saved";
    } catch (const EEditorError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + file + "' is a read-only file");
    }
    EXPECT_EQ(ReadFile(file), "keep\n");
    EXPECT_FALSE(std::filesystem::exists(Path("R.$$$")));

    // A read-only backup with backups on refuses too.
    const std::string other = Path("S.java");
    WriteFile(other, "s\n");
    WriteFile(Path("S.~jav"), "b\n");
    ::chmod(Path("S.~jav").c_str(), 0444);
    Options().SetOption(kOptCreateBackup, true);
    TEditBuffer s(nullptr, true, "", other);
    // The file itself is writable here; the old backup that cannot be replaced is what stops the
    // save.
    EXPECT_THROW(s.Save(), EEditorError);
    EXPECT_EQ(ReadFile(other), "s\n");

    // Once writable again, a save clears the loaded read-only state.
    ::chmod(file.c_str(), 0644);
    b.Save();
    EXPECT_FALSE(b.ReadOnlyOnDisk());
    EXPECT_EQ(b.KernelState().readOnly, 0);
}

TEST_F(BufferTest, NewFileIsWrittenWithoutBackup) {
    const std::string file = Path("New.java");
    // The second argument is false for a buffer whose file does not exist yet; the tests pass true
    // for files they have written.
    TEditBuffer b(nullptr, false, "", file);
    {
        auto w = b.CreateWriter();
        w->Insert("class New {}\r\n");  // into an empty buffer: exactly the text
    }
    EXPECT_EQ(Text(b), "class New {}\r\n");
    b.Save();
    EXPECT_EQ(ReadFile(file), "class New {}\r\n");
    // There was no earlier file, so there is nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(Path("New.~jav")));
}

TEST_F(BufferTest, WriterEdits) {
    const std::string file = Path("W.java");
    WriteFile(file, "abc\ndef\nghi\n");
    TEditBuffer b(nullptr, true, "", file);
    {
        auto w = b.CreateWriter();
        w->CopyTo(0);
        w->DeleteTo(0);  // same offset: nothing
        // Offsets count in the old text, whatever was inserted. CopyTo(4) passes "abc\n", "XY"
        // goes in, DeleteTo(6) drops "de", CopyTo(9) passes "f\ng", and "hi\n" follows the
        // inserted line end.
        w->CopyTo(4);
        w->Insert("XY");
        w->DeleteTo(6);  // "de", counted in the old text
        w->CopyTo(9);
        w->Insert("\r\n");
    }
    EXPECT_EQ(Text(b), "abc\nXYf\ng\r\nhi\n");
    EXPECT_EQ(b.KernelState().undoAvailable, 1);
    EkUndo(b.MasterView());  // one step undoes the writer
    EXPECT_EQ(Text(b), "abc\ndef\nghi\n");

    // A writer that is not undoable leaves no history.
    {
        // Built directly, because its second argument turns undo off.
        TEditWriter w(&b, false, b.MasterView());
        w.DeleteTo(4);
    }
    EXPECT_EQ(Text(b), "def\nghi\n");
    EXPECT_EQ(b.KernelState().undoAvailable, 0);
    // An edit without undo does not set the kernel's edited bit either.
    EXPECT_EQ(b.KernelState().stateWord & 2, 0);
}

TEST_F(BufferTest, WriterClosesItsGroupWhenAViewRefreshedFirst) {
    // A view whose refresh clears the kernel's edited bit, as a control's
    // status update does.
    struct View : IEditView {
        TEditBuffer* b;
        EkView* KernelView() override { return b->MasterView(); }
        void UpdateView(bool) override { b->KernelState().stateWord &= ~2; }
        void SetCaptionNumber(int) override {}
    };
    WriteFile(Path("G.java"), "a\n");
    TModule m(nullptr);
    int textChanged = 0;
    m.OnTextChanged = [&] { ++textChanged; };
    TEditBuffer b(&m, true, "", Path("G.java"));
    View v;
    // Set before AddView, since both KernelView and UpdateView go through this pointer.
    v.b = &b;
    b.AddView(&v);
    for (int round = 0; round < 2; ++round) {
        auto w = b.CreateWriter();
        w->Insert("x");
    }
    EXPECT_EQ(Text(b), "xxa\n");
    // One notification for each writer, although the view wipes the edited bit during the refresh.
    EXPECT_EQ(textChanged, 2);
    EXPECT_TRUE(m.IsModified());
    EkUndo(b.MasterView());
    EXPECT_EQ(Text(b), "xa\n");  // two writers, two undo steps
    EkUndo(b.MasterView());
    EXPECT_EQ(Text(b), "a\n");
    // The view is declared after the buffer and so destroyed before it; without this the buffer
    // would be left with a pointer to a dead view.
    b.RemoveView(&v);
}

TEST_F(BufferTest, LineMarksFollowEdits) {
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "line" + std::to_string(i) + "\n";
    WriteFile(Path("M.java"), text);
    std::vector<TAntBreakPoint*> dropped;
    // Collects the breakpoints whose lines are deleted, in the order the buffer reports them.
    EditorHooks().DropBreakpoint = [&](const std::string&, TAntBreakPoint* bp) { dropped.push_back(bp); };
    TEditBuffer b(nullptr, true, "", Path("M.java"));
    TAntBreakPoint bp5, bp9, bp10;
    bp5.Line = 5;
    bp5.Valid = true;
    bp9.Line = 9;
    bp9.Valid = true;
    bp9.Enabled = false;
    bp10.Line = 10;
    b.AddBreakpointLine(&bp5);
    b.AddBreakpointLine(&bp9);  // grows the array by one
    b.AddBreakpointLine(&bp10);
    EXPECT_EQ(b.LineFlags(5) & kMarkBreakMask, kMarkEnabledBreak);
    EXPECT_EQ(b.LineFlags(9) & kMarkBreakMask, kMarkDisabledBreak);
    EXPECT_EQ(b.LineFlags(10) & kMarkBreakMask, kMarkInvalidBreak);
    b.SetMessageLine(4);
    b.SetLocatedLine(6);
    b.SetExecPoint(3);

    {  // two lines inserted above everything
        auto w = b.CreateWriter();
        w->Insert("new1\nnew2\n");
    }
    EXPECT_EQ(Text(b).substr(0, 10), "new1\nnew2\n");
    // Two lines came in above, so each watched line moves by two: 5 to 7, 9 to 11, the message
    // from 4 to 6 and the execution point from 3 to 5.
    EXPECT_EQ(bp5.Line, 7);
    EXPECT_EQ(bp9.Line, 11);
    EXPECT_EQ(b.MessageLine(), 6);
    EXPECT_EQ(b.LocatedLine(), 6);  // not watched
    EXPECT_EQ(b.ExecPoint(), 5);
    EXPECT_EQ(b.LineFlags(7) & kMarkBreakMask, kMarkEnabledBreak);

    {  // delete the lines 11 and 12 (line9, line10): their breakpoints go
        std::string now = Text(b);
        // Offsets are searched for in the current text; the range from "line9" up to "line11"
        // covers exactly the two lines to delete.
        size_t from = now.find("line9\n"), to = now.find("line11\n");
        auto w = b.CreateWriter();
        w->CopyTo(static_cast<int64_t>(from));
        w->DeleteTo(static_cast<int64_t>(to));
    }
    EXPECT_EQ(dropped, (std::vector<TAntBreakPoint*>{&bp9, &bp10}));
    EXPECT_EQ(b.BreakpointLine(&bp9), 0);
    EXPECT_EQ(bp5.Line, 7);
    b.RemoveBreakpointLine(&bp5);
    EXPECT_EQ(b.LineFlags(7) & kMarkBreakMask, 0);
    b.ClearMessageLine();
    EXPECT_EQ(b.LineFlags(6) & kMarkMessage, 0);
    b.ClearLineFlagsAll(0xFFFF);
    for (int line = 1; line <= b.KernelState().lineCount; ++line) EXPECT_EQ(b.LineFlags(line), 0);
}

// One buffer at a time carries the current message or located line: marking
// another drops the first one's marks, releasing names only its own buffer,
// and a buffer that goes takes the record with it.
TEST_F(BufferTest, CurrentSourceMarksOneBufferAtATime) {
    WriteFile(Path("A.java"), "a1\na2\na3\n");
    WriteFile(Path("B.java"), "b1\nb2\nb3\n");
    TEditBuffer a(nullptr, true, "", Path("A.java"));
    {
        // Lives in an inner block, so that it is destroyed while the other buffer stays open.
        TEditBuffer b(nullptr, true, "", Path("B.java"));
        SetCurrentSourceMessage(&a, 2);
        EXPECT_EQ(CurrentSource(), &a);
        EXPECT_EQ(a.LineFlags(2) & kMarkMessage, kMarkMessage);
        SetCurrentSourceMessage(&b, 3);
        EXPECT_EQ(a.LineFlags(2) & kMarkMessage, 0) << "the first buffer kept its mark";
        EXPECT_EQ(b.LineFlags(3) & kMarkMessage, kMarkMessage);
        ReleaseCurrentSource(&a);  // not the current source: nothing changes
        EXPECT_EQ(b.LineFlags(3) & kMarkMessage, kMarkMessage);
        ReleaseCurrentSource(&b);
        EXPECT_EQ(b.LineFlags(3) & kMarkMessage, 0);
        EXPECT_EQ(CurrentSource(), nullptr);

        SetCurrentSourceLocated(&a, 1);
        ReleaseCurrentSourceMessage();  // a located line is no message: it stays
        EXPECT_EQ(a.LineFlags(1) & kMarkLocated, kMarkLocated);
        // A message in one buffer also drops a located line in the other: there is one record for
        // both kinds.
        SetCurrentSourceMessage(&b, 1);
        EXPECT_EQ(a.LineFlags(1) & kMarkLocated, 0);
        ReleaseCurrentSourceMessage();
        EXPECT_EQ(b.LineFlags(1) & kMarkMessage, 0);
        // Left marked, so that the buffer is the current source at the moment it is destroyed.
        SetCurrentSourceMessage(&b, 2);
    }
    EXPECT_EQ(CurrentSource(), nullptr) << "a closed buffer stayed the current source";
    // Marking again has to work without touching the buffer that is gone.
    SetCurrentSourceMessage(&a, 3);
    EXPECT_EQ(a.LineFlags(3) & kMarkMessage, kMarkMessage);
    ReleaseCurrentSource(&a);
}

TEST_F(BufferTest, OriginalAndCurrentLines) {
    WriteFile(Path("T.java"), "a\nb\nc\nd\n");
    TEditBuffer b(nullptr, true, "", Path("T.java"));
    // Makes the text as it is now the original to which the line lookups below refer.
    RestartLineTrackingAll();
    {
        auto w = b.CreateWriter();
        w->CopyTo(2);
        w->DeleteTo(4);  // original line 2 ("b") goes
    }
    EXPECT_EQ(GetCurrentLine(&b, 3), 2);
    EXPECT_EQ(GetCurrentLine(&b, 2), 2);  // deleted: the next original line
    EXPECT_EQ(GetOriginalLine(&b, 3), 4);
    EXPECT_EQ(b.KernelState().undoAvailable, 1);  // the lookups recorded nothing
}

TEST_F(BufferTest, OptionsChangesReachOpenBuffers) {
    WriteFile(Path("O.sql"), "select 1\n");
    TEditBuffer b(nullptr, true, "", Path("O.sql"));
    EXPECT_EQ(b.HighlighterId(), 3);
    EXPECT_EQ(b.KernelState().highlighterId, 3);
    // Assigned directly; the test looks for it in the kernel after the SetOption below has
    // announced a change.
    Options().rightMargin = 100;
    Options().SetOption(kOptSyntaxHighlight, false);  // fires the change event
    EXPECT_EQ(b.HighlighterId(), 0);
    EXPECT_EQ(b.KernelState().rightMargin, 100);
    // With highlighting off, the 0x2000 bit of the mode word has to be clear as well.
    EXPECT_EQ(b.KernelState().modeWord & 0x2000u, 0u);
    Options().SetOption(kOptSyntaxHighlight, true);
    EXPECT_EQ(b.HighlighterId(), 3);
}

TEST_F(BufferTest, ViewsAreNumbered) {
    struct View : IEditView {
        // Starts at -1, so that the 0 expected for a single view must really have been set.
        int number = -1;
        EkView* KernelView() override { return nullptr; }
        void UpdateView(bool) override {}
        void SetCaptionNumber(int n) override { number = n; }
    };
    TEditBuffer b(nullptr, false, "", Path("V.java"));
    View one, two;
    b.AddView(&one);
    // A lone view has caption number 0. A second view makes them 1 and 2, and when one goes the
    // other falls back to 0.
    EXPECT_EQ(one.number, 0);
    b.AddView(&two);
    EXPECT_EQ(one.number, 1);
    EXPECT_EQ(two.number, 2);
    b.RemoveView(&one);
    EXPECT_EQ(two.number, 0);
}

TEST_F(BufferTest, ModuleSaveAs) {
    const std::string file = Path("Old.java");
    WriteFile(file, "x\n");
    TModule m(nullptr);
    TEditBuffer b(&m, true, "", file);
    EXPECT_EQ(m.Buffer(), &b);
    std::string chosen;
    std::string error;
    // Captures by reference: each step below picks the dialog's answer by assigning to chosen, and
    // an empty name means cancelled.
    ModuleHooks().ChooseSaveName = [&](const std::string&) { return chosen; };
    ModuleHooks().NodeExists = [&](const std::string& n) { return n == Path("Taken.java") || n == file; };
    ModuleHooks().ShowError = [&](const std::string& t) { error = t; };

    chosen = "";
    EXPECT_FALSE(m.SaveAs(true, true));  // cancelled
    chosen = Path("Taken.java");
    EXPECT_FALSE(m.SaveAs(true, true));
    EXPECT_EQ(error, "Cannot save to a filename that is in current use.");
    // The name is refused before anything is written under it.
    EXPECT_FALSE(std::filesystem::exists(chosen));
    chosen = Path("OLD.java");  // differs only in case: allowed
    EXPECT_TRUE(m.SaveAs(true, true));
    EXPECT_EQ(ReadFile(chosen), "x\n");
    EXPECT_FALSE(m.Untitled());

    // A failing save under a new name goes back to the old name and state.
    m.SetUntitled(true);
    std::filesystem::create_directory(Path("Dir.java"));  // cannot become a file
    chosen = Path("Dir.java");
    // From here on SaveAs runs without this hook, and the directory in the way is what makes the
    // save fail.
    ModuleHooks().NodeExists = nullptr;
    EXPECT_THROW(m.SaveAs(true, true), std::exception);
    EXPECT_EQ(b.FileName(), Path("OLD.java"));
    EXPECT_TRUE(m.Untitled());
    EXPECT_THROW(m.SaveAs(true, false), std::logic_error);
    // The hooks refer to local variables of this test and must not outlive them.
    ModuleHooks() = {};
}

// A worker takes reader snapshots while the main thread writes: each
// snapshot is a whole state of the text (run under ThreadSanitizer in CI).
TEST_F(BufferTest, ReaderSnapshotsWhileWriting) {
    TEditBuffer b(nullptr, false, "", Path("C.java"));
    std::atomic<bool> done{false};
    std::atomic<int> snapshots{0};
    std::string failure;
    std::thread worker([&] {
        while (!done.load()) {
            auto r = b.CreateReader();
            std::string t(r->Text().begin(), r->Text().end());
            size_t lines = 0;
            // Steps through the text in units of the six bytes "line\r\n". A partial line at the
            // end fails the comparison as well, so half an insertion is noticed.
            for (size_t i = 0; i < t.size(); i += 6, ++lines)
                if (t.compare(i, 6, "line\r\n") != 0) {
                    failure = "torn snapshot: " + t;
                    return;
                }
            // The kernel counts the empty line after the last line end.
            if (r->GetLineCount() != static_cast<int>(lines) + 1 && !(lines == 0 && r->GetLineCount() <= 1)) {
                failure = "line count " + std::to_string(r->GetLineCount()) + " for " + std::to_string(lines);
                return;
            }
            // Lets the main thread wait for at least five good snapshots; the 150 writes alone
            // could be over before the worker has read anything.
            ++snapshots;
        }
    });
    for (int i = 0; i < 150; ++i) {
        // A new writer for each line, so the text passes through 150 separate states that a
        // snapshot may catch.
        auto w = b.CreateWriter();
        w->Insert("line\r\n");
    }
    while (snapshots.load() < 5 && failure.empty()) std::this_thread::yield();
    done = true;
    worker.join();
    EXPECT_EQ(failure, "");
    // 150 insertions of six bytes make 900, so no write was lost beside the reader.
    EXPECT_EQ(Text(b).size(), 150u * 6);
}
