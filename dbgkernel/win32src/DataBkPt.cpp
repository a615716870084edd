/*
 * Turns page faults into data-breakpoint hits. addBkPt files a range under its page and protects
 * the page; reduceFault recognises a fault on such a page and records it in the summary.
 * DataBkPtHndlr::advance then works from that record in two steps: at RV_PROTECT_FAULT it asks
 * read breakpoints, copies the bytes of write breakpoints and opens the page, and at RV_INSTR_STEP
 * it compares the bytes and protects the page again. The summary holds a single fault record, so
 * the step must belong to the fault recorded last.
 */
#include "DataBkPt.h"

#include <algorithm>

#include "AddrBreak.h"
#include "DbkTrace.h"
#include "IBkPt.h"
#include "IDbk.h"
#include "IThread.h"
#include "ITContext.h"
#include "W32Proc.h"

namespace dbk {

namespace {
constexpr uint32_t kPage = 0x1000;
// mprotect's protection bits.
constexpr uint32_t kProtNone = 0, kProtRead = 1, kProtReadWrite = 3;
}  // namespace

DataBkPtSummary::DataBkPtSummary(W32Proc* p) : proc_(p) {}
DataBkPtSummary::~DataBkPtSummary() = default;

// The length is tested first, so a length of 0 never reaches the modulo. Alignment keeps a range
// inside one page: 4 bytes at 0x1FFC end at 0x1FFF, while 4 bytes at 0x1FFE are refused. One
// fragment per breakpoint is therefore enough.
bool DataBkPtSummary::validRange(uint32_t addr, uint32_t length) {
    return (length == 1 || length == 2 || length == 4) && addr % length == 0;
}

// The strictest range decides for the whole page. With a write range at 0x5000 and a read range at
// 0x5010 the answer is no access; with the write range alone, reads run without a fault.
uint32_t DataBkPtSummary::wantedProt(const DataPageInfo& pg) const {
    for (const DataPageFrag& f : pg.frags)
        if (f.bkpt->access != AddrBkPt_WRITE) return kProtNone;
    return kProtRead;
}

bool DataBkPtSummary::protect(DataPageInfo& pg, uint32_t prot) {
    const bool ok = proc_->protectPage(pg.page, prot);
    DBK_LOG("DataPageInfo::toggleProtect 0x%x -> %s%s", pg.page,
            prot == kProtReadWrite ? "unprotected" : "protected", ok ? "" : " FAILED");
    if (ok) {
        // The record changes only when the call succeeded, so it keeps describing the protection
        // the page really has. A prot of 0 means no access only while isProtected is true; an open
        // page has 0 there too.
        pg.isProtected = prot != kProtReadWrite;
        pg.prot = pg.isProtected ? prot : 0;
    }
    else if (proc_->alive) DBK_ASSERT_TEXT("DataPageInfo::could not protect page");
    return ok;
}

// A short read counts as a failure, so a partly filled buffer is never compared.
bool DataBkPtSummary::readFrag(DataPageFrag& f, std::vector<uint8_t>& out) {
    out.assign(f.length, 0);
    uint32_t n = 0;
    DbkRc rc;
    proc_->getMem(f.start, f.length, out.data(), &n, &rc);
    return n == f.length;
}

bool DataBkPtSummary::addBkPt(IAddrBkPt* bp) {
    DBK_LOG("dataBkPt add bkPt addr 0x%x len %d %s ", bp->addr, int(bp->length),
            bp->access == AddrBkPt_WRITE ? "WRITE" : "READ");
    if (!validRange(bp->addr, bp->length)) return false;
    const uint32_t page = bp->addr & ~(kPage - 1);
    const bool isNew = !pages_.count(page);
    DataPageInfo& pg = pages_[page];
    pg.page = page;
    // The fragment goes in before wantedProt is asked, so that the new breakpoint counts; a failed
    // protect takes it out again, and the page too if it was made here.
    pg.frags.push_back(DataPageFrag{bp, bp->addr, bp->length, {}, false});
    // A read breakpoint joining a read-only page takes its reads away too.
    const uint32_t want = wantedProt(pg);
    if ((!pg.isProtected || (want == kProtNone && pg.prot != kProtNone)) && !protect(pg, want)) {
        pg.frags.pop_back();
        if (isNew) pages_.erase(page);
        return false;
    }
    DBK_LOG("dataBkPt add bkPt page 0x%x-0x%x added frag 0x%x-0x%x", page, page + kPage, bp->addr,
            bp->addr + bp->length);
    // The handler is made with the first breakpoint and stays until reset, even when no page is
    // watched any more.
    if (!hndlr_) {
        hndlr_ = std::make_unique<DataBkPtHndlr>(proc_, this);
        proc_->evHndlrs.addHndlr(hndlr_.get());
    }
    return true;
}

// A page that still has other ranges keeps its protection here; wantedProt chooses it anew after
// the next fault's step.
void DataBkPtSummary::delBkPt(IAddrBkPt* bp) {
    DBK_LOG("dataBkPt del bkPt addr 0x%x len %d", bp->addr, int(bp->length));
    for (auto it = pages_.begin(); it != pages_.end();) {
        DataPageInfo& pg = it->second;
        std::erase_if(pg.frags, [bp](const DataPageFrag& f) { return f.bkpt == bp; });
        if (pg.frags.empty()) {
            // While a fault's instruction runs the page is open already.
            if (pg.isProtected && proc_->alive) protect(pg, kProtReadWrite);
            // With the flag cleared, the pending step leaves this page's protection alone, even if
            // a new breakpoint has brought the page back meanwhile.
            if (faultPage_ == it->first) faultOpen_ = false;
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
}

void DataBkPtSummary::reset() {
    pages_.clear();
    faultThread_ = nullptr;
    faultOpen_ = false;
    // The event list holds a plain pointer to the handler, so it must leave the list before it is
    // destroyed.
    if (hndlr_) proc_->evHndlrs.delHndlr(hndlr_.get(), false);
    hndlr_.reset();
}

bool DataBkPtSummary::reduceFault(uint32_t effAddr, bool write, uint32_t site, IThread* t) {
    DBK_LOG("DataBkPtSummary::reduceFault(effAddr 0x%x,  wasWriteFault %d", effAddr, int(write));
    // The lookup is by page, not by range: with a range at 0x5010, a fault at 0x5800 is ours too,
    // since our protection may have caused it. A fault on a page that is open now cannot come from
    // that protection and is refused.
    auto it = pages_.find(effAddr & ~(kPage - 1));
    if (it == pages_.end() || !it->second.isProtected || !hndlr_) {
        faultThread_ = nullptr;
        return false;
    }
    effAddr_ = effAddr;
    write_ = write;
    site_ = site;
    faultThread_ = t;
    faultPage_ = it->first;
    return true;
}

// ---- the handler ---------------------------------------------------------------

DataBkPtHndlr::DataBkPtHndlr(W32Proc* p, DataBkPtSummary* s) : EvHndlr(EVH_DATA_BREAKPOINT, p, false), sum_(s), w32_(p) {
    setEventMask(DbgEv_REDUCE);
}

uint32_t DataBkPtHndlr::start(DbkRc& rc) {
    rc = pending();
    return EVS_ACTIVE;
}

// There is something to undo only while a thread is stopped at a hit. The handler leaves the queue
// before its callback is deleted, because deleting the last callback removes the site breakpoint.
void DataBkPtHndlr::cancel() {
    DBK_LOG("DataBkPtHndlr::cancel() siteABH 0x%x", unsigned(uintptr_t(siteBreakpoint_)));
    if (!siteBreakpoint_) return;
    if (!siteBreakpoint_->delStepOverHndlr(this)) DBK_ASSERT_TEXT("(siteABH->delStepOverHndlr(this))");
    w32_->breaks().del(siteAddr_, siteCallback, uintptr_t(this), nullptr);
    siteBreakpoint_ = nullptr;
}

// Other threads pass the site breakpoint.
uint32_t DataBkPtHndlr::siteCallback(uint32_t, uintptr_t, IProc*, IThread*) { return 0; }

bool DataBkPtHndlr::ask(DataPageFrag& f, IThread* t) {
    IAddrBkPt* bp = f.bkpt;
    if (!bp->callbacks || !proc->clntOps) return false;
    // The occurrence is filled in just for the duration of the callback. Its address is that of
    // the fault, which may lie before a write range: an 8-byte store at 0x5000 that changes a
    // range at 0x5004 reports 0x5000.
    bp->occur = {1, sum_->effAddr_, sum_->write_ ? 1u : 0u};
    uint32_t stop = 0;
    bp->callbacks->whenOccurs(sum_->site_, t, &stop);
    bp->occur.valid = 0;
    return stop == 1;
}

uint32_t DataBkPtHndlr::advance(DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    DBK_LOG("DataBkPtHndlr::advance(%s)", reduceValName(val));
    IThread* t = ev.thread();
    if (val == RV_PROTECT_FAULT) {
        if (t != sum_->faultThread_) DBK_ASSERT_TEXT("( currEv->threadOf() == bkPtSummary->faultThread )");
        auto it = sum_->pages_.find(sum_->faultPage_);
        if (it == sum_->pages_.end()) return ADV_HANDLED;
        DataPageInfo& pg = it->second;
        bool hit = false;
        for (DataPageFrag& f : pg.frags) {
            // The end is exclusive: a range of 4 bytes at 0x5010 covers 0x5013 but not 0x5014.
            const bool covers = f.start <= sum_->effAddr_ && sum_->effAddr_ < f.start + f.length;
            // A read breakpoint sees every access in its range; a write
            // breakpoint is decided by what the instruction changes.
            if (f.bkpt->access == AddrBkPt_WRITE) f.copyValid = sum_->readFrag(f, f.copy);
            else if (covers) hit |= ask(f, t);
        }
        // The instruction runs once with the page open: now, or when the
        // thread that stops here goes on (the site breakpoint makes every
        // resume step it over, and this handler hears of the step first).
        if (!sum_->protect(pg, kProtReadWrite)) {
            t->changeWhyStopped(DbkTStop_FAULT);
            proc->resumeFromEvent(CONT_NO_CONTINUE, t);
            return ADV_HANDLED;
        }
        sum_->faultOpen_ = true;
        // A read breakpoint stops the thread before the access is made; a write breakpoint stops
        // it after the step, once the change is known.
        if (hit) {
            siteBreakpoint_ = w32_->breaks().add(sum_->site_, siteCallback, uintptr_t(this), nullptr);
            siteAddr_ = sum_->site_;
            siteBreakpoint_->pushStepOverHndlr(this);
            t->lastBkPt = sum_->site_;
            t->changeWhyStopped(DbkTStop_AT_BP);
            proc->resumeFromEvent(CONT_NO_CONTINUE, t);
            return ADV_HANDLED;
        }
        // Nobody asked to stop, so the trace flag lets the thread run just the faulting
        // instruction before it reports back.
        ITContext* c = t->context();
        c->setTraceFlag(true);
        c->set();
        t->stepOwner = this;
        proc->resumeFromEvent(CONT_CONTINUE, t);
        return ADV_HANDLED;
    }
    if (val == RV_INSTR_STEP) {
        if (t->stepOwner == this) t->stepOwner = nullptr;
        EvHndlr* next = nullptr;
        if (siteBreakpoint_) {
            // The next waiter is taken before del, which can remove the site breakpoint together
            // with its queue.
            next = siteBreakpoint_->popStepOverHndlr();
            siteBreakpoint_->delStepOverHndlr(this);
            w32_->breaks().del(siteAddr_, siteCallback, uintptr_t(this), nullptr);
            siteBreakpoint_ = nullptr;
        }
        // A trace flag left set would trap the thread again after its next instruction.
        t->context()->setTraceFlag(false);
        t->context()->set();
        bool hit = false;
        auto it = sum_->pages_.find(sum_->faultPage_);
        if (it != sum_->pages_.end()) {
            DataPageInfo& pg = it->second;
            for (DataPageFrag& f : pg.frags) {
                // Only write ranges that were copied at the fault are compared; one added since
                // then has no copy and is passed over.
                if (!f.copyValid) continue;
                f.copyValid = false;
                std::vector<uint8_t> now;
                // Writing the value already there is no hit: 05 stored over 05 leaves the copies
                // equal.
                if (sum_->readFrag(f, now) && now != f.copy) {
                    DBK_LOG("bytes differ frag at 0x%x len %d", f.start, int(f.length));
                    hit |= ask(f, t);
                }
            }
            // The protection is worked out again because breakpoints may have come or gone while
            // the thread was stopped.
            if (sum_->faultOpen_) sum_->protect(pg, sum_->wantedProt(pg));
        }
        sum_->faultOpen_ = false;
        sum_->faultThread_ = nullptr;
        if (hit) {
            t->changeWhyStopped(DbkTStop_AT_BP);
            proc->resumeFromEvent(CONT_NO_CONTINUE, t);
        } else if (next) {
            // The one that resumed the thread goes on with its step.
            ev.reduceTo(uint32_t(uintptr_t(this)), next, RV_INSTR_STEP, proc, t);
            return ADV_REDUCED;
        } else {
            proc->resumeFromEvent(CONT_CONTINUE, t);
        }
        return ADV_HANDLED;
    }
    return ADV_HANDLED;
}

}  // namespace dbk
