// First-in, first-out store of variable-length records behind a process's
// event log. Records are framed {u16 n, n payload bytes, u16 n}; each piece
// that does not fit in the newest block starts a new block, so a record may
// straddle two blocks. A block is freed as soon as the read position leaves it.
// No lock: the owning log manager serialises access.
#pragma once

#include <cstdint>

namespace dbk {

class EventBuf {
public:
    // Bytes of a block's header in the original 32-bit layout; the data area
    // of a block is the block size minus this, whatever our pointer width.
    static constexpr uint32_t kBlockHeader = 12;

    struct Block {
        Block* newer;
        Block* older;
        char* top;  // first free byte of data
        char* data() { return reinterpret_cast<char*>(this + 1); }
    };

    struct Cursor {
        Block* blk = nullptr;
        char* pos = nullptr;
        uint32_t number = 0;
        bool samePlace(const Cursor& o) const { return blk == o.blk && pos == o.pos; }
    };

    explicit EventBuf(uint32_t blockSize);
    ~EventBuf();
    EventBuf(const EventBuf&) = delete;
    EventBuf& operator=(const EventBuf&) = delete;

    // Frees all blocks and starts again with one empty block.
    void reset();
    // Frees all blocks and zeroes the marks.
    void freeAll();
    bool isEmpty() const { return bottomMark_.samePlace(topMark_); }

    // Appends a record of n payload bytes and returns the payload for the
    // caller to fill; null when n does not fit in a block or no block can be
    // obtained (then nothing changes).
    void* addEvent(uint32_t n);

    Cursor bottomMark() const { return bottomMark_; }
    Cursor topMark() const { return topMark_; }
    Cursor current() const { return current_; }
    // Payload and payload length of the record at a cursor (not topMark).
    char* payloadOf(const Cursor& c) const;
    uint16_t lengthOf(const Cursor& c) const;
    // The cursor after c into *next; false when there is no record after c.
    bool findEvent(const Cursor& c, Cursor* next) const;
    // Drops the record at bottomMark: -1 when the buffer is empty, 1 when the
    // current cursor moved with it, else 0.
    int takeEvent();

    uint32_t blockSize() const { return blockSize_; }
    uint32_t dataSize() const { return blockSize_ - kBlockHeader; }
    uint32_t maxPayload() const { return dataSize() - 4; }
    uint32_t blockCount() const;

private:
    Block* newBlock();
    void linkBlock(Block* b);
    char* blockEnd(Block* b) const { return b->data() + dataSize(); }

    uint32_t blockSize_;
    Cursor current_;
    Cursor topMark_;
    Cursor bottomMark_;
};

}  // namespace dbk
