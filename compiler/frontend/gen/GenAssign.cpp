// Definite assignment by local address, and the code ranges in which each
// local holds a value (the local-variable table, with debugInfo on).
#include <algorithm>

#include "compiler/frontend/gen/Gen.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/Obj.h"
#include "compiler/util/Bits.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

// startPcs[adr] of a variable whose block has ended: its address stays
// taken and may still be in the sets, but it holds no value for the
// debugger anywhere after its scope.
constexpr int32_t kScopeEnded = -2;

// Grows the three per-address tables together until `adr` fits.
void fit(int32_t adr) {
    size_t n = Gen::locals.empty() ? 64 : Gen::locals.size();
    while (static_cast<size_t>(adr) >= n) n *= 2;
    if (n != Gen::locals.size()) {
        Gen::locals.resize(n, nullptr);
        Gen::startPcs.resize(n, -1);
        Gen::endPcs.resize(n, -1);
    }
}

}  // namespace

VarObj* Gen::localAt(int32_t adr) {
    if (adr < 0 || static_cast<size_t>(adr) >= locals.size()) return nullptr;
    return locals[adr];
}

void Gen::recordVar(VarObj* v) {
    fit(v->adr);
    locals[v->adr] = v;
    startPcs[v->adr] = -1;
    endPcs[v->adr] = -1;
}

void Gen::enterLocal(VarObj* v) {
    if (v->adr < 0) return;
    recordVar(v);
}

void Gen::enterFinal(VarObj* v) {
    v->adr = code->nextadr++;
    recordVar(v);
}

namespace {
// Takes a variable out of a set. A set's words beyond its last are empty,
// so one that does not reach the variable is left as short as it is: the
// sets copied at every jump stay as long as the variables they hold, not as
// the method's count of variables.
void drop(Bits* b, int32_t adr) {
    if (b->member(adr)) b->excl(adr);
}
}  // namespace

// Unreached code starts with every variable both assigned and unassigned;
// what it assigns still counts as possibly assigned where its paths join
// reached ones, so a final assigned there is not assigned again later. A
// local declared there is unassigned until assigned, as anywhere.
void Gen::letInit(int32_t adr) {
    inits->incl(adr);
    if (assignedIn != nullptr) assignedIn->incl(adr);
    drop(uninits, adr);
    if (!alive) return;
    if (debugInfo()) markInit(adr);
}

void Gen::letConstantInit(int32_t adr) {
    inits->incl(adr);
    if (assignedIn != nullptr) assignedIn->incl(adr);
    drop(uninits, adr);
}

void Gen::letUninit(int32_t adr) {
    drop(inits, adr);
    uninits->incl(adr);
    if (!alive) return;
    if (debugInfo()) markUninit(adr);
}

void Gen::checkInit(int32_t pos, int32_t adr) {
    if (!uninits->member(adr)) return;
    Report::error(pos, CompilerErrors::notInitialized, MessageArg(localAt(adr)));
    // Reported once per path: from here on it counts as assigned.
    drop(uninits, adr);
    if (alive && debugInfo()) markInit(adr);
}

void Gen::checkUninit(int32_t pos, int32_t adr) {
    if (adr < 0) return;
    // A parameter or a variable declared with its value holds one even in
    // unreached code, where the sets start empty.
    VarObj* v = localAt(adr);
    bool holdsValue = v != nullptr && (v->modifiers & (PARAM | INITIALISED)) != 0;
    if (inits->member(adr) || (!alive && holdsValue)) {
        Report::error(pos, CompilerErrors::possiblyInitialized, MessageArg(v));
        drop(inits, adr);
    } else if (loop != nullptr && adr < loop->limit && loop->repeats(alive, unreachedDepth)) {
        // Code that never runs starts with every variable unassigned, so only
        // a loop begun within it can find a final assigned on an earlier round.
        loop->pending.emplace_back(pos, adr);
    }
}

Bits* Gen::uninitSet() { return copy(uninits); }

Bits* Gen::initSet() { return copy(inits); }

void Gen::andUninits(const Bits* b) {
    Bits* old = copy(uninits);
    // Intersection; words beyond b's are empty in b.
    for (size_t w = 0; w < uninits->bits.size(); w++) {
        int32_t other = w < b->bits.size() ? b->bits[w] : 0;
        uninits->bits[w] &= other;
    }
    if (alive && debugInfo()) markInit(old, uninits);
}

Gen::Unreached Gen::beginUnreached() {
    Unreached u{alive, stacksize, copy(uninits), copy(inits)};
    unreachedDepth++;
    // No path enters it, also within code that never runs: it starts with
    // every variable both assigned and unassigned, not with what came before.
    if (alive) markDead();
    else {
        emptySet(uninits);
        emptySet(inits);
    }
    return u;
}

Bits* Gen::endUnreached(const Unreached& u, bool joinHere) {
    Bits* assigned = copy(inits);
    unreachedDepth--;
    if (!u.wasAlive) {
        // Within code that never runs, what such a part assigns leaves its
        // locals as unassigned as they were before it, and joins what was
        // assigned before it where the code stands.
        if (!joinHere) emptySet(inits);
        inits->orSet(u.inits);
        uninits->orSet(u.uninits);
        return assigned;
    }
    entryPoint(u.depth, u.uninits, u.inits);
    if (joinHere) inits->orSet(assigned);
    return assigned;
}

Gen::Discarded Gen::beginDiscarded(int32_t depth) {
    Discarded d{beginUnreached(), nullptr};
    if (discarding++ == 0) {
        // The scratch buffer goes on from the method's addresses and frame.
        d.kept = code;
        code = temp<Code>(d.kept->owner, d.kept->isStatic, d.kept->fatCode);
        code->max_fields = d.kept->max_fields;
        code->nextadr = d.kept->nextadr;
        code->nextreg = d.kept->nextreg;
        code->adrmap = d.kept->adrmap;
        code->max_locals = d.kept->max_locals;
        code->max_stack = d.kept->max_stack;
    }
    // Entered with the state before it, as reached code (no local ranges:
    // debugging information is off while discarding).
    if (d.unreached.wasAlive) entryPoint(depth, d.unreached.uninits, d.unreached.inits);
    else {
        uninits = copy(d.unreached.uninits);
        inits = copy(d.unreached.inits);
    }
    return d;
}

Bits* Gen::endDiscarded(const Discarded& d) {
    Bits* assigned = copy(inits);
    // Left as unreached code is, so the method's local ranges go on as
    // they would after it.
    if (alive) markDead();
    if (--discarding == 0) {
        // Addresses handed out stay taken: the sets may still name them.
        d.kept->nextadr = code->nextadr;
        d.kept->adrmap = code->adrmap;
        code = d.kept;
        // What the dropped code emitted is no place for a jump to be taken back.
        fixedPc = true;
    }
    endUnreached(d.unreached);
    inits->orSet(assigned);
    return assigned;
}

Bits* Gen::beginCollect() {
    Bits* outer = assignedIn;
    assignedIn = temp<Bits>();
    return outer;
}

Bits* Gen::endCollect(Bits* outer) {
    Bits* collected = assignedIn;
    assignedIn = outer;
    if (outer != nullptr) outer->orSet(collected);
    return collected;
}

Gen::LoopFrame* Gen::enterLoop() {
    auto* f = temp<LoopFrame>(nextLocal(), copy(inits), temp<Bits>(), loop, !alive, unreachedDepth);
    loop = f;
    return f;
}

void Gen::loopBack(LoopFrame* f) { f->back->orSet(inits); }

void Gen::loopBack(LoopFrame* f, const Label* chain) {
    for (const Label* l = chain; l != nullptr; l = l->next) f->back->orSet(l->inits);
}

void Gen::exitLoop(LoopFrame* f) {
    loop = f->outer;
    int32_t last = -1;
    for (auto [pos, adr] : f->pending) {
        if (f->back->member(adr) && !f->entry->member(adr)) {
            if (pos != last) Report::error(pos, CompilerErrors::possiblyInitialized, MessageArg(localAt(adr)));
            last = pos;
        } else if (loop != nullptr && adr < loop->limit &&
                   (!f->neverRuns || (loop->neverRuns && loop->unreachedDepth == f->unreachedDepth))) {
            loop->pending.emplace_back(pos, adr);
        }
    }
    if (!alive) return;
    for (int32_t adr = 0; adr < f->limit; adr++)
        if (f->back->member(adr)) inits->incl(adr);
}

bool Gen::rangeable(int32_t adr) {
    VarObj* v = localAt(adr);
    if (v == nullptr) return false;
    // Fields (blank finals tracked in a constructor) have no range.
    return v->owner == nullptr || v->owner->kind != TYP;
}

void Gen::writeRange(int32_t adr, int32_t start, int32_t end) {
    // A range whose start is not before its end (its code was taken back)
    // is no valid table entry.
    if (start < end) code->addLocalVarRange(locals[adr], start, end);
}

void Gen::markInit(int32_t adr) {
    if (!rangeable(adr) || startPcs[adr] == kScopeEnded) return;
    if (startPcs[adr] < 0) {
        startPcs[adr] = curPc();
        endPcs[adr] = -1;
    } else if (endPcs[adr] >= 0) {
        int32_t pc = curPc();
        if (endPcs[adr] < pc) {
            writeRange(adr, startPcs[adr], endPcs[adr]);
            startPcs[adr] = pc;
        } else {
            startPcs[adr] = std::min(startPcs[adr], pc);
        }
        endPcs[adr] = -1;
    }
}

void Gen::markUninit(int32_t adr) {
    if (!rangeable(adr) || startPcs[adr] < 0) return;
    int32_t pc = curPc();
    if (startPcs[adr] >= pc) {
        // Nothing was executed with the value: no range.
        startPcs[adr] = -1;
        endPcs[adr] = -1;
    } else {
        endPcs[adr] = pc;
    }
}

namespace {

// Calls f(a) for every address a in b1 and not in b2, in increasing order.
template <class F>
void eachDiff(const Bits* b1, const Bits* b2, size_t limit, F f) {
    for (size_t w = 0; w < b1->bits.size(); w++) {
        uint32_t other = w < b2->bits.size() ? static_cast<uint32_t>(b2->bits[w]) : 0u;
        uint32_t diff = static_cast<uint32_t>(b1->bits[w]) & ~other;
        for (int32_t bit = 0; diff != 0; bit++, diff >>= 1) {
            if ((diff & 0xFF) == 0) {
                diff >>= 7;
                bit += 7;
                continue;
            }
            if ((diff & 1u) != 0) {
                size_t adr = w * 32 + static_cast<size_t>(bit);
                if (adr >= limit) return;
                f(static_cast<int32_t>(adr));
            }
        }
    }
}

}  // namespace

void Gen::markInit(const Bits* b1, const Bits* b2) {
    eachDiff(b1, b2, locals.size(), [](int32_t a) { markInit(a); });
}

void Gen::markUninit(const Bits* b1, const Bits* b2) {
    eachDiff(b1, b2, locals.size(), [](int32_t a) { markUninit(a); });
}

void Gen::endScope(int32_t adr) {
    if (!rangeable(adr)) return;
    if (startPcs[adr] >= 0) {
        if (endPcs[adr] < 0) endPcs[adr] = curPc();
        writeRange(adr, startPcs[adr], endPcs[adr]);
    }
    startPcs[adr] = kScopeEnded;
    endPcs[adr] = -1;
}

}  // namespace compiler
