#include "AddrBreak.h"

#include "DbkTrace.h"

namespace dbk {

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
        pg.handlers.push_back(std::make_unique<AddrBreakHndlr>(mem_, addr));
        h = pg.handlers.back().get();
        pg.index[addr] = h;
        ++pg.nAll;
        DBK_LOG("vec.add-> AddrBreakHndlr at addr 0x%x", addr);
        if (insert) h->toggleSet(true);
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
    Page& pg = pit->second;
    pg.index.erase(addr);
    h->deleted_ = true;
    ++pg.nDel;
    DBK_LOG("AddrBreakPgSummary::remove addr 0x%x nAll %d nDel %d", addr, int(pg.nAll), int(pg.nDel));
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

bool AddrBreaks::empty() const {
    for (const auto& [page, pg] : pages_)
        if (!pg.index.empty()) return false;
    return true;
}

}  // namespace dbk
