/*
 * Queues records in a chain of heap blocks, written at topMark_ and consumed at bottomMark_; the
 * buffer is empty when both name the same place. addEvent reserves the three pieces of a record,
 * and findEvent works out from the block's top where each piece went, so the two must follow the
 * same splitting rule. takeEvent advances the read position and frees the block it leaves, which
 * ends the life of payload pointers and cursors into that block.
 */
#include "EventBuf.h"

#include <cstdlib>
#include <cstring>

#include "DbkHooks.h"

namespace dbk {

namespace {
// Copied bytewise because a payload of odd length leaves the next length word at an odd address.
uint16_t readLen(const char* p) {
    uint16_t n;
    std::memcpy(&n, p, 2);
    return n;
}
}  // namespace

// The minimum leaves 8 data bytes, enough for a 4-byte payload between its two length words, and
// keeps the unsigned dataSize() from wrapping.
EventBuf::EventBuf(uint32_t blockSize)
    : blockSize_(blockSize < kBlockHeader + 8 ? kBlockHeader + 8 : blockSize) {
    reset();
}

EventBuf::~EventBuf() { freeAll(); }

EventBuf::Block* EventBuf::newBlock() {
    // Zero-filled, like the movable global memory the log used to live in.
    Block* b = static_cast<Block*>(std::calloc(1, sizeof(Block) + dataSize()));
    if (!b) {
        DBK_COMMON_FAIL("(0)");
        return nullptr;
    }
    commonLog(0, "AddEventBufBlk nblk %lx size %d", static_cast<unsigned long>(
                  reinterpret_cast<uintptr_t>(b)), int(blockSize_));
    return b;
}

// Does not touch the record number. For the first block bottomMark_ copies it from topMark_, which
// is why reset sets the number before linking.
void EventBuf::linkBlock(Block* b) {
    b->newer = nullptr;
    b->top = b->data();
    b->older = topMark_.blk;
    if (b->older) b->older->newer = b;
    topMark_.blk = b;
    topMark_.pos = b->data();
    if (!b->older) bottomMark_ = topMark_;
}

void EventBuf::freeAll() {
    Block* b = topMark_.blk;
    while (b) {
        Block* older = b->older;
        std::free(b);
        b = older;
    }
    topMark_ = bottomMark_ = current_ = Cursor{};
}

void EventBuf::reset() {
    freeAll();
    if (Block* b = newBlock()) {
        topMark_.number = 1;
        linkBlock(b);
        current_ = bottomMark_;
    }
}

uint32_t EventBuf::blockCount() const {
    uint32_t n = 0;
    for (Block* b = topMark_.blk; b; b = b->older) ++n;
    return n;
}

void* EventBuf::addEvent(uint32_t n) {
    if (n > maxPayload()) {
        DBK_COMMON_FAIL("(0)");
        return nullptr;
    }
    if (!topMark_.blk) {
        Block* b = newBlock();
        if (!b) return nullptr;
        linkBlock(b);
    }
    // Each piece that does not fit starts a new block; a record needs at most
    // one, and it is obtained before anything is written.
    char* end = blockEnd(topMark_.blk);
    char* t = topMark_.pos;
    // With 100 data bytes, a write offset of 90 and n = 20, the leading length ends at 92 but the
    // payload would end at 112, so a block is needed.
    const bool needBlock = t + 2 > end || t + 2 + n > end || t + 2 + n + 2 > end;
    Block* spare = nullptr;
    if (needBlock && !(spare = newBlock())) return nullptr;

    auto reserve = [&](uint32_t k) {
        if (topMark_.pos + k > blockEnd(topMark_.blk)) {
            linkBlock(spare);
            spare = nullptr;
        }
        char* p = topMark_.pos;
        topMark_.pos += k;
        topMark_.blk->top = topMark_.pos;
        DBK_COMMON_CHECK(topMark_.blk->top <= blockEnd(topMark_.blk));
        return p;
    };

    const bool wasEmpty = isEmpty();
    Block* oldBottom = bottomMark_.blk;
    const uint16_t len = uint16_t(n);
    char* lead = reserve(2);
    Block* recBlk = topMark_.blk;
    std::memcpy(lead, &len, 2);
    char* payload = reserve(n);
    std::memcpy(reserve(2), &len, 2);

    if (wasEmpty) {
        // The read position must name this record, also when its length word
        // had to start a new block; the emptied block then goes.
        bottomMark_ = Cursor{recBlk, lead, 1};
        if (oldBottom && oldBottom != recBlk) {
            recBlk->older = nullptr;
            std::free(oldBottom);
        }
        current_ = bottomMark_;
        topMark_.number = 2;
    } else {
        topMark_.number++;
    }
    return payload;
}

uint16_t EventBuf::lengthOf(const Cursor& c) const { return readLen(c.pos); }

char* EventBuf::payloadOf(const Cursor& c) const {
    const uint16_t n = readLen(c.pos);
    if (c.pos + 2 + n <= c.blk->top || !c.blk->newer) return c.pos + 2;
    return c.blk->newer->data();
}

bool EventBuf::findEvent(const Cursor& c, Cursor* next) const {
    if (c.samePlace(topMark_)) {
        *next = topMark_;
        return false;
    }
    const uint16_t n = readLen(c.pos);
    char* recEnd = c.pos + n + 4;
    char* top = c.blk->top;
    Block* newer = c.blk->newer;
    // The distance from top to recEnd tells which pieces moved to the newer block. With 100 data
    // bytes and n = 20, a record at offset 90 has top 92 and recEnd 114: 22 bytes moved, payload
    // and trailing length, so the next record starts at n + 2 = 22. At offset 77 the payload still
    // ends at 99, only the trailing length moves, and the next record starts at 2.
    if (recEnd < top) {
        *next = Cursor{c.blk, recEnd, c.number + 1};
    } else if (recEnd == top) {
        if (!newer) {
            *next = topMark_;
            next->number = c.number + 1;
            return false;
        }
        *next = Cursor{newer, newer->data(), c.number + 1};
    } else if (recEnd - top <= 2) {
        *next = Cursor{newer, newer->data() + 2, c.number + 1};
    } else {
        *next = Cursor{newer, newer->data() + n + 2, c.number + 1};
    }
    return !next->samePlace(topMark_);
}

int EventBuf::takeEvent() {
    if (isEmpty()) return -1;
    Cursor next;
    // The result can be ignored because next is filled in even when no record follows; it then
    // names the place of topMark_, and the buffer becomes empty.
    findEvent(bottomMark_, &next);
    if (next.blk != bottomMark_.blk) {
        std::free(bottomMark_.blk);
        next.blk->older = nullptr;
    }
    int moved = 0;
    if (current_.samePlace(bottomMark_)) {
        current_ = next;
        moved = 1;
    }
    bottomMark_ = next;
    return moved;
}

}  // namespace dbk
