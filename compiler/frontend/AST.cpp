#include "compiler/frontend/AST.h"

#include <memory>

#include "compiler/frontend/gen/Item.h"

#include "compiler/symtab/Name.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Predef.h"
#include "compiler/frontend/Pretty.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

// Under the address sanitizer the unused rest of a list slab is poisoned, so
// that reading past a list's end is reported.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TW_LIST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TW_LIST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TW_LIST_POISON(p, n) ((void)(p), (void)(n))
#define TW_LIST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace compiler {

Typ* (*AST::errorType)() = nullptr;

AST* AST::error() {
    // Not zone-owned: it outlives every compile. Its `typ` is set anew by each `attr`.
    static AST tree(0, ASTTags::ERROR);
    return &tree;
}

QuietIfFaulty::QuietIfFaulty(const AST* tree) : saved_(Report::silent) {
    if (tree != nullptr && tree->syntaxError) Report::silent = true;
}

QuietIfFaulty::~QuietIfFaulty() { Report::silent = saved_; }

Unsilenced::Unsilenced() : saved_(Report::silent) { Report::silent = false; }

Unsilenced::~Unsilenced() { Report::silent = saved_; }

void AST::enter(Env*) {}
void AST::enterFields(Env*) {}

Typ* AST::attr(Env*, int32_t, Typ*) {
    // The parser leaves error trees where a construct failed; they take the
    // error type so that attribution goes on without follow-up messages.
    if (tag == ASTTags::ERROR) {
        typ = errorType ? errorType() : Predef::errTyp;
        return typ;
    }
    throw CompilerError("attr");
}

bool AST::nonEmpty() { return true; }
int AST::alive() { return ALIVE; }
Item* AST::gen() { throw CompilerError("gen"); }
// gen() followed by the item's load or drop with `typ`; the generator supplies
// the item operations. Until it does, reaching these is an internal error
// rather than silently generating nothing.
void AST::genLoad() { gen()->load(typ); }
void AST::genDrop() { gen()->drop(typ); }

void AST::print() { print(SyntaxConstants::noPrec); }
void AST::print(int32_t) { Pretty::print("an AST"); }
Name* AST::fullName() { return nullptr; }

void AST::printSeq(const ASTArray& trees) {
    for (size_t i = 0; i < trees.size(); i++) {
        if (i > 0) Pretty::print(", ");
        if (trees[i]) trees[i]->print();
    }
}

void AST::printStats(const ASTArray& trees) {
    for (AST* t : trees) {
        Pretty::align();
        if (t) t->print();
        Pretty::print(";\n");
    }
}

IdRef::IdRef(int32_t pos, int32_t tag, Name* name) : AST(pos, tag), name(name) {
    if (name == Basic::errorS()) this->tag = ASTTags::ERROR;
}

// ---- list storage ----

namespace {
class ZoneWatch : public Object {
public:
    ZoneWatch(Zone* zone, void (*forget)(Zone*)) : zone_(zone), forget_(forget) {}
    ~ZoneWatch() override { forget_(zone_); }
    ZoneWatch(const ZoneWatch&) = delete;
    ZoneWatch& operator=(const ZoneWatch&) = delete;

private:
    Zone* zone_;
    void (*forget_)(Zone*);
};
}  // namespace

void watchZone(Zone& zone, void (*forget)(Zone*)) { zone.create<ZoneWatch>(&zone, forget); }

namespace {
// Lists are placed in slabs of the largest size a zone places in its blocks;
// a slab is a plain record, so it takes no zone entry.
struct ListSlab {
    static constexpr size_t kItems = 4096 / sizeof(void*);
    void* items[kItems];
};

// A list too long to share a slab, allocated alone and freed with its zone.
class LongList : public Object {
public:
    explicit LongList(size_t n) : items(new void*[n]) {}
    std::unique_ptr<void*[]> items;
};

// The slab being filled, and the zone it lies in.
struct ListArena {
    void** free = nullptr;
    void** end = nullptr;
    Zone* zone = nullptr;
} arena;
}  // namespace

void** listStore(size_t count) {
    Zone& zone = Zone::current();
    if (arena.zone != &zone) {
        arena = ListArena{nullptr, nullptr, &zone};
        watchZone(zone, [](Zone* z) {
            if (arena.zone == z) arena = ListArena{};
        });
    }
    if (count > ListSlab::kItems / 4) return make<LongList>(count)->items.get();
    if (static_cast<size_t>(arena.end - arena.free) < count) {
        ListSlab* slab = make<ListSlab>();
        arena.free = slab->items;
        arena.end = slab->items + ListSlab::kItems;
        TW_LIST_POISON(arena.free, sizeof(slab->items));
    }
    void** place = arena.free;
    arena.free += count;
    TW_LIST_UNPOISON(place, count * sizeof(void*));
    return place;
}

// ---- ASTS ----

namespace {
ASTS* freelist = nullptr;
Zone* freelistZone = nullptr;
}  // namespace

ASTS::ASTS() : elems(MIN_LENGTH, nullptr) {}
ASTS::ASTS(AST* a) : elems{a}, length(1) {}
ASTS::ASTS(AST* a, AST* b) : elems{a, b}, length(2) {}
ASTS::ASTS(AST* a, AST* b, AST* c) : elems{a, b, c}, length(3) {}
ASTS::ASTS(const ASTArray& array) : elems(array.begin(), array.end()) {
    length = static_cast<int32_t>(elems.size());
    if (elems.empty()) elems.assign(1, nullptr);
}

ASTS* ASTS::make() {
    if (freelist && freelistZone == &Zone::current()) {
        ASTS* l = freelist;
        freelist = l->next;
        l->next = nullptr;
        l->length = 0;
        return l;
    }
    return compiler::make<ASTS>();
}

void ASTS::append(AST* tree) {
    if (length == capacity()) elems.resize(elems.empty() ? 1 : elems.size() * 2, nullptr);
    elems[length++] = tree;
}

void ASTS::append(const ASTS* list) {
    if (!list) return;
    for (int32_t i = 0; i < list->length; i++) append(list->elems[i]);
}

void ASTS::copyTo(ASTArray& out) {
    out.assign(elems.begin(), elems.begin() + length);
    recycle();
}

void ASTS::recycle() {
    // A list that grew gives its room back: long member lists and blocks
    // would otherwise keep it to the end of the compile.
    if (capacity() > MIN_LENGTH) {
        elems.assign(MIN_LENGTH, nullptr);
        elems.shrink_to_fit();
    }
    if (capacity() == MIN_LENGTH) {
        Zone* z = &Zone::current();
        if (freelistZone != z) {
            freelist = nullptr;
            freelistZone = z;
            watchZone(*z, [](Zone* zone) {
                if (freelistZone == zone) ASTS::clearFreeList();
            });
        }
        next = freelist;
        freelist = this;
    }
}

ASTArray ASTS::shrink() {
    ASTArray out;
    copyTo(out);
    return out;
}

void ASTS::clearFreeList() {
    freelist = nullptr;
    freelistZone = nullptr;
}

ASTS* ASTS::freeList() { return freelist; }

ASTArray shrinkList(ASTS* list) { return list ? list->shrink() : ASTArray(); }

}  // namespace compiler
