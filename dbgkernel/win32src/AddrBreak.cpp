#include "AddrBreak.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"
#include "ITContext.h"

namespace dbk {

AddrBreakHndlr::AddrBreakHndlr(AddrBreakMemory& mem, uint32_t addr, IProc* proc, uint32_t eventNumber)
    : EvHndlr(EVH_ADDR_BREAK, proc, false), mem_(mem), addr_(addr), creationEvent_(eventNumber) {
    setEventMask(DbgEv_REDUCE);
}

uint32_t AddrBreakHndlr::start(DbkRc& rc) {
    rc = pending();
    return EVS_ACTIVE;
}

void AddrBreakHndlr::print() {
    EvHndlr::print();
    DBK_LOG("    deleted %d _reduceTo 0x%x nCallB %d _isSet %d addr 0x%x", int(deleted_),
            unsigned(uintptr_t(reduceTo_)), int(callbacks_.size()), int(set_), addr_);
}

void AddrBreakHndlr::setReduceParm(EvHndlr* h, uint32_t val) {
    if (h && reduceTo_) {
        DBK_LOG("AddrBreakHndlr at addr 0x%x reduceTo is already evh 0x%x", addr_, unsigned(uintptr_t(reduceTo_)));
        DBK_ASSERT_TEXT("(_reduceTo == NULL)");
        return;
    }
    DBK_LOG("AddrBreakHndlr 0x%x at addr 0x%x setReduceParm( evh 0x%x, 0x%x)", unsigned(uintptr_t(this)), addr_,
            unsigned(uintptr_t(h)), val);
    reduceTo_ = h;
    reduceVal_ = val;
}

void AddrBreakHndlr::pushStepOverHndlr(EvHndlr* h) {
    if (!h) return;
    waiting_.push_back(h);
    DBK_LOG("0x%x (0x%x) pushStepOverHndlr(0x%x) nStepOverHndlrs %d", unsigned(uintptr_t(this)), addr_,
            unsigned(uintptr_t(h)), int(waiting_.size()));
}

EvHndlr* AddrBreakHndlr::popStepOverHndlr() {
    EvHndlr* h = nullptr;
    if (!waiting_.empty()) {
        h = waiting_.front();
        waiting_.pop_front();
    }
    DBK_LOG("0x%x ( @0x%x) popStepOverHndlr()->0x%x nStepOverHndlrs %d", unsigned(uintptr_t(this)), addr_,
            unsigned(uintptr_t(h)), int(waiting_.size()));
    return h;
}

bool AddrBreakHndlr::delStepOverHndlr(EvHndlr* h) {
    const size_t before = waiting_.size();
    std::erase(waiting_, h);
    const bool found = waiting_.size() != before;
    DBK_LOG("0x%x (0x%x) delStepOverHndlr(0x%x)->%d nStepOverHndlrs %d", unsigned(uintptr_t(this)), addr_,
            unsigned(uintptr_t(h)), int(found), int(waiting_.size()));
    return found;
}

void AddrBreakHndlr::stepThreadOverBreak(IThread* t, EvHndlr* wake) {
    DBK_LOG("AddrBreakHndlr::stepThreadOverBreak tOsId 0x%x wakeHndlr 0x%x", t->osThreadId(),
            unsigned(uintptr_t(wake)));
    t->stepOwner = this;
    pushStepOverHndlr(wake);
    ITContext* c = t->context();
    c->setTraceFlag(true);
    toggleSet(false);
    if (!c->set()) DBK_ASSERT_TEXT("AddrBreakHndlr::stepThreadOverBreak: context not written");
    t->proc->resumeFromEvent(CONT_CONTINUE, t);
}

uint32_t AddrBreakHndlr::advance(DbgEvent& ev) {
    IThread* t = ev.thread();
    curReduceVal_ = ev.firstVal();
    DBK_LOG("AddrBreakHndlr::advance(%s)", reduceValName(curReduceVal_));
    if (!t) return ADV_HANDLED;
    if (curReduceVal_ == RV_INSTR_STEP) {
        if (t->stepOwner != this) {
            DBK_LOG(" WARNING : ignoring INSTR_STEP in for osTID 0x%x AddrBreakHndlr 0x%x stepOverInstrHndlr 0x%x",
                    t->osThreadId(), unsigned(uintptr_t(this)), unsigned(uintptr_t(t->stepOwner)));
            return ADV_HANDLED;
        }
        t->context()->setTraceFlag(false);
        t->context()->set();
        if (!deleted_) toggleSet(true);
        t->stepOwner = nullptr;
        if (EvHndlr* next = popStepOverHndlr()) {
            ev.reduceTo(uint32_t(uintptr_t(this)), next, RV_INSTR_STEP, proc, t);
            return ADV_REDUCED;
        }
        t->proc->resumeFromEvent(CONT_CONTINUE, t);
        return ADV_HANDLED;
    }
    if (curReduceVal_ != RV_AT_BKPT) {
        DBK_ASSERT_TEXT("(!\"AddrBreakHndlr::advance() unexpected REDUCE event\")");
        return ADV_HANDLED;
    }
    DBK_LOG("addrBreak 0x%x BKPT at 0x%x", unsigned(uintptr_t(this)), addr_);
    reduceTo_ = nullptr;
    t->context()->adjustIpForAddrBreak();
    t->context()->set();
    t->lastBkPt = addr_;
    // The callbacks say whether to stop, and why.
    t->changeWhyStopped(DbkTStop_UNKNOWN);
    for (Callback& c : callbacks_) c.visited = false;
    bool stop = false, reduced = false;
    for (size_t i = 0; i < callbacks_.size() && !deleted_;) {
        Callback& c = callbacks_[i];
        if (c.visited || (c.thread && c.thread != t)) {
            ++i;
            continue;
        }
        c.visited = true;
        const Callback call = c;
        const size_t count = callbacks_.size();
        DBK_LOG("callback 0x%x context 0x%x ifThread 0x%x visited %d", unsigned(uintptr_t(call.fn)),
                unsigned(call.context), unsigned(uintptr_t(call.thread)), 1);
        stop |= call.fn(addr_, call.context, proc, t) != 0;
        if (reduceTo_) {
            DBK_LOG("addrBreak 0x%x setReeduceParm->( evh 0x%x, data 0x%x) doStop %d", unsigned(uintptr_t(this)),
                    unsigned(uintptr_t(reduceTo_)), reduceVal_, int(stop));
            ev.reduceTo(uint32_t(uintptr_t(this)), reduceTo_, reduceVal_, proc, t);
            reduced = true;
            reduceTo_ = nullptr;
        }
        i = callbacks_.size() != count ? 0 : i + 1;
    }
    if (reduced) return ADV_REDUCED;
    if (!stop) {
        // Removed by its last callback: the byte is back, the thread goes on.
        if (deleted_ || !set_) t->proc->resumeFromEvent(CONT_CONTINUE, t);
        else stepThreadOverBreak(t, nullptr);
        return ADV_HANDLED;
    }
    if (t->whyStopped & DbkTStop_UNKNOWN) t->changeWhyStopped(DbkTStop_AT_BP);
    t->proc->resumeFromEvent(CONT_NO_CONTINUE, t);
    return ADV_HANDLED;
}

bool AddrBreakHndlr::toggleSet(bool set) {
    if (set && !set_) {
        DBK_LOG("AddrBreakHndlr::toggleSet set at 0x%x", addr_);
        uint8_t orig = 0;
        bool read = false;
        for (int i = 0; i < 4 && !read; ++i) read = mem_.readByte(addr_, orig);
        if (!read) {
            DBK_LOG("readMemoryNoPatch failed: 0x%x", addr_);
            return false;
        }
        if (!mem_.writeByte(addr_, 0xCC)) return false;
        saved_ = orig;
        set_ = true;
        DBK_LOG("savedByte 0x%x", saved_);
    } else if (!set && set_) {
        const bool ok = mem_.writeByte(addr_, saved_);
        DBK_LOG("AddrBreakHndlr::toggleSet pull at 0x%x byte 0x%x nWrit %d", addr_, saved_, ok ? 1 : 0);
        if (!ok) return false;
        set_ = false;
    }
    return set_ == set;
}

bool AddrBreakHndlr::hit(IProc* proc, IThread* thread) {
    DBK_LOG("addrBreak 0x%x BKPT", addr_);
    for (Callback& c : callbacks_) c.visited = false;
    bool stop = false;
    for (size_t i = 0; i < callbacks_.size() && !deleted_;) {
        Callback& c = callbacks_[i];
        if (c.visited || (c.thread && c.thread != thread)) {
            ++i;
            continue;
        }
        c.visited = true;
        const Callback call = c;
        const size_t count = callbacks_.size();
        DBK_LOG("callback context 0x%lx ifThread %p", (unsigned long)call.context, (void*)call.thread);
        stop |= call.fn(addr_, call.context, proc, thread) != 0;
        // The callbacks changed: walk again from the first (asked ones are skipped).
        i = callbacks_.size() != count ? 0 : i + 1;
    }
    return stop;
}

AddrBreakHndlr* AddrBreaks::add(uint32_t addr, AddrBreakFn fn, uintptr_t context, IThread* thread, bool insert) {
    AddrBreakHndlr* h = find(addr);
    if (!h) {
        Page& pg = pages_[pageOf(addr)];
        pg.handlers.push_back(
            std::make_unique<AddrBreakHndlr>(mem_, addr, proc_, proc_ && proc_->session ? proc_->session->eventNumber : 0));
        h = pg.handlers.back().get();
        pg.index[addr] = h;
        ++pg.nAll;
        DBK_LOG("vec.add-> AddrBreakHndlr at addr 0x%x", addr);
        if (insert) h->toggleSet(true);
        if (proc_) proc_->evHndlrs.addHndlr(h);
    }
    h->callbacks_.push_back({fn, context, thread, false});
    DBK_LOG("callB context 0x%lx, ifThread %p", (unsigned long)context, (void*)thread);
    return h;
}

void AddrBreaks::del(uint32_t addr, AddrBreakFn fn, uintptr_t context, IThread* thread, bool restore) {
    DBK_LOG("IDbk::delAddrBreakHndlr at 0x%x", addr);
    auto pit = pages_.find(pageOf(addr));
    AddrBreakHndlr* h = find(addr);
    if (!h || pit == pages_.end()) return;
    auto& cbs = h->callbacks_;
    for (auto it = cbs.begin(); it != cbs.end(); ++it)
        if (it->fn == fn && it->context == context && it->thread == thread) {
            cbs.erase(it);
            break;
        }
    if (!cbs.empty()) return;
    if (restore) h->toggleSet(false);
    if (proc_) proc_->evHndlrs.delHndlr(h, false);
    Page& pg = pit->second;
    pg.index.erase(addr);
    h->deleted_ = true;
    ++pg.nDel;
    DBK_LOG("AddrBreakPgSummary::remove addr 0x%x nAll %d nDel %d", addr, int(pg.nAll), int(pg.nDel));
}

void AddrBreaks::forget(uint32_t addr, uint32_t n) {
    const uint64_t end = uint64_t(addr) + n;
    for (auto pit = pages_.lower_bound(pageOf(addr)); pit != pages_.end() && pit->first < end; ++pit)
        for (auto& [a, h] : pit->second.index)
            if (a >= addr && a < end && h->set_) {
                DBK_LOG("AddrBreaks::forget 0x%x", a);
                mem_.dropByte(a);
                h->set_ = false;
            }
}

AddrBreakHndlr* AddrBreaks::find(uint32_t addr, uint32_t nBytes) const {
    if (nBytes == 0) {
        auto pit = pages_.find(pageOf(addr));
        if (pit == pages_.end()) return nullptr;
        auto it = pit->second.index.find(addr);
        return it == pit->second.index.end() ? nullptr : it->second;
    }
    // The range, page by page; the end may wrap past the top of memory.
    const uint64_t end = uint64_t(addr) + nBytes;
    for (auto pit = pages_.lower_bound(pageOf(addr)); pit != pages_.end() && pit->first < end; ++pit) {
        auto it = pit->second.index.lower_bound(addr);
        if (it != pit->second.index.end() && it->first < end) return it->second;
    }
    return nullptr;
}

void AddrBreaks::hide(uint32_t addr, uint8_t* buf, uint32_t n) const {
    const uint64_t end = uint64_t(addr) + n;
    for (auto pit = pages_.lower_bound(pageOf(addr)); pit != pages_.end() && pit->first < end; ++pit)
        for (auto it = pit->second.index.lower_bound(addr); it != pit->second.index.end() && it->first < end; ++it)
            if (it->second->isSet()) buf[it->first - addr] = it->second->savedByte();
}

void AddrBreaks::sweep() {
    for (auto it = pages_.begin(); it != pages_.end();)
        it = it->second.nDel == it->second.nAll ? pages_.erase(it) : std::next(it);
}

void AddrBreaks::clear() {
    if (proc_)
        for (auto& [page, pg] : pages_)
            for (auto& h : pg.handlers)
                if (!h->deleted_) proc_->evHndlrs.delHndlr(h.get(), false);
    pages_.clear();
}

void AddrBreaks::dropStepOverWaiter(EvHndlr* w) {
    for (auto& [page, pg] : pages_)
        for (auto& h : pg.handlers)
            if (h->stepOverWaiters()) h->delStepOverHndlr(w);
}

bool AddrBreaks::empty() const {
    for (const auto& [page, pg] : pages_)
        if (!pg.index.empty()) return false;
    return true;
}

}  // namespace dbk
