// Internal types of the editor kernel: memory pool, error raising, line
// stores with their position lists and line watches, the undo log and the
// buffer that holds them. Nothing here crosses the library boundary except
// the EkBufferState inside Buffer.
#pragma once

#include <editkernel/EkKernel.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace ek {

// min, max and clamp by value: the shared records are packed, and binding a
// reference to one of their fields would be a misaligned access.
template <class T>
constexpr T vmin(T a, T b) {
  return b < a ? b : a;
}
template <class T>
constexpr T vmax(T a, T b) {
  return a < b ? b : a;
}
template <class T>
constexpr T vclamp(T v, T lo, T hi) {
  return v < lo ? lo : (hi < v ? hi : v);
}

// Error codes raised inside a buffer: 1 out of memory, 2 text exchange,
// 3 undo log exhausted, 4-15 search.
enum : uint16_t { kErrNoMemory = 1, kErrExchange = 2, kErrUndo = 3 };

// Raised errors are C++ exceptions inside the kernel only; every entry point
// and every command catches them.
struct EkError {
  uint16_t code;
};
[[noreturn]] inline void raise(uint16_t code) { throw EkError{code}; }

inline bool before(EkPos a, EkPos b) { return a.line < b.line || (a.line == b.line && a.column < b.column); }
inline bool samePos(EkPos a, EkPos b) { return a.line == b.line && a.column == b.column; }
inline EkPos mkPos(int col, int32_t line) { return EkPos{static_cast<uint16_t>(col), line}; }

// Every allocation of a buffer goes through its pool. A failed request raises
// error 1 and leaves the counters as they were.
struct Pool {
  EkKernel* kernel = nullptr;
  size_t bytes = 0;
  uint32_t count = 0;

  void* alloc(size_t n);
  void* allocZero(size_t n);
  void release(void* p, size_t n);
  // Grows or shrinks a block; on failure the old block is kept and error 1 raised.
  void* resize(void* p, size_t oldN, size_t newN);
};

#pragma pack(push, 1)
struct LineRec {
  int16_t len;
  int32_t orig;
  uint16_t kindAttr;  // bits 0-2 terminator kind, 3-15 attributes
  uint8_t state;      // colouring state at the end of the line, 255 unknown
  char text[1];
};
#pragma pack(pop)
constexpr size_t kRecHeader = 9;
inline size_t recSize(int len) { return static_cast<size_t>(len + 10) & ~size_t(1); }
inline int kindOf(const LineRec* r) { return r->kindAttr & 7; }
inline uint16_t attrsOf(const LineRec* r) { return r->kindAttr >> 3; }

struct BlockDesc {
  int32_t lineCount;
  int32_t origBase;
  uint8_t* free;
  int32_t cachedIdx;
  uint8_t* cachedLine;
  int32_t tabCount;
  uint8_t* data;
  // The line found before the cached one: colouring looks at a line and the
  // one above it, which would otherwise be walked to from the block start.
  int32_t prevIdx;
  uint8_t* prevLine;
};

class Buffer;
class LineStore;

// One adjustment of positions and watch elements after a structural edit.
struct Adjust {
  enum Kind { Shift, Split, Join, Delete, Insert } kind;
  EkPos a{}, b{};  // Shift: a=(c0,L), b.column = d (signed in dShift); Split: a=p; Join: a.line=L, k=kLen
  int32_t dShift = 0;
  int32_t kLen = 0;
  EkPos e{};       // Insert: p=a, text from b to e
};

#pragma pack(push, 1)
struct PosEntry {
  EkPos pos;
  uint32_t id;
};
struct PosChunk {
  PosChunk* next;
  int16_t count;
  PosEntry e[64];
};
struct Watch {
  Watch* next;
  void* array;
  uint32_t deletedValue;
  uint8_t opt1;
  uint8_t opt2;
  int16_t elemSize;
  EkWatchProc callback;
  void* context;
};
#pragma pack(pop)

class PositionList {
 public:
  void init();
  uint32_t add(Pool& pool, EkPos p);
  EkPos get(uint32_t id);
  void set(uint32_t id, EkPos p);
  void remove(Pool& pool, uint32_t id);
  void apply(const Adjust& adj);
  void addWatch(Pool& pool, const Watch& w);
  void removeWatch(Pool& pool, void* array);
  void freeAll(Pool& pool);
  void reset(Pool& pool);  // positions back to creation state; watches stay
  uint32_t nextId() const { return nextId_; }

 private:
  PosEntry* find(uint32_t id);
  uint32_t nextId_ = 6;
  PosChunk first_{};
  PosChunk* last_ = nullptr;
  PosChunk* lookup_ = nullptr;
  Watch* watches_ = nullptr;
};

// A list of fixed-size blocks packed with line records, found through a
// growable descriptor array. Seeking uses a Fenwick tree of the blocks' line
// counts so that finding a line costs O(log blocks).
class LineStore {
 public:
  void init(Buffer* buf, uint32_t blockSize);
  void freeAll();

  int32_t lineCount() const { return total_; }
  LineRec* fetch(int32_t n);
  int tabCount(int32_t n);
  bool hasLines() const { return used_ > 0; }

  // Primitives: no position adjustment.
  void insertLine(int32_t n, const char* text, int len, int kind, int32_t orig, uint16_t attrs);
  void appendLine(const char* text, int len, int kind);
  // Bulk appending at the end (loading): appendRoom answers where the next
  // records go in the last block and sets *end to the block's end; when fewer
  // than `need` bytes are left there it opens a new block. The caller writes
  // whole records from there on and then hands the new end of the used part
  // and the number of records to appendDone (before it asks for room again),
  // which zeroes the rest of the block and brings the counts, the tree and
  // the dirty range up to date. Nothing else may touch the store in between.
  uint8_t* appendRoom(size_t need, uint8_t** end);
  void appendDone(uint8_t* free, int32_t lines);
  void removeLines(int32_t n, int32_t count);
  void setText(int32_t n, const char* text, int len);
  void setHeader(int32_t n, int32_t orig, uint16_t kindAttr);
  void setKind(int32_t n, int kind);
  void setAttrs(int32_t n, uint16_t attrs);
  void setState(int32_t n, uint8_t st);
  int32_t original(int32_t n);
  void setOriginal(int32_t n, int32_t orig);

  // Structural edits with position adjustment.
  void firstLine();
  void split(EkPos p);
  bool join(int32_t n);  // false when the result would exceed the limit
  void insertBytes(EkPos p, const char* bytes, int n);
  void deleteRange(EkPos a, EkPos b);
  // Copies [a, b) of src into this store at p; answers the end of the inserted text.
  // Returns false (nothing changed) when a line would grow beyond the limit.
  bool copyFrom(LineStore& src, EkPos a, EkPos b, EkPos p, bool keepOrig, EkPos* end);
  // Appends [a, b) of src as whole new lines at the end; answers their first and last line.
  void appendRange(LineStore& src, EkPos a, EkPos b, int32_t* firstLine, int32_t* lastLine);
  void adjust(const Adjust& adj) { positions.apply(adj); }

  // Block housekeeping.
  void merge();
  bool pack();
  void clear();  // all lines removed, blocks freed

  // Original-line tracking.
  bool tracking() const { return tracking_; }
  void startTracking();
  void stopTracking();
  int32_t currentOfOriginal(int32_t m);

  uint32_t blockSize() const { return blockSize_; }
  size_t blockCount() const { return used_; }

  // From line n on, the first line up to `last` whose block may hold the
  // bytes: a block whose raw data lacks them holds no line with them, so
  // its lines are passed over without looking at each. last + 1 when none.
  // With `fold` (an upper-case table) the bytes are given upper-cased and
  // compared without case.
  int32_t firstLineMayHold(int32_t n, int32_t last, const char* bytes, size_t len, const uint8_t* fold = nullptr);

  PositionList positions;

  // Lines whose text changed since the colouring last looked (first, last).
  int32_t dirtyLo = INT32_MAX, dirtyHi = 0;
  void noteDirty(int32_t n) {
    dirtyLo = vmin(dirtyLo, n);
    dirtyHi = vmax(dirtyHi, n);
  }

 private:
  friend class Buffer;
  void seek(int32_t n, size_t* blk, int32_t* idx);
  uint8_t* recAt(size_t b, int32_t idx);
  // A block of block size bytes, zero-filled unless the caller fills it
  // (the bulk appender zeroes what it leaves unused).
  void newBlock(size_t at, bool zero = true);
  void removeBlock(size_t b);
  void splitBlockAt(size_t b, int32_t idx);
  void materialise(size_t b);
  void invalidate(size_t b) {
    descs_[b].cachedIdx = -1;
    descs_[b].prevIdx = -1;
    descs_[b].tabCount = -1;
  }
  void touch(size_t b);
  void fenRebuild();
  void fenAdd(size_t b, int32_t d);
  int32_t fenPrefix(size_t b);  // lines in blocks [0, b)
  size_t fenFind(int32_t n);    // block holding line n
  size_t usedBytes(size_t b) const { return static_cast<size_t>(descs_[b].free - descs_[b].data); }

  // The last line found by seek: the next or previous line is found from
  // it without the tree. Valid while gen_ equals seekGen_; every change of a
  // block's line count goes through the tree and bumps gen_.
  uint64_t gen_ = 1;
  uint64_t seekGen_ = 0;
  int32_t seekN_ = 0;
  size_t seekB_ = 0;
  int32_t seekIdx_ = 0;

  Buffer* buf_ = nullptr;
  uint32_t blockSize_ = 8192;
  BlockDesc* descs_ = nullptr;
  size_t cap_ = 0;
  size_t used_ = 0;
  int32_t* fen_ = nullptr;
  size_t fenCap_ = 0;
  int32_t total_ = 0;
  bool tracking_ = false;
  bool needsMerge_ = false;
  size_t mergeLo_ = 0, mergeHi_ = 0;
};

// Undo log: a stream of length-framed records in a chain of chunks.
enum UndoKind : uint32_t {
  UK_Marker = 1,
  UK_Cursor,
  UK_BlockKind,
  UK_StateWord,
  UK_Callback,
  UK_Match,
  UK_Hide,
  UK_Block,
  UK_SplitJoin,
  UK_Overtype,
  UK_Fill,
  UK_LinesAppended,
  UK_TextRange,
  UK_CaseChange,
  UK_BlockCopy,
  UK_BlockMove,
};
enum : uint8_t { UF_Begin = 1, UF_End = 2, UF_Marker = 4 };

#pragma pack(push, 1)
struct UndoHead {
  uint32_t kind;
  uint8_t flags;
  uint8_t cls;
};
struct UndoChunk {
  UndoChunk* prev;
  UndoChunk* next;
  uint8_t* used;  // end of data
  uint8_t data[4096 - 24];
};
#pragma pack(pop)

class UndoLog {
 public:
  void init(Buffer* b) {
    buf_ = b;
    recording = 1;
  }
  void freeAll();
  bool canUndo() const { return cur_ != first_ || curChunk_ != firstChunk_; }
  bool canRedo() const { return cur_ != end_ || curChunk_ != endChunk_; }
  UndoHead* append(uint32_t kind, size_t size);  // nullptr when not recording
  void cancel(UndoHead* h);                       // takes back the last record after a failed edit
  struct Mark {
    UndoChunk* chunk;
    uint8_t* pos;
    uint8_t typingPending, groupOpen;
    uint64_t appended;
  };
  Mark mark() const { return Mark{curChunk_, cur_, typingPending, groupOpen, appended_}; }
  void rollback(const Mark& m);  // drops every record appended since the mark
  void beginTyping();
  void closeGroup();
  void dropOldest();
  void replay(int d, bool byClass);
  void setLimit(uint32_t m);
  bool active() const { return recording && !replaying; }

  uint8_t typingPending = 0;
  uint8_t groupOpen = 0;
  uint8_t recording = 1;
  uint8_t replaying = 0;

 private:
  UndoHead* stepBack();
  UndoHead* stepForward();
  UndoHead* peek(int d);
  void discardRedo();
  void freeChunksAfter(UndoChunk* c);
  Buffer* buf_ = nullptr;
  UndoChunk* curChunk_ = nullptr;
  uint8_t* cur_ = nullptr;
  UndoChunk* endChunk_ = nullptr;
  uint8_t* end_ = nullptr;
  UndoChunk* firstChunk_ = nullptr;
  uint8_t* first_ = nullptr;
  UndoHead* lastRec_ = nullptr;
  uint64_t appended_ = 0;
};

class Buffer;
// The state block and, right behind it, the way back to its buffer.
struct StateBlock {
  EkBufferState state;
  Buffer* self;
};

// The kernel's buffer. The IDE sees only `state`.
class Buffer {
 public:
  UndoLog undo;
  LineStore text;
  LineStore scratch;
  StateBlock sb{};
  EkBufferState& state = sb.state;
  EkKernel* kernel = nullptr;
  Pool pool;
  int32_t pendingScratchFirst = 0, pendingScratchLast = 0;
  bool pendingScratch = false;
  // Counts the saves the kernel has noticed (the IDE clears the modified bit
  // when it saves): state-word records of an older generation no longer
  // describe the file on disk.
  uint32_t saveGen = 0;
  // Anchor of a column block being extended (display position).
  EkPos columnAnchor{};
  // Colouring: line count at the end of the previous run.
  int32_t linesAtLastRun = 0;
  void noticeSave() {
    if (!(state.stateWord & EK_STATE_MODIFIED)) ++saveGen;
  }

  Buffer() { sb.self = this; }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  static Buffer* of(EkBufferState* s) { return reinterpret_cast<StateBlock*>(s)->self; }
  EkView* view() const { return state.currentView; }

  // Row marking over all views of the buffer.
  void markLine(int32_t n);
  void markFrom(int32_t n);
  void markAll();
  void shiftRows(int32_t n, int32_t d);
  void notify(uint16_t changes);

  // Called before every text change: state-word record, modified bits, text-changed flag.
  void beginEdit();

  // Releasing scratch text of discarded undo records.
  void releaseScratch(int32_t firstLine, int32_t lastLine);
  void flushScratch();
};

// Tab-stop arithmetic (display columns, 1-based).
int nextTabStop(const EkTabStops* t, int a);
int prevTabStop(const EkTabStops* t, int a);
int tabsForFill(const EkTabStops* t, int c, int* blanks);

// Column conversions on a line's bytes.
int displayColumn(const EkTabStops* t, const char* s, int len, int byteOff);
// Byte offset of the character at display column col; *inTab set when col
// falls inside a tab's expansion (then the offset is the tab's), *beyond when
// past the line's end (offset = len).
int byteOffset(const EkTabStops* t, const char* s, int len, int col, bool* inTab, bool* beyond);
int lineWidth(const EkTabStops* t, const char* s, int len);  // end-of-line column - 1

}  // namespace ek
