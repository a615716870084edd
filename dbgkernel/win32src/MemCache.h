// The page cache in front of a native debuggee's memory: 20 pages of 1024
// bytes, least recently used replaced, found by binary search over the used
// slots (kept sorted by page address). Dropped as a whole before every write
// and every continue. Reads of 1024 bytes or more are not served here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace dbk {

class MemCache {
public:
    static constexpr uint32_t kPageSize = 1024;
    static constexpr uint32_t kSlots = 20;
    // Reads count bytes at addr from the debuggee; answers the count read.
    using Reader = std::function<uint32_t(uint32_t addr, void* buf, uint32_t count)>;

    explicit MemCache(Reader reader) : reader_(std::move(reader)) {}
    // Serves the whole request from cached pages, loading the missing ones;
    // false (nothing promised in buf) when the request is too large or a page
    // cannot be read.
    bool read(uint32_t addr, void* buf, uint32_t count);
    void flush() { used_ = 0; mru_.clear(); }

    // Cached page addresses in slot order (ascending), and in use order
    // (most recent first), for tests and traces.
    std::vector<uint32_t> pages() const;
    std::vector<uint32_t> usage() const { return mru_; }
    uint32_t loads() const { return loads_; }

private:
    struct Slot {
        uint32_t page = 0xFFFFFFFF;
        std::vector<uint8_t> data;
    };
    Slot* findPage(uint32_t addr, bool load);
    Slot* addPage(uint32_t addr);
    void touch(uint32_t page);

    Reader reader_;
    Slot slots_[kSlots];
    uint32_t used_ = 0;           // slots_[0 .. used_) hold pages, sorted
    std::vector<uint32_t> mru_;   // page addresses, most recent first
    uint32_t loads_ = 0;
};

}  // namespace dbk
