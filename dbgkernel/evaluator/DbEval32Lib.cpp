// The evaluator library object over DWARF: symbol tables (one DwarfImage per
// module), source queries, C expressions, the call stack and inspectors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <platform/ReadFile.h>
#include <platform/Time.h>

#include "CEval.h"
#include "DbEval32.h"
#include "DwarfImage.h"

using namespace dbk;

// Test builds of the library report other versions.
#ifndef DBEVAL_REPORTED_VERSION
#define DBEVAL_REPORTED_VERSION kDbEval32Version
#endif

namespace dbeval {
namespace {

// The copy is cut to size - 1 characters and is always terminated: with size 4, "main" arrives as
// "mai". A null buffer or size 0 writes nothing, which also keeps size - 1 from wrapping.
void copyOut(const std::string& s, char* buf, uint32_t size) {
    if (!buf || size == 0) return;
    size_t n = std::min<size_t>(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
}

// Succeeds only when the whole file arrives: an empty file, one above 2 GiB and a short read all
// give false. On a short read, out has already been resized, so callers must not use it after a
// failure.
bool readWhole(const std::string& path, std::vector<uint8_t>& out) {
    platform::ReadOnlyFile f;
    if (f.Open(path) != 0 || f.Size() <= 0 || f.Size() > (int64_t(1) << 31)) return false;
    out.resize(size_t(f.Size()));
    int err = 0;
    return f.Read(out.data(), out.size(), err) == out.size();
}

// One inspection: an expression (or the frame's locals) and its last values.
struct Block {
    // Kept between calls, because refreshInspector evaluates it again and subInspect and
    // changeValue build longer expressions from it.
    std::string text;
    bool locals = false;
    CodePos pos;
    uint32_t frameNo = 0;   // the IDE's frame number (0, 1: the innermost)
    // After a failed evaluation the message is in error and value is empty; fill moves it there.
    std::string title, type, value, error;
    uint32_t address = 0;
    // Parallel lists: fill appends to all three together, so one index names the same member in
    // each. getInspectorMember hands out pointers into these strings, which the next fill of the
    // block invalidates.
    std::vector<std::string> memberNames, memberTypes, memberValues;
    int rc = 0;
};

// One object plays three parts. As DbEval32 it answers the host, and as ModuleSet and Target it is
// passed (twice, as *this) to CEvaluator and unwind, which find modules and reach the program's
// memory through it. A typical request picks a Frame, builds a short-lived CEvaluator on it and
// copies the text out. Apart from the symbol tables, only inspection blocks, renamed files and the
// last modifiable expression live on between requests.
class Library final : public DbEval32, public ModuleSet, public Target {
public:
    Library(DbEval32ClntOps* ops, int constantOnly) : ops_(ops), constantOnly_(constantOnly) {}

    // ----- ModuleSet
    const DwarfImage* moduleAt(uint32_t addr) const override {
        const DwarfImage* best = nullptr;
        for (const auto& m : tabs_) {
            if (!m.img) continue;
            // The range is half open, so an address equal to high belongs to the next module. If
            // ranges overlap, the table added first wins.
            if (addr >= m.low && addr < m.high) return m.img.get();
        }
        return best;
    }
    // Unloaded slots are left out, so a position in this list is not a table index; indexOf gives
    // that.
    std::vector<const DwarfImage*> all() const override {
        std::vector<const DwarfImage*> v;
        for (const auto& m : tabs_)
            if (m.img) v.push_back(m.img.get());
        return v;
    }

    // ----- Target over the host's callbacks
    uint32_t read(uint32_t addr, void* buf, uint32_t n) override { return ops_ ? ops_->getDebugMem(addr, buf, n) : 0; }
    // The result is compared with the requested byte count in call(), so 0, as returned without
    // callbacks, counts as a failed write.
    uint32_t write(uint32_t addr, const void* buf, uint32_t n) override {
        return ops_ ? ops_->setDebugMem(addr, buf, n) : 0;
    }
    // Runs a function in the debugged program through the host. The request travels in registers:
    // EBX holds the function, ESI the number of argument words, EDI their address and EBP the
    // value startFuncCall gave. Afterwards ECX tells whether the function faulted, and EAX and EDX
    // carry the result.
    bool call(uint32_t fn, const std::vector<uint32_t>& args, uint32_t& eax, uint32_t& edx,
              std::string& error) override {
        if (!ops_ || constantOnly_) { error = "calls are not possible here"; return false; }
        // Once this succeeds, each way out has to go through doneFuncCall, as the failed stack
        // reservation below does.
        uint32_t ret = ops_->startFuncCall();
        if (!ret) { error = "calls are not possible here"; return false; }
        // Four bytes per argument word, plus 256 bytes that stay free between the arguments and
        // the stack top.
        const uint32_t need = uint32_t(args.size()) * 4 + 256;
        uint32_t top = ops_->reserveStackSpace(need);
        if (!top) { ops_->doneFuncCall(); error = "no stack space for the call"; return false; }
        // top is taken as the last byte of the reserved block. With top 0x1FFF and two arguments,
        // need is 264 (0x108), the block starts at 0x1EF8 and the arguments go to 0x1F00, while
        // ESP becomes 0x2000. Rounding up, not down, keeps the arguments inside the block.
        uint32_t argsAt = (top + 1 - need + 15) & ~15u;
        bool ok = args.empty() || write(argsAt, args.data(), uint32_t(args.size() * 4)) == args.size() * 4;
        DbkRegs r{};
        // The current registers are the starting point, so those not assigned below keep their
        // values.
        ops_->getRegisters(&r);
        r.EBX = fn;
        r.ESI = uint32_t(args.size());
        r.EDI = argsAt;
        r.EBP = ret;
        r.ESP = (top + 1) & ~15u;
        // If the arguments could not be written, the registers stay as they are and nothing is
        // run, but the stack space and the call are still given back below.
        if (ok) ops_->setRegisters(&r);
        int done = ok ? ops_->callFunction(0) : 0;
        DbkRegs after{};
        // The outcome is in the registers, so they are read before the stack space is released and
        // the call is closed.
        ops_->getRegisters(&after);
        ops_->releaseStackSpace(top);
        ops_->doneFuncCall();
        if (!done) { error = "The program being debugged stopped while in a function called from the debugger."; return false; }
        // A nonzero ECX is the fault code, and EAX is then the fault address and not a return
        // value, so this test must come before eax and edx are filled.
        if (after.ECX != 0) {
            char b[128];
            std::snprintf(b, sizeof b, "The called function faulted (code 0x%x at 0x%x).", after.ECX, after.EAX);
            error = b;
            return false;
        }
        eax = after.EAX;
        edx = after.EDX;
        return true;
    }

    // ----- slots
    void setCallBacks(DbEval32ClntOps* ops) override { ops_ = ops; }
    uint32_t version() override { return DBEVAL_REPORTED_VERSION; }
    // Ends the object's life; the private destructor keeps outside code from deleting it directly.
    // The pointer and all strings obtained from the object are dead afterwards.
    void release() override { delete this; }
    // Inspections and the remembered expression go, symbol tables stay. nextBlock_ is not reset,
    // so a handle from before does not match a block made later.
    void resetEvalInit() override {
        blocks_.clear();
        lastExpr_.clear();
    }
    void startProcess() override {}
    // Frees all images at once; the next addSymTab hands out index 0 again.
    void terminateProcess() override { tabs_.clear(); }

    // Returns the new table's index, or -1 if the file cannot be read or is not accepted by
    // DwarfImage::open. The out values are set to "no debug information" and entry 0 first, so
    // they are defined on failure too.
    int addSymTab(const char* fileName, uint32_t segmentCount, const PEObjInfo* segments, uint32_t* entryPoint,
                  uint32_t imageBase, void*, int* noDebugInfo) override {
        if (noDebugInfo) *noDebugInfo = 1;
        if (entryPoint) *entryPoint = 0;
        if (!fileName || !*fileName) return -1;
        std::vector<uint8_t> bytes;
        if (!readWhole(fileName, bytes)) return -1;
        std::string err;
        auto img = DwarfImage::open(std::move(bytes), imageBase, err);
        if (!img) return -1;
        Tab t;
        t.path = fileName;
        // The module's range: its segments, or else what its symbols and functions cover.
        t.low = ~0u;
        t.high = 0;
        // Segment addresses are relative to the image base. With base 0x400000 and segments at
        // 0x1000 (size 0x200) and 0x3000 (size 0x100), the module covers 0x401000 up to 0x403100,
        // gaps included.
        for (uint32_t i = 0; segments && i < segmentCount; ++i) {
            t.low = std::min(t.low, imageBase + segments[i].rva);
            t.high = std::max(t.high, imageBase + segments[i].rva + segments[i].size);
        }
        // Without segments low is still ~0 and high 0, so this test also catches a null or empty
        // segment list.
        if (t.low >= t.high) {
            t.low = ~0u;
            // A symbol of size 0 counts as one byte, otherwise a symbol at the very end would lie
            // outside the range.
            for (const auto& s : img->symbols()) { t.low = std::min(t.low, s.addr); t.high = std::max(t.high, s.addr + std::max<uint32_t>(s.size, 1)); }
            for (const auto& f : img->functions()) { t.low = std::min(t.low, f.low); t.high = std::max(t.high, f.high); }
            for (const auto& l : img->lines()) { t.low = std::min(t.low, l.addr); t.high = std::max(t.high, l.addr + 1); }
        }
        // A file without debug information is still added and gets an index; its symbols serve
        // name lookups.
        if (noDebugInfo) *noDebugInfo = img->hasDebugInfo() ? 0 : 1;
        if (entryPoint) *entryPoint = img->entryPoint();
        t.img = std::move(img);
        tabs_.push_back(std::move(t));
        return int(tabs_.size() - 1);
    }
    // Only the image is freed. The slot stays in the list, because erasing it would shift the
    // indices the host holds for later modules.
    void delSymTab(int index, int) override {
        if (index >= 0 && size_t(index) < tabs_.size()) tabs_[index].img.reset();
    }

    // Null stands both for an index out of range and for a table already removed, so callers need
    // one check.
    const DwarfImage* tab(int index) const {
        return index >= 0 && size_t(index) < tabs_.size() ? tabs_[index].img.get() : nullptr;
    }
    // m must not be null: a removed slot holds a null image and would match it.
    int indexOf(const DwarfImage* m) const {
        for (size_t i = 0; i < tabs_.size(); ++i)
            if (tabs_[i].img.get() == m) return int(i);
        return -1;
    }

    // pos.s is the table index, pos.f the file number counted from 1 and pos.l the line. An
    // iterator that returns 0 ends the walk early, and the result is still ok.
    DbkRc findLineCodes(CodePos pos, DbEvalLineCodeIter iter) override {
        const DwarfImage* m = tab(int(pos.s));
        if (!m || !iter) return DbkRc::error(DBKERR_INVALID);
        // The first address of each run of rows for the line.
        bool prevSame = false;
        for (const LineRow& r : m->lines()) {
            bool same = !r.endSeq && r.stmt && r.file == pos.f && r.line == pos.l;
            if (same && !prevSame && !iter(r.addr)) break;
            prevSame = same;
        }
        return DbkRc::ok();
    }
    DbkRc getSrcLines(CodePos pos, DbEvalSrcLineIter iter) override {
        const DwarfImage* m = tab(int(pos.s));
        if (!m || !iter) return DbkRc::error(DBKERR_INVALID);
        std::vector<uint32_t> ls;
        for (const LineRow& r : m->lines())
            if (!r.endSeq && r.file == pos.f) ls.push_back(r.line);
        // Rows come in address order and repeat lines, so they are sorted and made unique; each
        // line is reported once, in ascending order.
        std::sort(ls.begin(), ls.end());
        ls.erase(std::unique(ls.begin(), ls.end()), ls.end());
        for (uint32_t l : ls)
            if (!iter(l)) break;
        return DbkRc::ok();
    }
    // If no row covers the address, the default position is returned and lineStart and offset are
    // left untouched. The offset counts from the row found, not from the line's first code:
    // address 0x1004 in a row at 0x1000 gives 4.
    CodePos findSourceLine(uint32_t address, uint32_t* lineStart, uint32_t* offset) override {
        CodePos p;
        const DwarfImage* m = moduleAt(address);
        const LineRow* r = m ? m->lineAt(address) : nullptr;
        if (!r) return p;
        p.f = r->file;
        p.l = r->line;
        p.s = uint32_t(indexOf(m));
        if (lineStart) *lineStart = r->addr;
        if (offset) *offset = address - r->addr;
        return p;
    }
    uint16_t getFileCnt(int index) override {
        const DwarfImage* m = tab(index);
        // The cast loses nothing, since addFile stops at 0xFFFF files.
        return m ? uint16_t(m->files().size()) : 0;
    }
    // File numbers start at 1, and 0 means no file. A name given to setFileName wins over the one
    // from the debug information. The string belongs to the library and lasts until the file is
    // renamed or the table goes.
    const char* getFileName(int index, uint16_t file) override {
        const DwarfImage* m = tab(index);
        if (!m || file == 0 || file > m->files().size()) return nullptr;
        auto& names = renamed_[index];
        auto it = names.find(file);
        return it != names.end() ? it->second.c_str() : m->files()[file - 1].c_str();
    }
    // Changes only what getFileName reports; getFileIndex still searches the names from the debug
    // information.
    void setFileName(int index, uint16_t file, const char* name) override {
        const DwarfImage* m = tab(index);
        if (m && file && file <= m->files().size() && name) renamed_[index][file] = name;
    }
    uint32_t getCompUnitCnt(int index) override {
        const DwarfImage* m = tab(index);
        return m ? uint32_t(m->compUnits().size()) : 0;
    }
    DbkRc getCompUnitNames(int index, uint32_t start, DbEvalNameIter iter) override {
        const DwarfImage* m = tab(index);
        if (!m || !iter) return DbkRc::error(DBKERR_INVALID);
        // start lets the host resume a listing; a value past the last unit reports nothing and is
        // no error.
        for (size_t i = start; i < m->compUnits().size(); ++i)
            if (!iter(m->compUnits()[i].name.c_str(), m->compUnits()[i].low)) break;
        return DbkRc::ok();
    }
    DbkRc getFuncEntryPoints(int index, DbEvalNameIter iter) override {
        const DwarfImage* m = tab(index);
        if (!m || !iter) return DbkRc::error(DBKERR_INVALID);
        // With debug information the functions come from DWARF. Otherwise the symbol table stands
        // in, where data symbols are passed over without calling the iterator.
        if (m->hasDebugInfo()) {
            for (const Function& f : m->functions())
                if (!iter(f.name.c_str(), f.low)) break;
        } else {
            for (const Symbol& s : m->symbols())
                if (s.func && !iter(s.name.c_str(), s.addr)) break;
        }
        return DbkRc::ok();
    }
    // "name" at a symbol's address, "name+0x…" inside it.
    int getNearestSymName(uint32_t address, char* buffer, uint32_t size) override {
        const DwarfImage* m = moduleAt(address);
        if (!m) return 0;
        std::string name;
        uint32_t at = 0;
        // A function is tried first; the symbol table then covers data and code without debug
        // information. An address 0x10 into main gives "main+0x10".
        if (const Function* f = m->functionAt(address)) { name = f->name; at = f->low; }
        else if (const Symbol* s = m->symbolAt(address)) { name = s->name; at = s->addr; }
        else return 0;
        if (address != at) {
            char off[16];
            std::snprintf(off, sizeof off, "+0x%x", address - at);
            name += off;
        }
        copyOut(name, buffer, size);
        return 1;
    }
    // Gives the start of the function around the address, or 0 when the address is in no module or
    // lies in a data symbol.
    uint32_t getFunctionAddress(uint32_t address) override {
        const DwarfImage* m = moduleAt(address);
        if (!m) return 0;
        if (const Function* f = m->functionAt(address)) return f->low;
        if (const Symbol* s = m->symbolAt(address); s && s->func) return s->addr;
        return 0;
    }

    Frame topFrame() {
        Frame f;
        DbkRegs r{};
        if (ops_) ops_->getRegisters(&r);
        f.regs[R_EAX] = r.EAX; f.regs[R_ECX] = r.ECX; f.regs[R_EDX] = r.EDX; f.regs[R_EBX] = r.EBX;
        f.regs[R_ESP] = r.ESP; f.regs[R_EBP] = r.EBP; f.regs[R_ESI] = r.ESI; f.regs[R_EDI] = r.EDI;
        f.regs[R_EIP] = r.EIP;
        // Without a host, or when only constants may be evaluated, all registers are marked
        // unknown, so the zeros above are not taken for real values.
        for (bool& k : f.known) k = ops_ != nullptr && !constantOnly_;
        f.lookupPc = r.EIP;
        return f;
    }

    // The buffer receives the value on success and the evaluator's message on failure, so the
    // return code decides how to read it. In number mode the value is reduced to "1" or "0" and
    // modifiable is not written.
    DbkRc evalText(const std::string& text, const Frame& f, char* result, uint32_t resultSize, bool number,
                   bool* modifiable) {
        CEvaluator ev(*this, *this, f);
        std::string out;
        bool ok;
        if (number) {
            int64_t v = 0;
            ok = ev.evaluateNumber(text, v, out);
            if (ok) out = v ? "1" : "0";
        } else {
            ok = ev.evaluate(text, out, modifiable);
        }
        copyOut(out, result, resultSize);
        return ok ? DbkRc::ok() : DbkRc::error(DBKERR_EVAL);
    }

    // The frame an evaluation runs in: a frame number as the IDE counts them
    // (above 1: an outer frame), else the innermost frame that runs the code
    // of the given source line, else the innermost frame.
    Frame frameFor(CodePos pos, uint32_t frameNo) {
        // An explicit outer frame wins, and the source position is then not looked at.
        if (frameNo > 1) return frameAt(frameNo);
        Frame top = topFrame();
        if (!pos.f && !pos.l) return top;
        const DwarfImage* m = tab(int(pos.s));
        if (!m) return top;
        // One source line can have code in several functions, so all of them are collected, each
        // once.
        std::vector<const Function*> fns;
        for (const LineRow& r : m->lines())
            if (!r.endSeq && r.file == pos.f && r.line == pos.l)
                if (const Function* fn = m->functionAt(r.addr); fn && std::find(fns.begin(), fns.end(), fn) == fns.end())
                    fns.push_back(fn);
        if (fns.empty()) return top;
        // unwind starts from the innermost frame, so with recursion the latest activation of the
        // function is the one chosen.
        for (const Frame& f : unwind(*this, *this, top)) {
            // Checking the module first limits the range test below to frames whose code lies in
            // the module of the source line.
            if (moduleAt(f.lookupPc) != m) continue;
            for (const Function* fn : fns)
                if (f.lookupPc >= fn->low && f.lookupPc < fn->high) return f;
        }
        return top;
    }

    // Evaluates in the frame chosen for the source position and tells through out1 whether the
    // result can be assigned to. It also sets up the next modify: the expression and position are
    // remembered on success with a modifiable result, and the expression is cleared otherwise.
    DbkRc evaluate(const char* text, char* result, uint32_t resultSize, uint32_t* out1, uint32_t, CodePos pos,
                   uint32_t, uint32_t* out2, uint32_t* out3) override {
#ifdef DBEVAL_TEST_HANG
        // A test build that hangs on one text, for the host's bounded waits.
        if (text && std::strcmp(text, "hang") == 0) platform::SleepMs(1500);
#endif
        if (out1) *out1 = 0;
        if (out2) *out2 = 0;
        if (out3) *out3 = 0;
        const std::string t = text ? text : "";
        bool modifiable = false;
        DbkRc rc = evalText(t, frameFor(pos, 0), result, resultSize, false, &modifiable);
        // The value a later modify gives a new value to, in the same frame.
        modifiable = modifiable && rc.isOk();
        lastExpr_ = modifiable ? t : std::string();
        lastPos_ = pos;
        if (out1) *out1 = modifiable ? 1 : 0;
        return rc;
    }
    // The text is the new value of the expression evaluated last when that one
    // was modifiable; otherwise it is a whole assignment in the innermost frame.
    DbkRc modify(const char* text, char* result, uint32_t resultSize) override {
        const std::string t = text ? text : "";
        if (lastExpr_.empty()) return evalText(t, topFrame(), result, resultSize, false, nullptr);
        // The parentheses keep operators on either side from binding across the assignment: with
        // "*p" remembered and the text "a ? 1 : 2", this evaluates "(*p) = (a ? 1 : 2)". The
        // remembered expression stays, so modify can be repeated.
        return evalText("(" + lastExpr_ + ") = (" + t + ")", frameFor(lastPos_, 0), result, resultSize, false,
                        nullptr);
    }
    // Writes "1" or "0": "i > 3" with i equal to 5 gives "1". On an error the buffer holds the
    // message instead, so the return code must be checked first.
    DbkRc evalCondition(const char* text, char* result, uint32_t resultSize) override {
        return evalText(text ? text : "", topFrame(), result, resultSize, true, nullptr);
    }

    // The stack is unwound anew on each call and nothing is cached, so a frame index is good only
    // as long as the program has not run on.
    std::vector<Frame> frames() {
        Frame f = topFrame();
        return unwind(*this, *this, f);
    }
    uint32_t getCallCount() override { return uint32_t(frames().size()); }
    void getCallHeader(uint32_t frame, char* buffer, uint32_t size, uint32_t* result) override {
        auto fs = frames();
        if (frame >= fs.size()) { if (result) *result = 0; copyOut("", buffer, size); return; }
        std::string name = "??";
        if (const DwarfImage* m = moduleAt(fs[frame].lookupPc))
            if (const Function* fn = m->functionAt(fs[frame].lookupPc)) name = fn->name;
        copyOut(name + "()", buffer, size);
        if (result) *result = fs[frame].regs[R_ESP];
    }
    CodePos getCallPos(uint32_t frame, CodePos* pos1, CodePos* pos2, uint32_t* word) override {
        auto fs = frames();
        CodePos p;
        if (word) *word = 0;
        // Past the last frame word is 0 and the default position is returned, but pos1 and pos2
        // are not written.
        if (frame >= fs.size()) return p;
        p = findSourceLine(fs[frame].lookupPc, nullptr, nullptr);
        if (pos1) *pos1 = p;
        if (pos2) *pos2 = p;
        if (word) *word = fs[frame].regs[R_EIP];
        return p;
    }

    // ----- inspectors
    Block* block(uint32_t b) {
        auto it = blocks_.find(b);
        return it == blocks_.end() ? nullptr : &it->second;
    }
    // Handles start at 1, so 0, which disposeBlock leaves behind, names no block. The new block
    // stays empty until inspect, inspectLocals or subInspect fills it.
    int newBlock(uint32_t* b, uint32_t) override {
        if (!b) return -1;
        *b = ++nextBlock_;
        blocks_[*b];
        return 0;
    }
    void disposeBlock(uint32_t* b) override {
        // Erasing a handle that is not in the map does nothing, and setting it to 0 makes a second
        // disposal harmless.
        if (b) { blocks_.erase(*b); *b = 0; }
    }
    // Does the work for all inspections: it evaluates the stored request again and rebuilds the
    // member lists. The frame is chosen anew each time, so a refresh shows the state of the
    // program as it is now.
    int fill(Block& bl) {
        Frame f = frameFor(bl.pos, bl.frameNo);
        CEvaluator ev(*this, *this, f);
        bl.memberNames.clear(); bl.memberTypes.clear(); bl.memberValues.clear();
        bl.error.clear();
        if (bl.locals) {
            bl.title = "locals";
            for (const std::string& n : ev.localNames()) {
                std::string v, ty;
                uint32_t at = 0;
                std::vector<std::string> sub;
                // The result code is not used: if a local cannot be evaluated, the message in v is
                // shown in place of its value and the other locals still appear.
                ev.evaluate(n, v);
                ev.describe(n, ty, at, sub);
                bl.memberNames.push_back(n);
                bl.memberTypes.push_back(ty);
                bl.memberValues.push_back(v);
            }
            return bl.rc = 0;
        }
        bl.title = bl.text;
        // evaluate leaves its message in the value string, so it is moved to error. The member
        // lists were cleared above, so a failed block reports no members.
        if (!ev.evaluate(bl.text, bl.value)) { bl.error = bl.value; bl.value.clear(); return bl.rc = -1; }
        std::vector<std::string> members;
        ev.describe(bl.text, bl.type, bl.address, members);
        for (const std::string& m : members) {
            std::string v, ty;
            uint32_t at = 0;
            std::vector<std::string> sub;
            // The parentheses matter for expressions such as "*p": "(*p).x" is the member of the
            // object, while "*p.x" would dereference p.x.
            ev.evaluate("(" + bl.text + ")." + m, v);
            ev.describe("(" + bl.text + ")." + m, ty, at, sub);
            bl.memberNames.push_back(m);
            bl.memberTypes.push_back(ty);
            bl.memberValues.push_back(v);
        }
        return bl.rc = 0;
    }
    // The request is stored before it is evaluated, so after a failure refreshInspector can try
    // the same expression again.
    int inspect(uint32_t b, const char* text, CodePos pos, uint32_t frameNo) override {
        Block* bl = block(b);
        if (!bl || !text) return -1;
        bl->text = text;
        bl->locals = false;
        bl->pos = pos;
        bl->frameNo = frameNo;
        return fill(*bl);
    }
    int inspectLocals(uint32_t b, CodePos pos, uint32_t frameNo) override {
        Block* bl = block(b);
        if (!bl) return -1;
        bl->locals = true;
        bl->pos = pos;
        bl->frameNo = frameNo;
        return fill(*bl);
    }
    int refreshInspector(uint32_t b) override {
        Block* bl = block(b);
        return bl ? fill(*bl) : -1;
    }
    int verifyInspect(uint32_t b) override { return block(b) ? 0 : -1; }
    // Turns one member of a block into an inspection of its own, in the parent's position and
    // frame. The new text is built before fill clears any member list, so parent and b may name
    // the same block.
    int subInspect(uint32_t parent, uint32_t b, uint32_t index, uint32_t) override {
        Block* p = block(parent);
        Block* bl = block(b);
        if (!p || !bl || index >= p->memberNames.size() || p->locals) {
            // The members of a locals block are variable names and already complete expressions,
            // so they are used without a parent in front.
            if (p && bl && p->locals && index < p->memberNames.size()) {
                bl->text = p->memberNames[index];
                bl->locals = false;
                bl->pos = p->pos;
                bl->frameNo = p->frameNo;
                return fill(*bl);
            }
            return -1;
        }
        bl->text = "(" + p->text + ")." + p->memberNames[index];
        bl->locals = false;
        bl->pos = p->pos;
        bl->frameNo = p->frameNo;
        return fill(*bl);
    }
    // Assigns to a member by evaluating an assignment: block text "pt", member "y" and new text
    // "7" become "(pt).y = 7". Afterwards the block is filled again, so the values shown are read
    // back from the program. If the assignment fails, the old values stay and error holds the
    // message.
    int changeValue(uint32_t b, uint32_t index, const char* text) {
        Block* bl = block(b);
        if (!bl || !text || index >= bl->memberNames.size()) return -1;
        std::string target = bl->locals ? bl->memberNames[index] : "(" + bl->text + ")." + bl->memberNames[index];
        Frame f = frameFor(bl->pos, bl->frameNo);
        CEvaluator ev(*this, *this, f);
        std::string out;
        if (!ev.evaluate(target + " = " + text, out)) { bl->error = out; return -1; }
        return fill(*bl);
    }
    int changeInspectValue(uint32_t b, uint32_t index, const char* text) override { return changeValue(b, index, text); }
    int changePropertyValue(uint32_t, uint32_t, const char*) override { return -1; }
    // Empty after a successful fill, null for an unknown handle. The pointer is into the block, so
    // it must be read before the block is filled again or disposed of.
    const char* inspectErrStr(uint32_t b) override {
        Block* bl = block(b);
        return bl ? bl->error.c_str() : nullptr;
    }
    int getInspectorMember(uint32_t b, uint32_t index, uintptr_t outs[5]) override {
        Block* bl = block(b);
        if (!bl || !outs || index >= bl->memberNames.size()) return -1;
        // The three outputs are addresses of the block's own strings (name, type, value). The
        // caller must not free them, and must copy them if they are to outlast the next fill.
        outs[0] = reinterpret_cast<uintptr_t>(bl->memberNames[index].c_str());
        outs[1] = reinterpret_cast<uintptr_t>(bl->memberTypes[index].c_str());
        outs[2] = reinterpret_cast<uintptr_t>(bl->memberValues[index].c_str());
        outs[3] = 0;
        outs[4] = 0;
        return 0;
    }
    int getInspectorProperty(uint32_t, uint32_t, uintptr_t*) override { return -1; }
    int getInspectorMethod(uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t) override { return -1; }
    // Frames as the IDE counts them: 0 and 1 the innermost.
    Frame frameAt(uint32_t frame) {
        Frame f = topFrame();
        if (frame <= 1) return f;
        auto fs = unwind(*this, *this, f);
        // The list starts with the innermost frame as number 1, so frame 2 is fs[1], its caller. A
        // number past the end falls back to the innermost frame.
        return frame - 1 < fs.size() ? fs[frame - 1] : f;
    }
    uint32_t getScopes(CodePos, uint32_t frame, uint32_t, uint32_t, DbEvalScopeIter iter) override {
        Frame f = frameAt(frame);
        CEvaluator ev(*this, *this, f);
        auto sc = ev.scopes();
        uint32_t n = 0;
        for (size_t i = 0; i < sc.size(); ++i) {
            DbkScopeRec rec;
            rec.varCount = uint32_t(sc[i].size());
            rec.kindBits = i == 0 ? 1 : 2;
            // Scope ids start at 1, matching the scope argument of getVariableInfo, which rejects
            // 0. Both must be asked for the same frame, since the scopes come from that frame's
            // code.
            rec.scopeId = uint32_t(i + 1);
            ++n;
            // The counter is raised before the iterator runs, so the scope at which it stops is
            // included. Without an iterator the scopes are just counted.
            if (iter && !iter(&rec, nullptr)) break;
        }
        return n;
    }
    uint32_t getVariableInfo(uint32_t scope, uint32_t frame, uint32_t first, uint32_t count, uint32_t,
                             DbEvalVarIter iter) override {
        Frame f = frameAt(frame);
        CEvaluator ev(*this, *this, f);
        auto sc = ev.scopes();
        if (scope == 0 || scope > sc.size()) return 0;
        const auto& names = sc[scope - 1];
        uint32_t n = 0;
        // first and count select a page of the scope: with 10 names, first 8 and count 5, the two
        // last ones are reported and 2 is returned.
        for (size_t i = first; i < names.size() && n < count; ++i) {
            std::string value, type;
            uint32_t at = 0;
            std::vector<std::string> members;
            ev.evaluate(names[i], value);
            ev.describe(names[i], type, at, members);
            ++n;
            // The value text is the evaluator's message if the variable could not be evaluated.
            // The flag after the address is 1 only when describe gave a nonzero address.
            if (iter && !iter(names[i].c_str(), value.c_str(), type.c_str(), at, 0, at ? 1 : 0, nullptr)) break;
        }
        return n;
    }
    // Gives the symbol table's name as it stands, for functions and data alike, without the offset
    // that getNearestSymName adds.
    int getLinkName(uint32_t address, char* buffer, uint32_t size) override {
        const DwarfImage* m = moduleAt(address);
        const Symbol* s = m ? m->symbolAt(address) : nullptr;
        if (!s) return 0;
        copyOut(s->name, buffer, size);
        return 1;
    }
    void setEvaluatorContext() override {}
    int setInspectOptions(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t InspectFlags(uint32_t) override { return 0; }
    uint32_t InspectKind(uint32_t b) override {
        Block* bl = block(b);
        return bl && !bl->memberNames.empty() ? 1 : 0;
    }
    uint32_t InspectMemberCount(uint32_t b) override {
        Block* bl = block(b);
        return bl ? uint32_t(bl->memberNames.size()) : 0;
    }
    uint32_t InspectPropertyCount(uint32_t) override { return 0; }
    uint32_t InspectMethodCount(uint32_t) override { return 0; }
    const char* InspectTitleLine(uint32_t b) override { Block* bl = block(b); return bl ? bl->title.c_str() : nullptr; }
    const char* InspectTypeName(uint32_t b) override { Block* bl = block(b); return bl ? bl->type.c_str() : nullptr; }
    uint32_t InspectAddress(uint32_t b) override { Block* bl = block(b); return bl ? bl->address : 0; }
    const char* InspectValue(uint32_t b) override { Block* bl = block(b); return bl ? bl->value.c_str() : nullptr; }
    const char* InspectOriginalString(uint32_t b) override { Block* bl = block(b); return bl ? bl->text.c_str() : nullptr; }
    void InspectSetRange(uint32_t, uint32_t, uint32_t) override {}
    uint32_t InspectRangeIndex(uint32_t) override { return 0; }
    // The position the inspection was requested for, not the place where the inspected object is
    // declared.
    CodePos InspectObjectSourcePos(uint32_t b) override { Block* bl = block(b); return bl ? bl->pos : CodePos{}; }
    int InspectDisplayFlags(uint32_t, uint32_t) override { return 0; }
    uint32_t getFileIndex(int index, const char* name) override {
        const DwarfImage* m = tab(index);
        return m && name ? m->fileIndex(name) : 0;
    }
    int isClassDerived(uint32_t, uint32_t) override { return 0; }

private:
    ~Library() = default;
    // low and high are run-time addresses with high exclusive. A null img marks a removed table
    // whose index stays taken.
    struct Tab {
        std::string path;
        uint32_t low = 0, high = 0;
        std::unique_ptr<DwarfImage> img;
    };
    DbEval32ClntOps* ops_;
    int constantOnly_;
    std::vector<Tab> tabs_;
    // Table index, then file number counted from 1, to the name set by setFileName.
    std::map<int, std::map<uint16_t, std::string>> renamed_;
    // A std::map keeps its elements in place, so the Block pointers from block() survive the
    // creation or removal of other blocks.
    std::map<uint32_t, Block> blocks_;
    uint32_t nextBlock_ = 0;
    // The modifiable expression evaluated last and the position it was evaluated at.
    std::string lastExpr_;
    CodePos lastPos_;
};

}  // namespace
}  // namespace dbeval

// The host gets the object as owner and gives it back with release(). ops may be null: memory
// access and calls then fail and registers are unknown. A nonzero constantOnly refuses calls and
// marks registers unknown.
extern "C" __attribute__((visibility("default"))) dbk::DbEval32* DbEval32InitProc(dbk::DbEval32ClntOps* ops,
                                                                                 int constantOnly) {
    return new dbeval::Library(ops, constantOnly);
}
