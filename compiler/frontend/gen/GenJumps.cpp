// Jump chains, entry points, dead code and exception-table entries.
#include <algorithm>
#include <vector>

#include "compiler/frontend/gen/Gen.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Code.h"
#include "compiler/util/Bits.h"

namespace compiler {

int32_t Gen::negate(int32_t opcode) {
    // ifnull/ifnonnull are an even/odd pair, unlike the other conditions.
    if (opcode == if_acmp_null || opcode == if_acmp_nonnull) return opcode ^ 1;
    return ((opcode + 1) ^ 1) - 1;
}

Label* Gen::branch(int32_t opcode) {
    if (opcode == dontgoto) return nullptr;
    if (!alive) {
        // Code that never runs may still have assigned variables (an arm a
        // constant condition never takes, the end of a try statement whose
        // finally block completes): that counts where its paths would join,
        // also on the path a condition there takes. A condition there still
        // has both outcomes, so its jump is never left out.
        // Its own locals, unassigned there, go with it too.
        Label* label = nullptr;
        if (!inits->isEmpty() || !uninits->isEmpty() || opcode != goto_)
            label = temp<Label>(Label::deadCode, nullptr, stacksize, copy(uninits), copy(inits));
        if (opcode == goto_) markDead();
        return label;
    }
    Label* label = temp<Label>(code->cp, nullptr, stacksize + stackdiff[opcode], copy(uninits), copy(inits));
    emitJump(label, opcode);
    // A jump just emitted may still be removed by resolve, unless offsets are 32-bit.
    fixedPc = code->fatCode;
    if (discarding > 0) label->pc = -1;
    if (opcode == goto_) markDead();
    return label;
}

void Gen::emitJump(Label* label, int32_t opcode) {
    if (!code->fatCode) {
        emitop2(opcode, 0);
    } else if (opcode == goto_ || opcode == jsr) {
        emitop4(opcode == goto_ ? goto_w : jsr_w, 0);
    } else {
        // The opposite condition skips itself and the goto_w that follows.
        emitop2(negate(opcode), 8);
        emitop4(goto_w, 0);
        label->pc += 3;
    }
}

// A jump back to a loop's start joins nothing where the code stands: in
// code that never runs nothing is emitted, so that start is also "here".
void Gen::resolve(Label* chain, int32_t target) { resolveJumps(chain, target, false); }

void Gen::resolve(Label* chain) { resolveJumps(chain, code->cp, true); }

void Gen::resolveJumps(Label* chain, int32_t target, bool joinHere) {
    if (chain == nullptr) return;
    std::vector<Label*> nodes;
    for (Label* l = chain; l != nullptr; l = l->next) {
        if (l->pc < 0) {
            // A jump of discarded or dead code: its state joins, there is nothing to patch.
            nodes.push_back(l);
            continue;
        }
        Basic::assertTrue(target > l->pc || stacksize == 0, "gen666");
        if (target > code->cp) target = code->cp;
        if (get1(l->pc) == goto_ && l->pc + 3 == target && target == code->cp && !fixedPc) {
            // A goto to the very next instruction is taken back.
            code->cp -= 3;
            target -= 3;
        } else {
            int32_t offset = target - l->pc;
            if (code->fatCode) {
                put4(l->pc + 1, offset);
            } else if (offset < -32768 || offset > 32767) {
                code->fatCode = true;  // the method is generated again with 32-bit offsets
            } else {
                put2(l->pc + 1, offset);
            }
            if (alive) Basic::assertTrue(l->stacksize == stacksize, "gen681");
        }
        fixedPc = true;
        nodes.push_back(l);
    }
    if (!joinHere || code->cp != target) return;
    // Joins, from the last node back to the first.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        Label* l = *it;
        if (l->pc == Label::deadCode) {
            // Leaves the code as reached or unreached as it is. The locals
            // of code that never runs are no concern of reached code.
            inits->orSet(l->inits);
            if (!alive) uninits->orSet(l->uninits);
            continue;
        }
        if (!alive) emptySet(uninits);
        alive = true;
        stacksize = l->stacksize;
        if (stacksize > code->max_stack) code->max_stack = stacksize;
        if (debugInfo()) markUninit(l->uninits, uninits);
        uninits->orSet(l->uninits);
        inits->orSet(l->inits);
    }
}

Label* Gen::mergeLabels(Label* a, Label* b) {
    if (b == nullptr) return a;
    if (a == nullptr) return b;
    Basic::assertTrue(a->stacksize == b->stacksize || a->pc == Label::deadCode || b->pc == Label::deadCode, "gen710");
    Label* head = nullptr;
    Label* last = nullptr;
    for (Label* l = b; l != nullptr; l = l->next) {
        Label* link = temp<Label>(l->pc, nullptr, l->stacksize, l->uninits, l->inits);
        if (last == nullptr) head = link;
        else last->next = link;
        last = link;
    }
    last->next = a;
    return head;
}

void Gen::entryPoint(int32_t depth) {
    Basic::assertTrue(!alive || stacksize == depth, "gen309");
    stacksize = depth;
    alive = true;
    if (stacksize > code->max_stack) code->max_stack = stacksize;
}

void Gen::entryPoint(int32_t depth, const Bits* u, const Bits* i) {
    bool wasAlive = alive;
    entryPoint(depth);
    if (debugInfo()) {
        // Code that never ran holds no values of its own.
        Bits none;
        const Bits* before = wasAlive ? uninits : &none;
        markUninit(u, before);
        markInit(before, u);
    }
    uninits = copy(u);
    inits = copy(i);
}

void Gen::markDead() {
    alive = false;
    if (debugInfo()) {
        Bits none;
        markInit(uninits, &none);
    }
    emptySet(uninits);
    emptySet(inits);
}

void Gen::registerCatch(int32_t startPc, int32_t endPc, int32_t handlerPc, int32_t catchType) {
    if (startPc != endPc) code->addCatch(startPc, endPc, handlerPc, catchType);
}

}  // namespace compiler
