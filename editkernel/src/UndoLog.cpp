// Undo log: length-framed records in a chain of 4096-byte chunks.
#include "Edit.h"

namespace ek {

namespace {
// Keeps the undo and redo history of a buffer as a stream of records. The length of a record
// stands on both sides of it, so the cursor cur_ can walk either way: what lies before it can be
// undone, what lies from it to end_ can be redone. append writes at end_ after dropping the redo
// part, beginTyping and closeGroup bound groups through record flags, and replay steps through the
// records and hands them to applyRecord. dropOldest trims the front to the group limit, while
// cancel and rollback take back the newest records.
constexpr size_t kChunkData = sizeof(UndoChunk::data);
}

void UndoLog::freeAll() {
  UndoChunk* c = firstChunk_;
  while (c && c->prev) c = c->prev;
  while (c) {
    UndoChunk* n = c->next;
    buf_->pool.release(c, sizeof(UndoChunk));
    c = n;
  }
  curChunk_ = endChunk_ = firstChunk_ = nullptr;
  cur_ = end_ = first_ = nullptr;
  lastRec_ = nullptr;
  typingPending = groupOpen = 0;
}

void UndoLog::freeChunksAfter(UndoChunk* c) {
  UndoChunk* n = c->next;
  c->next = nullptr;
  while (n) {
    UndoChunk* nn = n->next;
    buf_->pool.release(n, sizeof(UndoChunk));
    n = nn;
  }
}

UndoHead* UndoLog::stepBack() {
  // At the start of a chunk the previous record is the last one of the chunk before, which ends at
  // its used.
  if (cur_ == curChunk_->data) {
    if (!curChunk_->prev) raise(kErrUndo);
    curChunk_ = curChunk_->prev;
    cur_ = curChunk_->used;
  }
  // With n = 12 the frame takes 14 bytes: the record starts 13 before the cursor, and the cursor
  // lands on the leading length byte.
  uint8_t n = cur_[-1];
  uint8_t* rec = cur_ - 1 - n;
  cur_ = rec - 1;
  return reinterpret_cast<UndoHead*>(rec);
}

UndoHead* UndoLog::stepForward() {
  uint8_t n = cur_[0];
  uint8_t* rec = cur_ + 1;
  cur_ += n + 2;
  // Moving on to the next chunk at once gives a chunk boundary a single cursor position, which
  // comparisons such as p == cur_ in dropOldest rely on.
  if (cur_ == curChunk_->used && curChunk_ != endChunk_) {
    curChunk_ = curChunk_->next;
    cur_ = curChunk_->data;
  }
  return reinterpret_cast<UndoHead*>(rec);
}

UndoHead* UndoLog::peek(int d) {
  UndoChunk* c = curChunk_;
  uint8_t* p = cur_;
  UndoHead* r = d == 0 ? stepBack() : stepForward();
  curChunk_ = c;
  cur_ = p;
  return r;
}

void UndoLog::discardRedo() {
  UndoChunk* c = curChunk_;
  uint8_t* p = cur_;
  uint8_t saveReplay = replaying;
  replaying = 1;
  while (p != end_) {
    uint8_t n = p[0];
    // Direction 2 is neither undo (0) nor redo (1): it marks a record that is about to be dropped.
    applyRecord(*buf_, reinterpret_cast<UndoHead*>(p + 1), 2);
    p += n + 2;
    if (p == c->used && c != endChunk_) {
      c = c->next;
      p = c->data;
    }
  }
  replaying = saveReplay;
  end_ = cur_;
  endChunk_ = curChunk_;
  curChunk_->used = cur_;
  freeChunksAfter(curChunk_);
}

// size must be at most 255, since each length is one byte. The result is null when the log is not
// active.
UndoHead* UndoLog::append(uint32_t kind, size_t size) {
  if (!active()) return nullptr;
  if (!endChunk_) {
    UndoChunk* c = static_cast<UndoChunk*>(buf_->pool.allocZero(sizeof(UndoChunk)));
    c->used = c->data;
    firstChunk_ = curChunk_ = endChunk_ = c;
    first_ = cur_ = end_ = c->data;
  }
  if (canRedo()) discardRedo();
  if (end_ + size + 2 > endChunk_->data + kChunkData) {
    // Allocated before any link changes, so a throwing pool leaves the chain intact.
    UndoChunk* c = static_cast<UndoChunk*>(buf_->pool.allocZero(sizeof(UndoChunk)));
    c->prev = endChunk_;
    c->used = c->data;
    endChunk_->used = end_;
    endChunk_->next = c;
    endChunk_ = c;
    end_ = c->data;
  }
  end_[0] = static_cast<uint8_t>(size);
  uint8_t* rec = end_ + 1;
  std::memset(rec, 0, size);
  end_[size + 1] = static_cast<uint8_t>(size);
  end_ += size + 2;
  endChunk_->used = end_;
  curChunk_ = endChunk_;
  cur_ = end_;
  UndoHead* h = reinterpret_cast<UndoHead*>(rec);
  h->kind = kind;
  // Only the first record after beginTyping carries UF_Begin; a group without records leaves no
  // trace in the stream.
  if (typingPending) {
    h->flags = UF_Begin;
    typingPending = 0;
    groupOpen = 1;
  }
  h->cls = buf_->state.groupingClass;
  lastRec_ = h;
  ++appended_;
  return h;
}

void UndoLog::beginTyping() {
  if (recording) {
    typingPending = 1;
    groupOpen = 0;
  }
}

void UndoLog::closeGroup() {
  EkBufferState& s = buf_->state;
  if (recording) {
    if (endChunk_ && canUndo() && !canRedo()) {
      UndoChunk* c = curChunk_;
      uint8_t* p = cur_;
      UndoHead* last = stepBack();
      curChunk_ = c;
      cur_ = p;
      last->flags |= UF_End;
    }
    if (!s.inUndoGroup) {
      // At the limit one group goes for each new one, so with a limit of 3 the count stays at 3.
      if (s.undoGroups < s.undoLimit)
        s.undoGroups++;
      else
        dropOldest();
    }
  }
  groupOpen = 0;
  s.groupingOverride = 0;
}

// Drops records up to and including the first with UF_End. It leaves undoGroups alone; the callers
// keep that count.
void UndoLog::dropOldest() {
  if (!firstChunk_ || first_ == end_) return;
  UndoChunk* c = firstChunk_;
  uint8_t* p = first_;
  bool curAtFirst = cur_ == first_;
  bool passedCur = false;
  uint8_t saveReplay = replaying;
  replaying = 1;
  while (p != end_) {
    if (p == cur_) passedCur = true;
    uint8_t n = p[0];
    UndoHead* r = reinterpret_cast<UndoHead*>(p + 1);
    applyRecord(*buf_, r, 2);
    bool endRec = r->flags & UF_End;
    p += n + 2;
    if (p == c->used && c != endChunk_) {
      c = c->next;
      p = c->data;
    }
    if (endRec) break;
  }
  replaying = saveReplay;
  // Free the chunks before the new first one.
  UndoChunk* f = firstChunk_;
  while (f != c) {
    UndoChunk* n = f->next;
    buf_->pool.release(f, sizeof(UndoChunk));
    f = n;
  }
  c->prev = nullptr;
  firstChunk_ = c;
  first_ = p;
  if (curAtFirst || passedCur) {
    // The cursor stood in what was dropped: it moves with the start.
    curChunk_ = c;
    cur_ = p;
  }
}

void UndoLog::rollback(const Mark& m) {
  // The count tells whether anything was appended since the mark. If so, m.chunk must be null,
  // meaning no chunk existed then, or still be in the chain.
  if (appended_ == m.appended) return;
  if (!m.chunk) {
    UndoChunk* c = firstChunk_;
    while (c) {
      UndoChunk* n = c->next;
      buf_->pool.release(c, sizeof(UndoChunk));
      c = n;
    }
    curChunk_ = endChunk_ = firstChunk_ = nullptr;
    cur_ = end_ = first_ = nullptr;
  } else {
    freeChunksAfter(m.chunk);
    curChunk_ = endChunk_ = m.chunk;
    cur_ = end_ = m.pos;
    endChunk_->used = end_;
  }
  typingPending = m.typingPending;
  groupOpen = m.groupOpen;
  lastRec_ = nullptr;
}

void UndoLog::cancel(UndoHead* h) {
  // Only the newest record can be cancelled, and only while the cursor stands right behind it.
  if (!h || h != lastRec_ || cur_ != end_) return;
  uint8_t n = end_[-1];
  end_ -= n + 2;
  endChunk_->used = end_;
  cur_ = end_;
  // The next record must open the group in place of the cancelled one.
  if (h->flags & UF_Begin) {
    typingPending = 1;
    groupOpen = 0;
  }
  lastRec_ = nullptr;
}

void UndoLog::replay(int d, bool byClass) {
  if (!endChunk_) return;
  if ((d == 0 && !canUndo()) || (d == 1 && !canRedo())) return;
  replaying = 1;
  // c is the flag met first when entering a group in this direction, e the one met last: undo
  // enters at UF_End and leaves at UF_Begin.
  uint8_t c = d == 0 ? UF_End : UF_Begin;
  uint8_t e = d == 0 ? UF_Begin : UF_End;
  auto more = [&] { return d == 0 ? canUndo() : canRedo(); };
  auto step = [&] { return d == 0 ? stepBack() : stepForward(); };
  // A replay that changes the text is an edit the IDE has not seen yet.
  EkBufferState& st = buf_->state;
  const uint8_t changedBefore = st.textChanged;
  // Cleared so that Told sees only changes made by this replay; its destructor merges the earlier
  // flag back, on an exception too.
  st.textChanged = 0;
  struct Told {
    EkBufferState& st;
    uint8_t before;
    ~Told() {
      if (st.textChanged) st.stateWord |= EK_STATE_MODIFIED_IDE;
      st.textChanged |= before;
    }
  } told{st, changedBefore};
  try {
    UndoHead* r = step();
    if (r->flags & UF_Marker) {
      // Only markers count here. Undoing End, End, Begin, Begin gives depths 1, 2, 1, 0 and stops
      // after the outer Begin.
      int depth = 0;
      for (;;) {
        if (r->flags & UF_Marker) {
          if (r->flags & c) ++depth;
          if (r->flags & e) --depth;
        }
        applyRecord(*buf_, r, d);
        if (depth <= 0 || !more()) break;
        r = step();
      }
    } else if (byClass) {
      uint8_t cls = r->cls;
      applyRecord(*buf_, r, d);
      while (more()) {
        UndoHead* n = peek(d);
        // cls stays that of the first record. Starting from 2, groups of class 2 and 0 are taken
        // along, while class 3 stops the run, as does class 1 in every case.
        if ((n->flags & c) && (n->cls == 1 || (n->cls != cls && n->cls != 0))) break;
        r = step();
        applyRecord(*buf_, r, d);
      }
    } else {
      for (;;) {
        applyRecord(*buf_, r, d);
        if ((r->flags & e) || !more()) break;
        r = step();
      }
    }
  } catch (...) {
    replaying = 0;
    throw;
  }
  replaying = 0;
}

void UndoLog::setLimit(uint32_t m) {
  EkBufferState& s = buf_->state;
  recording = 1;
  if (m) {
    // From 5 groups to a limit of 3, two are dropped. A limit of 0 clears the log and turns
    // recording off.
    while (s.undoGroups > m) {
      dropOldest();
      s.undoGroups--;
    }
  } else {
    resetUndo(*buf_);
    s.undoGroups = 0;
  }
  s.undoLimit = m;
  if (!m) {
    recording = 0;
    s.undoAvailable = 0;
    s.redoAvailable = 0;
  }
}

}  // namespace ek
