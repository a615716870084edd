// Memory pool and line store: blocks of packed line records.
#include "Buffer.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ek {

// Keeps the lines of a text as variable-length records packed into fixed-size blocks, drawn from a
// pool that counts live bytes and allocations. To reach a line, seek turns its number into a block
// and an index through a Fenwick tree of line counts, and recAt walks the packed records to the
// address. Insertion and removal keep the tree and the totals in step, and structural edits such
// as split and join build on them and end by passing on an Adjust. Record pointers last only until
// the next edit, because records move within and between blocks.
void* Pool::alloc(size_t n) {
  void* p = kernel->Alloc(n);
  if (!p) raise(kErrNoMemory);
  bytes += n;
  count += 1;
  return p;
}

void* Pool::allocZero(size_t n) {
  void* p = alloc(n);
  std::memset(p, 0, n);
  return p;
}

// The size must be the one the memory was allocated with, since it is subtracted from the running
// total.
void Pool::release(void* p, size_t n) {
  if (!p) return;
  bytes -= n;
  count -= 1;
  kernel->Free(p);
}

// The new memory is obtained before the old is given up, so when alloc raises, the caller's block
// is still intact. A null p makes this a plain allocation.
void* Pool::resize(void* p, size_t oldN, size_t newN) {
  void* q = alloc(newN);
  if (p) {
    kernel->Move(vmin(oldN, newN), p, q);
    release(p, oldN);
  }
  return q;
}

// ---------------------------------------------------------------------------

void LineStore::init(Buffer* buf, uint32_t blockSize) {
  buf_ = buf;
  blockSize_ = blockSize;
  positions.init();
}

void LineStore::freeAll() {
  Pool& pool = buf_->pool;
  for (size_t b = 0; b < used_; ++b) pool.release(descs_[b].data, blockSize_);
  pool.release(descs_, cap_ * sizeof(BlockDesc));
  pool.release(fen_, (fenCap_ + 1) * sizeof(int32_t));
  descs_ = nullptr;
  fen_ = nullptr;
  cap_ = used_ = fenCap_ = 0;
  total_ = 0;
  needsMerge_ = false;
  positions.freeAll(pool);
}

// The descriptor array and the tree keep their capacity for reuse, unlike in freeAll; only the
// blocks' data goes back to the pool.
void LineStore::clear() {
  noteDirty(1);
  dirtyHi = INT32_MAX;
  Pool& pool = buf_->pool;
  for (size_t b = 0; b < used_; ++b) pool.release(descs_[b].data, blockSize_);
  used_ = 0;
  total_ = 0;
  needsMerge_ = false;
  tracking_ = false;
  fenRebuild();
}

// --- Fenwick tree over the blocks' line counts ------------------------------

void LineStore::fenRebuild() {
  // A new generation makes seek distrust its remembered line, whose block and index may no longer
  // be right.
  ++gen_;
  if (!fen_) return;
  for (size_t i = 0; i <= used_; ++i) fen_[i] = 0;
  for (size_t i = 1; i <= used_; ++i) {
    fen_[i] += descs_[i - 1].lineCount;
    size_t j = i + (i & (~i + 1));
    if (j <= used_) fen_[j] += fen_[i];
  }
}

void LineStore::fenAdd(size_t b, int32_t d) {
  ++gen_;
  for (size_t i = b + 1; i <= used_; i += i & (~i + 1)) fen_[i] += d;
}

// Sums the line counts of the blocks before b by stripping the lowest set bit: for b = 6 it adds
// nodes 6 and 4.
int32_t LineStore::fenPrefix(size_t b) {
  int32_t s = 0;
  for (size_t i = b; i > 0; i -= i & (~i + 1)) s += fen_[i];
  return s;
}

// Descends the tree to the block holding line n, taking a step while the lines passed stay below
// n. With counts 3, 0, 5 and n = 4, step 2 passes three lines and leaves rem 1, step 1 is refused,
// and the result is block 2; the empty block is skipped. A line past the end gives the last block,
// so at least one block must exist.
size_t LineStore::fenFind(int32_t n) {
  size_t pos = 0;
  size_t step = 1;
  while (step * 2 <= used_) step *= 2;
  int32_t rem = n;
  for (; step > 0; step /= 2) {
    if (pos + step <= used_ && fen_[pos + step] < rem) {
      pos += step;
      rem -= fen_[pos];
    }
  }
  return pos < used_ ? pos : used_ - 1;
}

// --- blocks ------------------------------------------------------------------

void LineStore::touch(size_t b) {
  // Widens the range of blocks that merge will look at; blocks outside it have not changed since
  // the last merge.
  if (!needsMerge_) {
    needsMerge_ = true;
    mergeLo_ = mergeHi_ = b;
  } else {
    mergeLo_ = vmin(mergeLo_, b);
    mergeHi_ = vmax(mergeHi_, b);
  }
}

// Inserts an empty block at index at, shifting later descriptors up. It may reallocate descs_, so
// references to descriptors must be taken again after a call. With zero false the data is left
// uninitialised, which suits appendRoom because appendDone clears the unused end.
void LineStore::newBlock(size_t at, bool zero) {
  Pool& pool = buf_->pool;
  if (used_ >= 2000000000u) raise(kErrNoMemory);
  bool freshTree = false;
  // Every allocation first, so that a failure leaves the store unchanged.
  if (used_ == cap_) {
    // Grows by at least 16 descriptors, and by a quarter for large texts.
    size_t ncap = cap_ == 0 ? 10 : cap_ + vmax<size_t>(16, cap_ / 4);
    // The tree gets one node more than there are descriptors, because its nodes count from 1.
    int32_t* nfen = static_cast<int32_t*>(pool.allocZero((ncap + 1) * sizeof(int32_t)));
    try {
      descs_ = static_cast<BlockDesc*>(pool.resize(descs_, cap_ * sizeof(BlockDesc), ncap * sizeof(BlockDesc)));
    } catch (...) {
      pool.release(nfen, (ncap + 1) * sizeof(int32_t));
      throw;
    }
    pool.release(fen_, (fenCap_ + 1) * sizeof(int32_t));
    fen_ = nfen;
    cap_ = fenCap_ = ncap;
    freshTree = true;
  }
  uint8_t* data = static_cast<uint8_t*>(zero ? pool.allocZero(blockSize_) : pool.alloc(blockSize_));
  std::memmove(descs_ + at + 1, descs_ + at, (used_ - at) * sizeof(BlockDesc));
  BlockDesc& d = descs_[at];
  d = BlockDesc{};
  d.cachedIdx = -1;
  d.prevIdx = -1;
  d.tabCount = -1;
  d.data = data;
  d.free = data;
  ++used_;
  // The pending merge range is held as block indices, so it moves up with the blocks behind the
  // insertion.
  if (needsMerge_) {
    if (at <= mergeLo_) ++mergeLo_;
    if (at <= mergeHi_) ++mergeHi_;
  }
  touch(at);
  if (at + 1 == used_ && !freshTree) {
    // Appended at the end: only the new node of the tree is computed.
    ++gen_;
    size_t i = used_;
    size_t low = i & (~i + 1);
    // The new block is still empty, so its node is the sum of the older blocks it covers. For i =
    // 4, low is 4 and the node becomes the sum of the first three blocks.
    fen_[i] = fenPrefix(i - 1) - fenPrefix(i - low);
  } else {
    fenRebuild();
  }
}

void LineStore::removeBlock(size_t b) {
  buf_->pool.release(descs_[b].data, blockSize_);
  std::memmove(descs_ + b, descs_ + b + 1, (used_ - b - 1) * sizeof(BlockDesc));
  --used_;
  if (needsMerge_) {
    if (b < mergeLo_) --mergeLo_;
    if (b <= mergeHi_ && mergeHi_ > 0) --mergeHi_;
    if (mergeLo_ > mergeHi_) mergeLo_ = mergeHi_;
  }
  fenRebuild();
}

// A nonzero origBase means that the block's lines carry consecutive original numbers that are not
// stored in the records: base 41 with three lines stands for 41, 42, 43. This writes them out,
// which must happen before lines are inserted, removed or renumbered, or the arithmetic would give
// wrong numbers.
void LineStore::materialise(size_t b) {
  BlockDesc& d = descs_[b];
  if (!d.origBase) return;
  uint8_t* p = d.data;
  for (int32_t i = 0; i < d.lineCount; ++i) {
    LineRec* r = reinterpret_cast<LineRec*>(p);
    r->orig = d.origBase + i;
    p += recSize(r->len);
  }
  d.origBase = 0;
}

// Finds record idx by walking from the nearest earlier known place: the previous lookup, the
// latest one, or the block start. With places 4 and 10 remembered, index 7 is reached in three
// steps from 4. An index at or past the line count yields the end of the used bytes, where an
// appended record goes, and leaves the remembered places alone.
uint8_t* LineStore::recAt(size_t b, int32_t idx) {
  BlockDesc& d = descs_[b];
  if (idx >= d.lineCount) return d.free;
  if (idx == d.cachedIdx) return d.cachedLine;
  uint8_t* p;
  int32_t i;
  if (d.prevIdx >= 0 && idx >= d.prevIdx && (d.cachedIdx < 0 || idx < d.cachedIdx)) {
    p = d.prevLine;
    i = d.prevIdx;
  } else if (d.cachedIdx >= 0 && idx > d.cachedIdx) {
    p = d.cachedLine;
    i = d.cachedIdx;
  } else {
    p = d.data;
    i = 0;
  }
  while (i < idx) {
    p += recSize(reinterpret_cast<LineRec*>(p)->len);
    ++i;
  }
  // The tab count belongs to the record at cachedIdx, so it is dropped when another one takes that
  // place.
  d.tabCount = -1;
  d.prevIdx = d.cachedIdx;
  d.prevLine = d.cachedLine;
  d.cachedIdx = idx;
  d.cachedLine = p;
  return p;
}

// Moves the records from idx on into a new block after b.
void LineStore::splitBlockAt(size_t b, int32_t idx) {
  // This comes first because it can raise, and because it may move the descriptors that s and t
  // refer to.
  newBlock(b + 1);
  BlockDesc& s = descs_[b];
  BlockDesc& t = descs_[b + 1];
  // The moved lines need their numbers in the records, since the new block has no origBase.
  materialise(b);
  uint8_t* p = recAt(b, idx);
  size_t n = static_cast<size_t>(s.free - p);
  std::memcpy(t.data, p, n);
  t.free = t.data + n;
  t.lineCount = s.lineCount - idx;
  s.lineCount = idx;
  s.free = p;
  // Bytes behind the last record are kept zero.
  std::memset(p, 0, n);
  invalidate(b);
  invalidate(b + 1);
  touch(b);
  touch(b + 1);
  fenRebuild();
}

void LineStore::seek(int32_t n, size_t* blk, int32_t* idx) {
  if (seekGen_ == gen_) {
    // Walks of neighbouring lines (searching, saving, colouring) skip the tree.
    if (n == seekN_) {
      *blk = seekB_;
      *idx = seekIdx_;
      return;
    }
    if (n == seekN_ + 1) {
      size_t b = seekB_;
      int32_t i = seekIdx_ + 1;
      // Steps over empty blocks too. If the blocks run out, the tree lookup below handles the line
      // past the end.
      while (b < used_ && i >= descs_[b].lineCount) {
        ++b;
        i = 0;
      }
      if (b < used_) {
        seekN_ = n;
        *blk = seekB_ = b;
        *idx = seekIdx_ = i;
        return;
      }
    } else if (n == seekN_ - 1 && n >= 1) {
      size_t b = seekB_;
      int32_t i = seekIdx_ - 1;
      while (i < 0 && b > 0) {
        --b;
        i = descs_[b].lineCount - 1;
      }
      if (i >= 0) {
        seekN_ = n;
        *blk = seekB_ = b;
        *idx = seekIdx_ = i;
        return;
      }
    }
  }
  size_t b = fenFind(n);
  *blk = b;
  *idx = n - fenPrefix(b) - 1;
  seekGen_ = gen_;
  seekN_ = n;
  seekB_ = b;
  seekIdx_ = *idx;
}

namespace {
// The bytes that fold to c; -1 when there are more than 4.
int foldSet(const uint8_t* fold, uint8_t c, uint8_t out[4]) {
  int k = 0;
  for (int b = 0; b < 256; ++b) {
    if (fold[b] != c) continue;
    if (k == 4) return -1;
    out[k++] = static_cast<uint8_t>(b);
  }
  return k;
}

#if defined(__SSE2__)
// Mask of the bytes of v equal to one of set[0..k).
inline unsigned eqAny(__m128i v, const uint8_t* set, int k) {
  // The set must hold at least one byte, since set[0] is read unconditionally.
  __m128i m = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(set[0])));
  for (int i = 1; i < k; ++i) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(set[i]))));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#endif

// The bytes (given upper-cased) in [p, p + n) without regard to case.
bool holdsFolded(const uint8_t* p, size_t n, const char* bytes, size_t len, const uint8_t* fold) {
  if (len == 0) return true;
  auto at = [&](size_t i) {
    size_t k = 0;
    while (k < len && fold[p[i + k]] == static_cast<uint8_t>(bytes[k])) ++k;
    return k == len;
  };
  size_t i = 0;
#if defined(__SSE2__)
  // 16 places at a time: those whose first two bytes fold to the pattern's
  // are the only ones compared in full.
  uint8_t s0[4], s1[4];
  int k0 = foldSet(fold, static_cast<uint8_t>(bytes[0]), s0);
  int k1 = len > 1 ? foldSet(fold, static_cast<uint8_t>(bytes[1]), s1) : 0;
  if (k0 > 0 && (len == 1 || k1 > 0)) {
    // The second load starts one byte further on, so a round reads 17 bytes and not 16.
    for (; i + 17 <= n; i += 16) {
      unsigned m = eqAny(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), s0, k0);
      if (m && len > 1) m &= eqAny(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), s1, k1);
      while (m) {
        size_t j = i + static_cast<size_t>(__builtin_ctz(m));
        m &= m - 1;
        // Hits come lowest first. A place near the end can match in its first two bytes and still
        // leave too few for the whole pattern, hence the bound before the full comparison.
        if (j + len <= n && at(j)) return true;
      }
    }
  }
#endif
  // Takes over where the vector loop stopped, or does all the work when that loop was not usable.
  for (; i + len <= n; ++i) {
    if (fold[p[i]] == static_cast<uint8_t>(bytes[0]) && at(i)) return true;
  }
  return false;
}
}  // namespace

// A quick filter that skips whole blocks while searching. It scans the raw bytes from line n to
// the end of its block, headers included, so a hit may be accidental and the returned line is
// merely where a proper search should resume. No hit is conclusive, because a line's text lies
// contiguously in one block. The result is last + 1 when nothing qualifies.
int32_t LineStore::firstLineMayHold(int32_t n, int32_t last, const char* bytes, size_t len, const uint8_t* fold) {
  while (n >= 1 && n <= last && n <= total_) {
    size_t b;
    int32_t i;
    seek(n, &b, &i);
    const BlockDesc& d = descs_[b];
    const uint8_t* from = recAt(b, i);
    size_t avail = static_cast<size_t>(d.free - from);
    bool may = fold ? holdsFolded(from, avail, bytes, len, fold) : (len == 0 || memmem(from, avail, bytes, len));
    if (may) return n;
    n += d.lineCount - i;
  }
  return last + 1;
}

// Yields null outside 1 to total_, which join relies on to notice a missing second line.
LineRec* LineStore::fetch(int32_t n) {
  if (n < 1 || n > total_) return nullptr;
  size_t b;
  int32_t i;
  seek(n, &b, &i);
  return reinterpret_cast<LineRec*>(recAt(b, i));
}

int LineStore::tabCount(int32_t n) {
  size_t b;
  int32_t i;
  seek(n, &b, &i);
  LineRec* r = reinterpret_cast<LineRec*>(recAt(b, i));
  // The count may be read only after recAt has made this line the cached one, as recAt resets it
  // when it moves to another record.
  BlockDesc& d = descs_[b];
  if (d.tabCount < 0) {
    int c = 0;
    for (int k = 0; k < r->len; ++k) c += r->text[k] == '\t';
    d.tabCount = c;
  }
  return d.tabCount;
}

// --- primitives ----------------------------------------------------------------

void LineStore::insertLine(int32_t n, const char* text, int len, int kind, int32_t orig, uint16_t attrs) {
  // The end of the dirty range moves down with the lines behind the insertion; INT32_MAX stands
  // for an open end and stays.
  if (dirtyHi >= n && dirtyHi < INT32_MAX) ++dirtyHi;
  noteDirty(n);
  size_t need = recSize(len);
  size_t b;
  int32_t idx;
  if (used_ == 0) {
    newBlock(0);
    b = 0;
    idx = 0;
  } else if (n > total_) {
    b = used_ - 1;
    idx = descs_[b].lineCount;
  } else {
    seek(n, &b, &idx);
  }
  auto room = [&](size_t blk) { return blockSize_ - usedBytes(blk); };
  if (room(b) < need) {
    int32_t cnt = descs_[b].lineCount;
    // At a block border the neighbour's spare room is tried before a new block is made, which
    // avoids nearly empty blocks.
    if (idx == 0) {
      if (b > 0 && room(b - 1) >= need) {
        --b;
        idx = descs_[b].lineCount;
      } else {
        newBlock(b);
      }
    } else if (idx >= cnt) {
      if (b + 1 < used_ && room(b + 1) >= need) {
        ++b;
        idx = 0;
      } else {
        newBlock(b + 1);
        ++b;
        idx = 0;
      }
    } else {
      // After the split, idx equals the line count of block b, so the record goes to the end of
      // the first half, to the front of the second, or into a block of its own between them.
      splitBlockAt(b, idx);
      if (room(b) < need) {
        if (room(b + 1) >= need) {
          ++b;
          idx = 0;
        } else {
          newBlock(b + 1);
          ++b;
          idx = 0;
        }
      }
    }
  }
  materialise(b);
  BlockDesc& d = descs_[b];
  uint8_t* p = recAt(b, idx);
  std::memmove(p + need, p, static_cast<size_t>(d.free - p));
  LineRec* r = reinterpret_cast<LineRec*>(p);
  r->len = static_cast<int16_t>(len);
  r->orig = orig;
  // The kind sits in the low three bits and the attributes above them: kind 2 with attributes 5 is
  // stored as 42.
  r->kindAttr = static_cast<uint16_t>((kind & 7) | (attrs << 3));
  r->state = 255;
  if (len) std::memcpy(r->text, text, static_cast<size_t>(len));
  // The record can be longer than header and text; its last byte is cleared because it may still
  // hold bytes of a shifted record.
  if (need > kRecHeader + static_cast<size_t>(len)) p[need - 1] = 0;
  d.free += need;
  d.lineCount += 1;
  total_ += 1;
  invalidate(b);
  fenAdd(b, 1);
  touch(b);
}

// Loading appends line after line: while the last block has room the record
// goes straight to its end (nothing before it moves, so its caches stay).
void LineStore::appendLine(const char* text, int len, int kind) {
  size_t need = recSize(len);
  // A block with an origBase is left to insertLine, which writes its numbers out first; otherwise
  // the new line would seem to continue the original numbering.
  if (used_ == 0 || descs_[used_ - 1].origBase || blockSize_ - usedBytes(used_ - 1) < need) {
    insertLine(total_ + 1, text, len, kind, 0, 0);
    return;
  }
  size_t b = used_ - 1;
  BlockDesc& d = descs_[b];
  noteDirty(total_ + 1);
  uint8_t* p = d.free;
  LineRec* r = reinterpret_cast<LineRec*>(p);
  r->len = static_cast<int16_t>(len);
  r->orig = 0;
  r->kindAttr = static_cast<uint16_t>(kind & 7);
  r->state = 255;
  if (len) std::memcpy(r->text, text, static_cast<size_t>(len));
  if (need > kRecHeader + static_cast<size_t>(len)) p[need - 1] = 0;
  d.free += need;
  d.lineCount += 1;
  total_ += 1;
  fenAdd(b, 1);
  touch(b);
}

// Hands out the free end of the last block so that a caller can write records straight into it. At
// least need bytes are available, provided need fits into a block. appendDone must follow before
// other edits, as it takes the last block to be the one handed out.
uint8_t* LineStore::appendRoom(size_t need, uint8_t** end) {
  if (used_ == 0 || blockSize_ - usedBytes(used_ - 1) < need) {
    newBlock(used_, false);
  } else {
    // Appended records carry original line 0: the block's lines get their
    // own numbers first, as an insertion would give them.
    materialise(used_ - 1);
  }
  BlockDesc& d = descs_[used_ - 1];
  *end = d.data + blockSize_;
  return d.free;
}

void LineStore::appendDone(uint8_t* free, int32_t lines) {
  size_t b = used_ - 1;
  BlockDesc& d = descs_[b];
  // Clears whatever lies behind the written records, also when lines is 0, since the block may
  // have been allocated without zeroing.
  std::memset(free, 0, static_cast<size_t>(d.data + blockSize_ - free));
  d.free = free;
  if (lines == 0) return;
  noteDirty(total_ + 1);
  noteDirty(total_ + lines);
  d.lineCount += lines;
  total_ += lines;
  fenAdd(b, lines);
  touch(b);
}

// Removes lines block by block. n stays the same throughout because the lines behind move up into
// its place. Lines n to n + count - 1 must exist.
void LineStore::removeLines(int32_t n, int32_t count) {
  // A dirty end behind the removed lines moves up with them, and one inside falls back to n.
  // Removing five lines from 10 turns 20 into 15 and 12 into 10, and leaves 4 alone.
  if (dirtyHi < INT32_MAX) dirtyHi = dirtyHi >= n + count ? dirtyHi - count : vmin(dirtyHi, n);
  noteDirty(n);
  while (count > 0) {
    size_t b;
    int32_t idx;
    seek(n, &b, &idx);
    BlockDesc& d = descs_[b];
    int32_t k = vmin(count, d.lineCount - idx);
    if (idx == 0 && k == d.lineCount) {
      total_ -= k;
      removeBlock(b);
      // The neighbour is marked because it now borders on a different block and may fit together
      // with it.
      if (b > 0) touch(b - 1);
      else if (used_) touch(0);
    } else {
      materialise(b);
      uint8_t* p = recAt(b, idx);
      uint8_t* q = p;
      for (int32_t i = 0; i < k; ++i) q += recSize(reinterpret_cast<LineRec*>(q)->len);
      std::memmove(p, q, static_cast<size_t>(d.free - q));
      d.free -= (q - p);
      std::memset(d.free, 0, static_cast<size_t>(q - p));
      d.lineCount -= k;
      total_ -= k;
      invalidate(b);
      fenAdd(b, -k);
      touch(b);
    }
    count -= k;
  }
}

void LineStore::setText(int32_t n, const char* text, int len) {
  noteDirty(n);
  // The copy lets text point into this store, where the splits and moves below would shift it.
  char tmp[EK_MAX_LINE + 16];
  std::memcpy(tmp, text, static_cast<size_t>(len));
  size_t b;
  int32_t idx;
  seek(n, &b, &idx);
  LineRec* r = reinterpret_cast<LineRec*>(recAt(b, idx));
  size_t oldSz = recSize(r->len), newSz = recSize(len);
  // If the longer record does not fit, first the lines behind it go to a new block, and then, if
  // that is not enough, the line itself does. A line that does not grow never needs a block, so
  // shortening cannot fail for lack of memory.
  if (newSz > oldSz && blockSize_ - usedBytes(b) < newSz - oldSz) {
    if (idx + 1 < descs_[b].lineCount) splitBlockAt(b, idx + 1);
    if (blockSize_ - usedBytes(b) < newSz - oldSz && idx > 0) {
      splitBlockAt(b, idx);
      ++b;
      idx = 0;
    }
  }
  materialise(b);
  BlockDesc& d = descs_[b];
  // The address is looked up again because a split may have moved the record.
  uint8_t* p = recAt(b, idx);
  r = reinterpret_cast<LineRec*>(p);
  uint8_t* tail = p + oldSz;
  std::memmove(p + newSz, tail, static_cast<size_t>(d.free - tail));
  // Going from 20 to 12 bytes clears the last 8 used bytes. This relies on d.free still being the
  // old end, so it precedes the update.
  if (newSz < oldSz) std::memset(d.free - (oldSz - newSz), 0, oldSz - newSz);
  d.free = d.free + newSz - oldSz;
  r->len = static_cast<int16_t>(len);
  std::memcpy(r->text, tmp, static_cast<size_t>(len));
  if (newSz > kRecHeader + static_cast<size_t>(len)) p[newSz - 1] = 0;
  r->state = 255;
  invalidate(b);
  touch(b);
}

void LineStore::setHeader(int32_t n, int32_t orig, uint16_t kindAttr) {
  size_t b;
  int32_t idx;
  seek(n, &b, &idx);
  // While the block has an origBase, original would ignore the number stored in the record.
  materialise(b);
  LineRec* r = reinterpret_cast<LineRec*>(recAt(b, idx));
  r->orig = orig;
  r->kindAttr = kindAttr;
}

void LineStore::setKind(int32_t n, int kind) {
  LineRec* r = fetch(n);
  r->kindAttr = static_cast<uint16_t>((r->kindAttr & ~7u) | (kind & 7));
}

void LineStore::setAttrs(int32_t n, uint16_t attrs) {
  LineRec* r = fetch(n);
  r->kindAttr = static_cast<uint16_t>((r->kindAttr & 7u) | (attrs << 3));
}

void LineStore::setState(int32_t n, uint8_t st) { fetch(n)->state = st; }

// For a block with an origBase the number is computed without touching the records. 0 means that
// the line has no original number or does not exist.
int32_t LineStore::original(int32_t n) {
  if (n < 1 || n > total_) return 0;
  size_t b;
  int32_t idx;
  seek(n, &b, &idx);
  if (descs_[b].origBase) return descs_[b].origBase + idx;
  return reinterpret_cast<LineRec*>(recAt(b, idx))->orig;
}

void LineStore::setOriginal(int32_t n, int32_t orig) {
  size_t b;
  int32_t idx;
  seek(n, &b, &idx);
  materialise(b);
  reinterpret_cast<LineRec*>(recAt(b, idx))->orig = orig;
}

// --- structural edits ------------------------------------------------------------

void LineStore::firstLine() {
  if (total_ == 0) insertLine(1, "", 0, EK_TERM_NONE, 0, 0);
}

// Cuts a line in two: "abcdef" at column 2 leaves "ab" and adds "cdef". The text is copied first
// because both calls below move records.
void LineStore::split(EkPos p) {
  LineRec* r = fetch(p.line);
  char tmp[EK_MAX_LINE + 16];
  int len = r->len;
  std::memcpy(tmp, r->text, static_cast<size_t>(len));
  int kind = kindOf(r);
  int pc = vmin<int>(p.column, len);
  // The second half goes in before the line is shortened, so if memory runs out the line is still
  // whole. It inherits the line's ending.
  insertLine(p.line + 1, tmp + pc, len - pc, kind, 0, 0);
  setText(p.line, tmp, pc);
  if (kind == EK_TERM_NONE || kind == EK_TERM_CONTINUED) setKind(p.line, EK_TERM_DEFAULT);
  Adjust a{Adjust::Split};
  a.a = mkPos(pc, p.line);
  adjust(a);
}

bool LineStore::join(int32_t n) {
  LineRec* ra = fetch(n);
  LineRec* rb = fetch(n + 1);
  if (!ra || !rb) return false;
  int la = ra->len, lb = rb->len;
  // Checked before anything changes, so a refused join leaves both lines as they were.
  if (la + lb > EK_MAX_LINE) return false;
  char tmp[2 * EK_MAX_LINE + 16];
  std::memcpy(tmp, ra->text, static_cast<size_t>(la));
  std::memcpy(tmp + la, rb->text, static_cast<size_t>(lb));
  int kb = kindOf(rb);
  bool blanksOnly = true;
  for (int i = 0; i < la; ++i)
    if (tmp[i] != ' ' && tmp[i] != '\t') blanksOnly = false;
  // The second line's marks are read now, because setText may move its record and removeLines
  // deletes it.
  int32_t origB = original(n + 1);
  uint16_t kaB = rb->kindAttr;
  setText(n, tmp, la + lb);
  removeLines(n + 1, 1);
  // The joined line ends where the second one ended; a blank first line
  // also hands over its marks (original number, attributes) to the text.
  if (blanksOnly)
    setHeader(n, origB, kaB);
  else
    setKind(n, kb);
  Adjust a{Adjust::Join};
  a.a = mkPos(0, n);
  a.kLen = la;
  adjust(a);
  return true;
}

void LineStore::insertBytes(EkPos p, const char* bytes, int n) {
  LineRec* r = fetch(p.line);
  char tmp[2 * EK_MAX_LINE + 16];
  int len = r->len;
  // A column past the end of the line is clipped: at column 9 of a five-character line the bytes
  // are put at 5, with no blanks between.
  int pc = vmin<int>(p.column, len);
  std::memcpy(tmp, r->text, static_cast<size_t>(pc));
  std::memcpy(tmp + pc, bytes, static_cast<size_t>(n));
  std::memcpy(tmp + pc + n, r->text + pc, static_cast<size_t>(len - pc));
  setText(p.line, tmp, len + n);
  Adjust a{Adjust::Shift};
  a.a = mkPos(pc, p.line);
  a.dShift = n;
  adjust(a);
}

void LineStore::deleteRange(EkPos a, EkPos b) {
  if (!before(a, b)) return;
  if (a.line == b.line) {
    LineRec* r = fetch(a.line);
    char tmp[EK_MAX_LINE + 16];
    int len = r->len;
    int ac = vmin<int>(a.column, len), bc = vmin<int>(b.column, len);
    std::memcpy(tmp, r->text, static_cast<size_t>(ac));
    std::memcpy(tmp + ac, r->text + bc, static_cast<size_t>(len - bc));
    setText(a.line, tmp, len - (bc - ac));
  } else {
    LineRec* ra = fetch(a.line);
    LineRec* rb = fetch(b.line);
    int ac = vmin<int>(a.column, ra->len), bc = vmin<int>(b.column, rb->len);
    char tmp[2 * EK_MAX_LINE + 16];
    std::memcpy(tmp, ra->text, static_cast<size_t>(ac));
    bool blanksOnly = true;
    for (int i = 0; i < ac; ++i)
      if (tmp[i] != ' ' && tmp[i] != '\t') blanksOnly = false;
    int lb = rb->len - bc;
    std::memcpy(tmp + ac, rb->text + bc, static_cast<size_t>(lb));
    int32_t origB = original(b.line);
    uint16_t kaB = fetch(b.line)->kindAttr;
    if (ac + lb > EK_MAX_LINE) raise(kErrExchange);
    setText(a.line, tmp, ac + lb);
    LineRec* na = fetch(a.line);
    if (blanksOnly) {
      setHeader(a.line, origB, kaB);
    } else {
      // The line keeps its own number and attributes and takes over only the ending of the last
      // line.
      setHeader(a.line, original(a.line), static_cast<uint16_t>((na->kindAttr & ~7u) | (kaB & 7u)));
    }
    removeLines(a.line + 1, b.line - a.line);
  }
  Adjust adj{Adjust::Delete};
  adj.a = a;
  adj.b = b;
  adjust(adj);
}

// Inserts the text from a to b of src at p and reports where it ends. It returns false, with
// nothing changed, if the first or last resulting line would be too long.
bool LineStore::copyFrom(LineStore& src, EkPos a, EkPos b, EkPos p, bool keepOrig, EkPos* end) {
  LineRec* rp = fetch(p.line);
  int plen = rp->len;
  int pc = vmin<int>(p.column, plen);
  char front[EK_MAX_LINE + 16], back[EK_MAX_LINE + 16];
  std::memcpy(front, rp->text, static_cast<size_t>(pc));
  std::memcpy(back, rp->text + pc, static_cast<size_t>(plen - pc));
  int backLen = plen - pc;
  int kindP = kindOf(rp);
  char tmp[3 * EK_MAX_LINE + 16];
  if (a.line == b.line) {
    LineRec* rs = src.fetch(a.line);
    int ac = vmin<int>(a.column, rs->len), bc = vmin<int>(b.column, rs->len);
    int seg = bc - ac;
    if (plen + seg > EK_MAX_LINE) return false;
    std::memcpy(tmp, front, static_cast<size_t>(pc));
    std::memcpy(tmp + pc, rs->text + ac, static_cast<size_t>(seg));
    std::memcpy(tmp + pc + seg, back, static_cast<size_t>(backLen));
    setText(p.line, tmp, plen + seg);
    *end = mkPos(pc + seg, p.line);
  } else {
    LineRec* ra = src.fetch(a.line);
    int ac = vmin<int>(a.column, ra->len);
    LineRec* rb = src.fetch(b.line);
    int bc = vmin<int>(b.column, rb->len);
    if (pc + (ra->len - ac) > EK_MAX_LINE || bc + backLen > EK_MAX_LINE) return false;
    int32_t nLines = b.line - a.line;
    int32_t inserted = 0;
    try {
      for (int32_t i = 1; i <= nLines; ++i) {
        LineRec* rs = src.fetch(a.line + i);
        int32_t orig = keepOrig ? src.original(a.line + i) : 0;
        if (i < nLines) {
          insertLine(p.line + i, rs->text, rs->len, kindOf(rs), orig, 0);
        } else {
          std::memcpy(tmp, rs->text, static_cast<size_t>(bc));
          std::memcpy(tmp + bc, back, static_cast<size_t>(backLen));
          // The last line combines the head of the source's last line with the text that stood
          // behind p, and so takes the ending of p's line.
          insertLine(p.line + i, tmp, bc + backLen, kindP, orig, 0);
        }
        ++inserted;
      }
      ra = src.fetch(a.line);
      std::memcpy(tmp, front, static_cast<size_t>(pc));
      std::memcpy(tmp + pc, ra->text + ac, static_cast<size_t>(ra->len - ac));
      int kindA = kindOf(ra);
      int32_t origA = keepOrig ? src.original(a.line) : original(p.line);
      // The line at p is rewritten after the insertions, so until then undoing a failure only
      // means removing the inserted lines.
      setText(p.line, tmp, pc + ra->len - ac);
      LineRec* np = fetch(p.line);
      setHeader(p.line, origA, static_cast<uint16_t>((np->kindAttr & ~7u) | (kindA & 7)));
    } catch (...) {
      if (inserted) removeLines(p.line + 1, inserted);
      throw;
    }
    *end = mkPos(bc, p.line + nLines);
  }
  Adjust adj{Adjust::Insert};
  adj.a = mkPos(pc, p.line);
  adj.b = mkPos(pc, p.line);
  adj.e = *end;
  adjust(adj);
  return true;
}

void LineStore::appendRange(LineStore& src, EkPos a, EkPos b, int32_t* firstLine, int32_t* lastLine) {
  int32_t start = total_ + 1;
  int32_t added = 0;
  int prevKind = total_ ? kindOf(fetch(total_)) : EK_TERM_NONE;
  try {
    for (int32_t l = a.line; l <= b.line; ++l) {
      LineRec* rs = src.fetch(l);
      int from = l == a.line ? vmin<int>(a.column, rs->len) : 0;
      int to = l == b.line ? vmin<int>(b.column, rs->len) : rs->len;
      int kind = l == b.line ? EK_TERM_NONE : kindOf(rs);
      insertLine(total_ + 1, rs->text + from, to - from, kind, src.original(l), 0);
      ++added;
    }
  } catch (...) {
    if (added) removeLines(start, added);
    throw;
  }
  // The old last line gets an ending only once all lines are in, so a failure leaves it as it was.
  if (start > 1 && prevKind == EK_TERM_NONE) setKind(start - 1, EK_TERM_DEFAULT);
  *firstLine = start;
  *lastLine = total_;
}

// --- housekeeping --------------------------------------------------------------------

void LineStore::merge() {
  if (!needsMerge_) return;
  needsMerge_ = false;
  if (used_ < 2) return;
  size_t lo = mergeLo_ > 0 ? mergeLo_ - 1 : 0;
  size_t hi = vmin(mergeHi_ + 1, used_ - 1);
  for (size_t b = lo; b < hi && b + 1 < used_;) {
    if (usedBytes(b) + usedBytes(b + 1) < blockSize_) {
      // A joined block has room for one origBase only, so both blocks' numbers go into the
      // records.
      materialise(b);
      materialise(b + 1);
      size_t n = usedBytes(b + 1);
      std::memcpy(descs_[b].free, descs_[b + 1].data, n);
      descs_[b].free += n;
      // The count must be right before removeBlock, which rebuilds the tree from it.
      descs_[b].lineCount += descs_[b + 1].lineCount;
      invalidate(b);
      removeBlock(b + 1);
      needsMerge_ = false;
      if (hi > 0) --hi;
    } else {
      ++b;
    }
  }
  needsMerge_ = false;
}

// Fills each block from the front of the next, record by record, so it packs tighter than merge,
// which needs a whole block to fit. With 100 bytes free and records of 40, two are moved. The
// result tells whether anything moved.
bool LineStore::pack() {
  bool moved = false;
  for (size_t b = 1; b < used_;) {
    materialise(b - 1);
    materialise(b);
    BlockDesc& prev = descs_[b - 1];
    BlockDesc& d = descs_[b];
    uint8_t* p = d.data;
    int32_t k = 0;
    size_t room = blockSize_ - usedBytes(b - 1);
    size_t take = 0;
    while (k < d.lineCount) {
      size_t sz = recSize(reinterpret_cast<LineRec*>(p + take)->len);
      if (take + sz > room) break;
      take += sz;
      ++k;
    }
    if (k > 0) {
      moved = true;
      std::memcpy(prev.free, d.data, take);
      prev.free += take;
      prev.lineCount += k;
      size_t rest = usedBytes(b) - take;
      std::memmove(d.data, d.data + take, rest);
      d.free = d.data + rest;
      std::memset(d.free, 0, take);
      d.lineCount -= k;
      invalidate(b - 1);
      invalidate(b);
    }
    if (d.lineCount == 0) {
      removeBlock(b);
    } else {
      ++b;
    }
  }
  // Line counts were shifted between blocks without updating the tree, so it is rebuilt, which
  // also discards seek's remembered line.
  fenRebuild();
  return moved;
}

// Numbers all lines without touching a record: blocks of 3 and 5 lines get the bases 1 and 4. A
// second call does nothing, so edits made since keep their numbers.
void LineStore::startTracking() {
  if (tracking_) return;
  int32_t first = 1;
  for (size_t b = 0; b < used_; ++b) {
    descs_[b].origBase = first;
    first += descs_[b].lineCount;
  }
  tracking_ = true;
}

void LineStore::stopTracking() {
  if (!tracking_) return;
  for (size_t b = 0; b < used_; ++b) {
    descs_[b].origBase = 0;
    uint8_t* p = descs_[b].data;
    for (int32_t i = 0; i < descs_[b].lineCount; ++i) {
      LineRec* r = reinterpret_cast<LineRec*>(p);
      r->orig = 0;
      p += recSize(r->len);
    }
  }
  tracking_ = false;
}

// Finds the present line number of original line m, or 0. Blocks with an origBase need arithmetic
// only and are tried first: behind a block of 3 lines, base 10 and m = 12 give 4 + 12 - 10 = 6.
// Only then are the records of the other blocks searched.
int32_t LineStore::currentOfOriginal(int32_t m) {
  if (m <= 0) return 0;
  int32_t first = 1;
  for (size_t b = 0; b < used_; ++b) {
    const BlockDesc& d = descs_[b];
    if (d.origBase && m >= d.origBase && m < d.origBase + d.lineCount) return first + m - d.origBase;
    first += d.lineCount;
  }
  first = 1;
  for (size_t b = 0; b < used_; ++b) {
    const BlockDesc& d = descs_[b];
    if (!d.origBase) {
      uint8_t* p = d.data;
      for (int32_t i = 0; i < d.lineCount; ++i) {
        LineRec* r = reinterpret_cast<LineRec*>(p);
        if (r->orig == m) return first + i;
        p += recSize(r->len);
      }
    }
    first += d.lineCount;
  }
  return 0;
}

}  // namespace ek
