// Data breakpoints of a native debuggee by page protection. The emulator's
// stub answers no watchpoint packet and emulates no debug registers, so
// every watched range is watched through the protection of its page, set by
// a call of mprotect made in the stopped program: a page with only write
// breakpoints is read-only, one with a read breakpoint has no access. A fault
// on such a page is checked against the ranges; the faulting instruction is
// then run once with the page open and the watched bytes compared with a
// copy taken before, and the page is protected again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "EvHndlr.h"

namespace dbk {

class W32Proc;
class IAddrBkPt;
class IThread;

// The part of one breakpoint's range inside one page, with the bytes it
// held before the instruction under examination ran.
struct DataPageFrag {
    IAddrBkPt* bkpt = nullptr;
    uint32_t start = 0;
    uint32_t length = 0;
    std::vector<uint8_t> copy;
    bool copyValid = false;
};

struct DataPageInfo {
    uint32_t page = 0;
    uint32_t prot = 0;        // the protection we gave the page (mprotect's bits)
    bool isProtected = false; // open while a fault's instruction runs
    std::vector<DataPageFrag> frags;
};

class DataBkPtHndlr;

class DataBkPtSummary {
public:
    explicit DataBkPtSummary(W32Proc* p);
    ~DataBkPtSummary();
    // Validated (length 1, 2 or 4, aligned to it), readable, and its page
    // protected; false leaves nothing behind.
    bool addBkPt(IAddrBkPt* bp);
    void delBkPt(IAddrBkPt* bp);
    // An access violation: true when it hit a watched page (the event then
    // goes to the handler with PROTECT_FAULT).
    bool reduceFault(uint32_t effAddr, bool write, uint32_t site, IThread* t);
    DataBkPtHndlr* handler() { return hndlr_.get(); }
    // The debuggee ended: nothing is written any more.
    void reset();
    const std::map<uint32_t, DataPageInfo>& pages() const { return pages_; }
    static bool validRange(uint32_t addr, uint32_t length);

private:
    friend class DataBkPtHndlr;
    bool protect(DataPageInfo& pg, uint32_t prot);
    uint32_t wantedProt(const DataPageInfo& pg) const;
    bool readFrag(DataPageFrag& f, std::vector<uint8_t>& out);
    W32Proc* proc_;
    std::map<uint32_t, DataPageInfo> pages_;
    std::unique_ptr<DataBkPtHndlr> hndlr_;
    // The fault record.
    uint32_t effAddr_ = 0, site_ = 0;
    bool write_ = false;
    IThread* faultThread_ = nullptr;
    uint32_t faultPage_ = 0;
    bool faultOpen_ = false;
};

class DataBkPtHndlr : public EvHndlr {
public:
    DataBkPtHndlr(W32Proc* p, DataBkPtSummary* s);
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;
    void siteGone() { siteBreakpoint_ = nullptr; }

private:
    bool ask(DataPageFrag& f, IThread* t);
    static uint32_t siteCallback(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);
    class AddrBreakHndlr* siteBreakpoint_ = nullptr;
    uint32_t siteAddr_ = 0;
    DataBkPtSummary* sum_;
    W32Proc* w32_;
};

}  // namespace dbk
