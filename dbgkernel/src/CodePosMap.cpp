/*
 * Gives each distinct pair of evaluator and key one number, found by a linear scan over the pairs;
 * a keyed find on the number leads back to the pair. Export looks up without creating, so idFor
 * must have been called with create before a pair's positions can make the round trip.
 */
#include "CodePosMap.h"

#include "DbkTrace.h"

namespace dbk {

CodePosMap::CodePosMap() : elems_(10, vecElemPtrKey, true, vecElemPtrDelete) {}

uint32_t CodePosMap::idFor(IEvaluator* eval, uint32_t key, bool create) {
    VecBase::Iter it(elems_);
    while (void* p = it.next()) {
        auto* e = static_cast<Elem*>(*static_cast<VecElem**>(p));
        if (e->eval == eval && e->luKey == key) return e->id;
    }
    if (!create) return kLinkUnitIdBit;
    // Raising the counter first makes the first id 0x80000001, so the bare bit 0x80000000 is left
    // as the answer for an unknown pair.
    const uint32_t id = ++counter_ | kLinkUnitIdBit;
    VecElem* e = new Elem(id, key, eval);
    elems_.add(e);
    return id;
}

bool CodePosMap::lookup(uint32_t id, IEvaluator** eval, uint32_t* key) {
    VecElem** p = elems_.find(id);
    if (!p) return false;
    auto* e = static_cast<Elem*>(*p);
    *eval = e->eval;
    *key = e->luKey;
    return true;
}

void CodePosMap::exportCodePos(IEvaluator* eval, CodePos* pos) { pos->s = idFor(eval, pos->s, false); }

IEvaluator* CodePosMap::importCodePos(CodePos* pos) {
    DBK_LOG("IProc::CodePosMap::importCodePos(f:%u, l:%u, s:%u)", pos->f, pos->l, pos->s);
    IEvaluator* eval = nullptr;
    uint32_t key = 0;
    if (!lookup(pos->s, &eval, &key)) {
        DBK_ASSERT_TEXT("bogus CodePos passed to CodePosMap::importCodePos");
        return nullptr;
    }
    pos->s = key;
    return eval;
}

}  // namespace dbk
