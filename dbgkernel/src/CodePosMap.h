// The code-position map of a process: turns the kernel's pair (evaluator,
// link-unit key) into the link-unit ids the IDE sees (top bit set, from
// 0x80000001), and back.
#pragma once

#include <cstdint>

#include "DbkClntOps.h"
#include "VecBase.h"

namespace dbk {

class IEvaluator;

inline constexpr uint32_t kLinkUnitIdBit = 0x80000000u;

class CodePosMap {
public:
    CodePosMap();
    // The id of the pair; made when absent and create is set, else 0x80000000.
    uint32_t idFor(IEvaluator* eval, uint32_t key, bool create);
    // The pair of an id; false when the id is unknown.
    bool lookup(uint32_t id, IEvaluator** eval, uint32_t* key);
    // The position's link-unit key becomes its link-unit id.
    void exportCodePos(IEvaluator* eval, CodePos* pos);
    // The position's link-unit id becomes its key; answers the evaluator,
    // null (position unchanged) when the id is unknown.
    IEvaluator* importCodePos(CodePos* pos);

private:
    struct Elem : VecElem {
        Elem(uint32_t id, uint32_t key, IEvaluator* eval) : id(id), luKey(key), eval(eval) {}
        uint32_t key(uint32_t) const override { return id; }
        uint32_t id;
        uint32_t luKey;
        IEvaluator* eval;
    };
    uint32_t counter_ = 0;
    IndexedVecOf<VecElem*> elems_;
};

}  // namespace dbk
