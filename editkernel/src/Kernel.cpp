// The kernel record, its one export EK_INIT, and buffer creation and destruction.
#include <algorithm>
#include <new>

#include "Edit.h"

namespace ek {

// Builds the kernel record that callers work through, and creates and destroys buffers. EK_INIT
// checks the version and the required callbacks, fills the record's entry points and precomputes
// its character tables. createBuffer and destroyBuffer then take their memory from the Alloc and
// Free stored there, so a buffer depends on its kernel for its whole life.
uint16_t entryRun(uint8_t* seq, EkView* view);
uint8_t entryQueryBlock(uint8_t tag, EkDisplayLine* d, EkView* view);
uint8_t entryGetDisplayLine(EkDisplayLine* d, int32_t n, EkView* view);
void installHighlighterEntries(EkKernel* k);

namespace {

constexpr uint32_t kAccepted[] = {EK_VERSION};
constexpr uint32_t kDefaultBlockSize = 8192;
constexpr uint32_t kMinBlockSize = 1044;

// Used by destruction and by a failed creation. The tab stops must be released with the size they
// were allocated with: 4 bytes plus 2 per stop, and at least one stop, which gives the 6 bytes of
// createBuffer.
void freeParts(Buffer* b) {
  b->text.freeAll();
  b->scratch.freeAll();
  b->undo.freeAll();
  if (b->state.tabStops) {
    b->pool.release(b->state.tabStops, 4 + 2 * static_cast<size_t>(b->state.tabStops->count > 0 ? b->state.tabStops->count : 1));
    b->state.tabStops = nullptr;
  }
}

uint8_t createBuffer(int16_t blockSize, EkView* view, EkKernel* kernel) {
  if (!view || !kernel) return 0;
  void* mem = kernel->Alloc(sizeof(Buffer));
  if (!mem) return 0;
  Buffer* b = new (mem) Buffer();
  b->kernel = kernel;
  b->pool.kernel = kernel;
  // Zero or a negative size selects 8192, and small sizes are raised: 500 becomes 1044, while 4096
  // stays.
  uint32_t bs = blockSize ? vmax<uint32_t>(static_cast<uint16_t>(blockSize), kMinBlockSize) : kDefaultBlockSize;
  if (blockSize < 0) bs = kDefaultBlockSize;
  b->undo.init(b);
  b->text.init(b, bs);
  b->scratch.init(b, bs);
  EkBufferState& s = b->state;
  std::memset(&s, 0, sizeof s);
  s.modeWord = EK_MODE_DEFAULT;
  s.blockKind = 3;
  s.undoLimit = 256;
  s.rightMargin = 80;
  s.gutterWidth = 1;
  s.notifyMask = 0xFFFF;
  s.matchBlock.columnFlag = 1;
  s.currentView = view;
  // The first view forms a ring of one, which walks over the views rely on.
  view->next = view->prev = view;
  view->cursorLine = 1;
  view->cursorColumn = 1;
  view->leftColumn = 1;
  view->topLine = 1;
  try {
    EkTabStops* t = static_cast<EkTabStops*>(b->pool.allocZero(6));
    t->count = 0;
    t->width = 8;
    s.tabStops = t;
    b->text.firstLine();
    b->scratch.firstLine();
  } catch (...) {
    freeParts(b);
    b->~Buffer();
    kernel->Free(mem);
    return 0;
  }
  s.lineCount = 1;
  // Set last, so a failed creation never attaches the view to a buffer that has been freed.
  view->buffer = &s;
  return 1;
}

uint8_t destroyBuffer(EkBufferState* st) {
  if (!st) return 0;
  Buffer* b = Buffer::of(st);
  if (st->readOnly) return 0;
  try {
    // Sent while the buffer is still whole, so a callback can read it; an exception from there
    // doesn't stop the destruction.
    b->notify(EK_CHANGE_DESTROY);
  } catch (...) {
  }
  // Kept in a local because the buffer that holds the pointer is destroyed before its memory is
  // freed.
  EkKernel* k = b->kernel;
  freeParts(b);
  b->~Buffer();
  k->Free(b);
  return 1;
}

}  // namespace

}  // namespace ek

extern "C" __attribute__((visibility("default"))) EkKernel* EK_INIT(
    uint8_t byteOffsets, uint8_t doubleByte, EkCharTestProc isLeadByte, EkCharTestProc isDelimiter,
    EkCharTestProc isBlank, EkCharTestProc isWordChar, EkCharTestProc isUpper, EkCharMapProc toLower,
    EkCharMapProc toUpper, EkMoveProc move, EkFreeProc freeProc, EkAllocProc alloc, uint32_t version) {
  bool ok = false;
  // Only the upper 16 bits have to match; callers may differ in the lower half.
  for (uint32_t v : ek::kAccepted)
    if ((v >> 16) == (version >> 16)) ok = true;
  if (!ok || !alloc || !freeProc || !move || !toUpper || !toLower || !isUpper || !isWordChar || !isBlank ||
      !isDelimiter || !isLeadByte)
    return nullptr;
  auto* k = static_cast<EkKernel*>(alloc(sizeof(EkKernel)));
  if (!k) return nullptr;
  std::memset(k, 0, sizeof *k);
  k->version = EK_VERSION;
  k->CreateBuffer = ek::createBuffer;
  k->Run = ek::entryRun;
  k->DestroyBuffer = ek::destroyBuffer;
  k->QueryBlock = ek::entryQueryBlock;
  k->GetDisplayLine = ek::entryGetDisplayLine;
  ek::installHighlighterEntries(k);
  k->Alloc = alloc;
  k->Free = freeProc;
  k->Move = move;
  k->ToUpper = toUpper;
  k->ToLower = toLower;
  k->IsUpper = isUpper;
  k->IsWordChar = isWordChar;
  k->IsBlank = isBlank;
  k->IsDelimiter = isDelimiter;
  k->IsLeadByte = isLeadByte;
  k->doubleByte = doubleByte;
  k->byteOffsets = byteOffsets;
  // Ids 0 to 3 address the fixed slots, so new ids start after them.
  k->nextHighlighterId = 4;
  // Both tables are filled once, so the callbacks must already give their final answers for all
  // 256 byte values here.
  for (int c = 0; c < 256; ++c) k->upperTable[c] = static_cast<uint8_t>(toUpper(c));
  for (int c = 0; c < 256; ++c) k->leadByteTable[c] = isLeadByte(c) ? 1 : 0;
  return k;
}
