// Position list and line watches of a line store.
#include "Buffer.h"

namespace ek {

void PositionList::init() {
  std::memset(&first_, 0, sizeof first_);
  first_.count = 6;
  for (uint32_t i = 0; i < 6; ++i) first_.e[i].id = i;
  last_ = &first_;
  lookup_ = &first_;
  nextId_ = 6;
  watches_ = nullptr;
}

void PositionList::freeAll(Pool& pool) {
  PosChunk* c = first_.next;
  while (c) {
    PosChunk* n = c->next;
    pool.release(c, sizeof(PosChunk));
    c = n;
  }
  Watch* w = watches_;
  while (w) {
    Watch* n = w->next;
    pool.release(w, sizeof(Watch));
    w = n;
  }
  init();
}

// Drops the positions but keeps the watches, which are unhooked so that freeAll does not release
// them.
void PositionList::reset(Pool& pool) {
  Watch* w = watches_;
  watches_ = nullptr;
  freeAll(pool);
  watches_ = w;
}

uint32_t PositionList::add(Pool& pool, EkPos p) {
  if (last_->count >= 64) {
    PosChunk* c = static_cast<PosChunk*>(pool.allocZero(sizeof(PosChunk)));
    last_->next = c;
    last_ = c;
  }
  last_->e[last_->count].pos = p;
  last_->e[last_->count].id = nextId_;
  last_->count++;
  return nextId_++;
}

PosEntry* PositionList::find(uint32_t id) {
  if (id < 6) return &first_.e[id];
  if (id >= nextId_) return nullptr;
  PosChunk* c = lookup_;
  // The last chunk found is the starting point unless the id lies before it, as the chain leads
  // only forward.
  if (!c || c->count == 0 || id < c->e[0].id) c = &first_;
  for (; c; c = c->next) {
    // With ascending ids, the first chunk whose last id reaches the one sought is the only one
    // that can hold it.
    if (c->count && c->e[c->count - 1].id >= id) {
      lookup_ = c;
      for (int i = 0; i < c->count; ++i)
        if (c->e[i].id == id) return &c->e[i];
      return nullptr;
    }
  }
  return nullptr;
}

EkPos PositionList::get(uint32_t id) {
  PosEntry* e = find(id);
  return e ? e->pos : EkPos{0, 0};
}

void PositionList::set(uint32_t id, EkPos p) {
  if (PosEntry* e = find(id)) e->pos = p;
}

void PositionList::remove(Pool& pool, uint32_t id) {
  if (id < 6) {
    first_.e[id].pos = EkPos{0, 0};
    return;
  }
  PosEntry* e = find(id);
  if (!e) return;
  PosChunk* prev = nullptr;
  PosChunk* c = &first_;
  while (c && !(e >= c->e && e < c->e + 64)) {
    prev = c;
    c = c->next;
  }
  if (!c) return;
  int i = static_cast<int>(e - c->e);
  // A chunk losing its last entry is released, except the first, which is not pool memory; last_
  // and lookup_ must not keep pointing to it.
  if (c != &first_ && c->count < 2) {
    prev->next = c->next;
    if (last_ == c) last_ = prev;
    if (lookup_ == c) lookup_ = prev;
    pool.release(c, sizeof(PosChunk));
  } else {
    std::memmove(&c->e[i], &c->e[i + 1], sizeof(PosEntry) * static_cast<size_t>(c->count - i - 1));
    c->count--;
  }
  // Only the newest id is given out again, so the ascending order holds.
  if (id == nextId_ - 1) --nextId_;
}

namespace {

// Applies one adjustment to a position; `watch` selects the watch rule for
// ranges deleted across lines.
void adjustOne(const Adjust& a, EkPos& p, bool watch) {
  if (p.line == 0) return;
  switch (a.kind) {
    case Adjust::Shift:
      if (p.line == a.a.line && p.column >= a.a.column) p.column = static_cast<uint16_t>(p.column + a.dShift);
      break;
    case Adjust::Split:
      if (before(p, a.a)) break;
      if (p.line == a.a.line) p.column = static_cast<uint16_t>(p.column - a.a.column);
      p.line += 1;
      break;
    case Adjust::Join:
      // The column is changed while p.line still tells which line the position was on.
      if (p.line == a.a.line + 1) p.column = static_cast<uint16_t>(p.column + a.kLen);
      if (p.line > a.a.line) p.line -= 1;
      break;
    case Adjust::Delete:
      if (before(p, a.a)) break;
      if (before(p, a.b)) {
        if (watch && a.a.line < a.b.line)
          p.line = 0;
        else
          p = a.a;
      } else if (p.line == a.b.line) {
        p.column = static_cast<uint16_t>(p.column + a.a.column - a.b.column);
        p.line = a.a.line;
      } else {
        p.line -= a.b.line - a.a.line;
      }
      break;
    case Adjust::Insert:
      if (before(p, a.a)) break;
      if (p.line == a.a.line) p.column = static_cast<uint16_t>(p.column + a.e.column - a.b.column);
      p.line += a.e.line - a.b.line;
      break;
  }
}

}  // namespace

void PositionList::apply(const Adjust& adj) {
  for (PosChunk* c = &first_; c; c = c->next)
    for (int i = 0; i < c->count; ++i) adjustOne(adj, c->e[i].pos, false);
  for (Watch* w = watches_; w; w = w->next) {
    uint8_t* arr = static_cast<uint8_t*>(w->array);
    uint16_t n;
    // The array starts with a 16-bit count, followed by elements of elemSize bytes that begin with
    // a position. Copying avoids misaligned access.
    std::memcpy(&n, arr, 2);
    bool changed = false;
    for (uint16_t i = 0; i < n; ++i) {
      uint8_t* el = arr + 2 + static_cast<size_t>(i) * static_cast<size_t>(w->elemSize);
      EkPos p;
      std::memcpy(&p, el, sizeof p);
      EkPos old = p;
      if (p.line == 0) continue;
      // Without opt1 columns are stored one higher than used here, and with opt2 lines one lower;
      // both are converted back after the adjustment.
      if (!w->opt1) p.column = static_cast<uint16_t>(p.column - 1);
      if (w->opt2) p.line += 1;
      adjustOne(adj, p, true);
      if (!w->opt1) p.column = static_cast<uint16_t>(p.column + 1);
      if (w->opt2 && p.line != 0) p.line -= 1;
      if (p.line == 0) p.line = static_cast<int32_t>(w->deletedValue);
      if (p.line != old.line || p.column != old.column) {
        changed = true;
        std::memcpy(el, &p, sizeof p);
      }
    }
    // Called once per array, after all its elements are updated. The loop still reads w->next
    // afterwards, so the callback must not remove this watch.
    if (changed && w->callback) w->callback(w->array, w->context);
  }
}

void PositionList::addWatch(Pool& pool, const Watch& w) {
  Watch* n = static_cast<Watch*>(pool.alloc(sizeof(Watch)));
  *n = w;
  n->next = watches_;
  watches_ = n;
}

// Removes the most recently added watch on the array; an unknown array is ignored.
void PositionList::removeWatch(Pool& pool, void* array) {
  Watch** pp = &watches_;
  while (*pp) {
    if ((*pp)->array == array) {
      Watch* w = *pp;
      *pp = w->next;
      pool.release(w, sizeof(Watch));
      return;
    }
    pp = &(*pp)->next;
  }
}

}  // namespace ek
