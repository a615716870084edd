/*
 * Answers small memory reads from sorted page slots and loads a page on its first use. read walks
 * the request page by page through findPage, which falls back to addPage on a miss. slots_ and
 * mru_ hold the same set of pages, one by address and one by use, and must change together.
 */
#include "MemCache.h"

#include <algorithm>
#include <cstring>

#include "DbkTrace.h"

namespace dbk {

std::vector<uint32_t> MemCache::pages() const {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < used_; ++i) v.push_back(slots_[i].page);
    return v;
}

void MemCache::touch(uint32_t page) {
    auto it = std::find(mru_.begin(), mru_.end(), page);
    if (it != mru_.end()) mru_.erase(it);
    mru_.insert(mru_.begin(), page);
}

// Pages lie on 1024-byte bounds: 0x1234 belongs to page 0x1000 at offset 0x234. The returned slot
// is good only until the next load, which may shift the slots.
MemCache::Slot* MemCache::findPage(uint32_t addr, bool load) {
    uint32_t lo = 0, hi = used_;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        Slot& s = slots_[mid];
        if (addr < s.page) hi = mid;
        else if (addr - s.page >= kPageSize) lo = mid + 1;
        else {
            if (load) touch(s.page);
            return &s;
        }
    }
    if (!load) {
        DBK_LOG("findPage(0x%x) return NULL", addr);
        return nullptr;
    }
    return addPage(addr);
}

MemCache::Slot* MemCache::addPage(uint32_t addr) {
    const uint32_t page = addr & ~(kPageSize - 1);
    std::vector<uint8_t> data(kPageSize);
    const uint32_t got = reader_(page, data.data(), kPageSize);
    ++loads_;
    DBK_LOG("readProcessMemory(cache) addr 0x%x count %d->%d", page, int(kPageSize), int(got));
    // A page that cannot be read wholly leaves the cache as it was.
    if (got != kPageSize) return nullptr;
    if (used_ == kSlots) {
        DBK_LOG("MemCache::addPage page slot spill");
        const uint32_t victim = mru_.back();
        mru_.pop_back();
        // The search needs no bound because each page in mru_ also has a slot. Swapping then
        // carries the victim to the end and keeps the others sorted.
        uint32_t i = 0;
        while (slots_[i].page != victim) ++i;
        for (; i + 1 < used_; ++i) std::swap(slots_[i], slots_[i + 1]);
        --used_;
    }
    uint32_t pos = used_;
    while (pos > 0 && slots_[pos - 1].page > page) {
        std::swap(slots_[pos], slots_[pos - 1]);
        --pos;
    }
    slots_[pos].page = page;
    slots_[pos].data = std::move(data);
    ++used_;
    touch(page);
    return &slots_[pos];
}

bool MemCache::read(uint32_t addr, void* buf, uint32_t count) {
    // Below 1024 bytes a request touches two pages at most: 100 bytes at 0x13E0 take 32 from page
    // 0x1000 and 68 from page 0x1400.
    if (count >= kPageSize) return false;
    auto* out = static_cast<uint8_t*>(buf);
    while (count > 0) {
        Slot* s = findPage(addr, true);
        if (!s) return false;
        const uint32_t off = addr - s->page;
        const uint32_t n = std::min(count, kPageSize - off);
        std::memcpy(out, s->data.data() + off, n);
        out += n;
        addr += n;
        count -= n;
    }
    return true;
}

}  // namespace dbk
