// Local-variable ranges of methods with finally subroutines. The JVM's own
// analysis of such code joins, at the entry of a subroutine, the registers of
// every jsr that calls it (the catch-all handler's among them) and takes the
// state at its ret for every place it returns to. A reference local that is
// stored in only some of those states holds no known reference there, and a
// debugger reading it from the local-variable table would be refused; its
// range is cut around such code. A register that the code itself loads in
// such a state is split apart by the JVM and stays readable: it keeps its
// ranges.
#include <cstdint>
#include <vector>

#include "compiler/frontend/gen/ByteCodeTags.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

namespace {

using B = ByteCodeTags;

// What a register holds: nothing known, a reference, a return address or a
// value of another kind.
enum Held : uint8_t { NONE = 0, REF = 1, RETADDR = 2, VALUE = 3 };

struct Decoded {
    int32_t op = 0;
    int32_t len = 1;
    int32_t reg = -1;  // the register a load or store names
};

int32_t u1(const Code* c, int32_t pc) { return c->code[pc] & 0xFF; }
int32_t u2(const Code* c, int32_t pc) { return (u1(c, pc) << 8) | u1(c, pc + 1); }
int32_t s2(const Code* c, int32_t pc) { return static_cast<int16_t>(u2(c, pc)); }
int32_t s4(const Code* c, int32_t pc) {
    return static_cast<int32_t>((static_cast<uint32_t>(u2(c, pc)) << 16) | static_cast<uint32_t>(u2(c, pc + 2)));
}

// Decodes the instruction at pc; false when it runs past the code.
bool decode(const Code* c, int32_t pc, Decoded& d) {
    int32_t op = u1(c, pc);
    d = Decoded{op, 1, -1};
    if (op == B::wide) {
        if (pc + 3 >= c->cp) return false;
        d.op = u1(c, pc + 1);
        d.reg = u2(c, pc + 2);
        d.len = d.op == B::iinc ? 6 : 4;
        return pc + d.len <= c->cp;
    }
    if ((op >= B::iload && op <= B::aload) || (op >= B::istore && op <= B::astore) || op == B::ret) {
        d.len = 2;
        if (pc + 1 < c->cp) d.reg = u1(c, pc + 1);
    } else if (op >= B::iload + 5 && op <= B::iload + 24) {  // iload_0 .. aload_3
        d.reg = (op - (B::iload + 5)) % 4;
    } else if (op >= B::istore + 5 && op <= B::istore + 24) {  // istore_0 .. astore_3
        d.reg = (op - (B::istore + 5)) % 4;
    } else if (op == B::bipush || op == B::ldc1 || op == B::newarray) {
        d.len = 2;
    } else if (op == B::iinc) {
        d.len = 3;
        if (pc + 1 < c->cp) d.reg = u1(c, pc + 1);
    } else if (op == B::sipush || op == B::ldc2 || op == B::ldc2w || (op >= B::ifeq && op <= B::jsr) ||
               (op >= B::getstatic && op <= B::invokestatic) || op == B::new_ || op == B::anewarray ||
               op == B::checkcast || op == B::instanceof || op == B::if_acmp_null || op == B::if_acmp_nonnull) {
        d.len = 3;
    } else if (op == B::multianewarray) {
        d.len = 4;
    } else if (op == B::invokeinterface || op == B::goto_w || op == B::jsr_w) {
        d.len = 5;
    } else if (op == B::tableswitch || op == B::lookupswitch) {
        int32_t at = (pc + 4) & ~3;
        if (at + 12 > c->cp) return false;
        if (op == B::tableswitch) {
            int64_t n = static_cast<int64_t>(s4(c, at + 8)) - s4(c, at + 4) + 1;
            if (n < 0 || at + 12 + n * 4 > c->cp) return false;
            d.len = at + 12 + static_cast<int32_t>(n) * 4 - pc;
        } else {
            int64_t n = s4(c, at + 4);
            if (n < 0 || at + 8 + n * 8 > c->cp) return false;
            d.len = at + 8 + static_cast<int32_t>(n) * 8 - pc;
        }
    }
    return pc + d.len <= c->cp;
}

bool isStore(int32_t op) { return (op >= B::istore && op <= B::astore) || (op >= B::istore + 5 && op <= B::istore + 24); }
bool isLoad(int32_t op) { return (op >= B::iload && op <= B::aload) || (op >= B::iload + 5 && op <= B::iload + 24); }

// The kind of a store or load: 0 int, 1 long, 2 float, 3 double, 4 reference.
int32_t kindOf(int32_t op) {
    if (op >= B::istore && op <= B::astore) return op - B::istore;
    if (op >= B::istore + 5 && op <= B::istore + 24) return (op - (B::istore + 5)) / 4;
    if (op >= B::iload && op <= B::aload) return op - B::iload;
    return (op - (B::iload + 5)) / 4;
}

Held heldBy(const Typ* t) {
    return t != nullptr && (t->tag == SymTags::CLASS || t->tag == SymTags::ARRAY) ? REF : VALUE;
}

}  // namespace

void Gen::trimRangesAtSubroutines(Code* c) {
    if (c == nullptr || c->nvars == 0 || c->cp == 0) return;
    const int32_t n = c->cp;
    const int32_t regs = c->max_locals;
    // Instruction starts; nothing is changed in code that cannot be decoded
    // or that calls no subroutine.
    std::vector<Decoded> at(n);
    std::vector<char> starts(n, 0);
    bool calls = false;
    for (int32_t pc = 0; pc < n;) {
        if (!decode(c, pc, at[pc])) return;
        starts[pc] = 1;
        calls = calls || at[pc].op == B::jsr || at[pc].op == B::jsr_w;
        pc += at[pc].len;
    }
    // A method too large for the states of all its registers at every
    // instruction, or for its handlers at each, keeps its ranges as they are.
    const int64_t limit = int64_t{1} << 24;
    if (!calls || regs <= 0 || static_cast<int64_t>(n) * regs > limit || static_cast<int64_t>(n) * c->ncatches > limit)
        return;
    auto target = [&](int32_t pc) {
        const Decoded& d = at[pc];
        return pc + (d.op == B::goto_w || d.op == B::jsr_w ? s4(c, pc + 1) : s2(c, pc + 1));
    };
    auto valid = [&](int32_t pc) { return pc >= 0 && pc < n && starts[pc]; };

    // Subroutine entries (the jsr targets) with the register their return
    // address is stored in, and the places each returns to.
    std::vector<int32_t> entryReg(n, -1);
    std::vector<std::vector<int32_t>> returnsTo(n);
    for (int32_t pc = 0; pc < n; pc += at[pc].len) {
        if (at[pc].op != B::jsr && at[pc].op != B::jsr_w) continue;
        int32_t t = target(pc);
        if (!valid(t) || pc + at[pc].len >= n) return;
        if (!isStore(at[t].op) || kindOf(at[t].op) != 4) return;
        entryReg[t] = at[t].reg;
        returnsTo[t].push_back(pc + at[pc].len);
    }
    // A ret belongs to the nearest entry before it that stores its register:
    // a subroutine's code follows its entry, and one nested in it uses a
    // register of its own.
    std::vector<int32_t> retEntry(n, -1);
    for (int32_t pc = 0; pc < n; pc += at[pc].len) {
        if (at[pc].op != B::ret) continue;
        for (int32_t e = pc; e >= 0; e--) {
            if (starts[e] && entryReg[e] == at[pc].reg) {
                retEntry[pc] = e;
                break;
            }
        }
        if (retEntry[pc] < 0) return;
    }

    // The registers' states before each instruction, joined to a fixed
    // point; a register held differently on two ways in holds nothing known.
    std::vector<std::vector<uint8_t>> state(n);
    std::vector<int32_t> work;
    auto join = [&](int32_t pc, const std::vector<uint8_t>& s) {
        if (!valid(pc)) return;
        std::vector<uint8_t>& into = state[pc];
        bool changed = false;
        if (into.empty()) {
            into = s;
            changed = true;
        } else {
            for (int32_t r = 0; r < regs; r++) {
                if (into[r] != NONE && into[r] != s[r]) {
                    into[r] = NONE;
                    changed = true;
                }
            }
        }
        if (changed) work.push_back(pc);
    };
    // At the start the parameters (and this) are held: their ranges begin there.
    std::vector<uint8_t> first(regs, NONE);
    for (int32_t i = 0; i < c->nvars; i++) {
        int32_t r = c->lvar_reg[i];
        if (c->lvar_start_pc[i] == 0 && r >= 0 && r < regs && c->lvar[i] != nullptr) first[r] = heldBy(c->lvar[i]->typ);
    }
    join(0, first);
    std::vector<uint8_t> s;
    while (!work.empty()) {
        int32_t pc = work.back();
        work.pop_back();
        const Decoded& d = at[pc];
        s = state[pc];
        for (int32_t i = 0; i < c->ncatches; i++) {
            if (pc >= c->exc_start_pc[i] && pc < c->exc_end_pc[i]) join(c->exc_handler_pc[i], s);
        }
        if (isStore(d.op) && d.reg >= 0 && d.reg < regs) {
            int32_t k = kindOf(d.op);
            s[d.reg] = k == 4 ? (entryReg[pc] == d.reg ? RETADDR : REF) : VALUE;
            if ((k == 1 || k == 3) && d.reg + 1 < regs) s[d.reg + 1] = NONE;
            if (d.reg > 0 && s[d.reg - 1] == VALUE) s[d.reg - 1] = NONE;
        }
        int32_t next = pc + d.len;
        switch (d.op) {
            case B::goto_:
            case B::goto_w: join(target(pc), s); break;
            case B::jsr:
            case B::jsr_w: join(target(pc), s); break;
            case B::ret:
                for (int32_t back : returnsTo[retEntry[pc]]) join(back, s);
                break;
            case B::tableswitch:
            case B::lookupswitch: {
                int32_t a = (pc + 4) & ~3;
                join(pc + s4(c, a), s);
                if (d.op == B::tableswitch) {
                    int32_t count = s4(c, a + 8) - s4(c, a + 4) + 1;
                    for (int32_t i = 0; i < count; i++) join(pc + s4(c, a + 12 + 4 * i), s);
                } else {
                    int32_t count = s4(c, a + 4);
                    for (int32_t i = 0; i < count; i++) join(pc + s4(c, a + 12 + 8 * i), s);
                }
                break;
            }
            case B::ireturn:
            case B::lreturn:
            case B::freturn:
            case B::dreturn:
            case B::areturn:
            case B::return_:
            case B::athrow: break;
            default:
                if ((d.op >= B::ifeq && d.op <= B::if_acmpne) || d.op == B::if_acmp_null || d.op == B::if_acmp_nonnull)
                    join(target(pc), s);
                join(next, s);
        }
    }

    // Registers the code loads a reference from where none is known.
    std::vector<char> split(regs, 0);
    for (int32_t pc = 0; pc < n; pc += at[pc].len) {
        const Decoded& d = at[pc];
        if (isLoad(d.op) && kindOf(d.op) == 4 && d.reg >= 0 && d.reg < regs && !state[pc].empty() &&
            state[pc][d.reg] != REF)
            split[d.reg] = 1;
    }

    // Each reference range keeps the instructions where its register holds a
    // reference, as runs of its own.
    std::vector<int32_t> regOut, startOut, endOut;
    std::vector<VarObj*> varOut;
    auto keep = [&](int32_t i, int32_t from, int32_t to) {
        if (from >= to) return;
        regOut.push_back(c->lvar_reg[i]);
        startOut.push_back(from);
        endOut.push_back(to);
        varOut.push_back(c->lvar[i]);
    };
    bool changed = false;
    for (int32_t i = 0; i < c->nvars; i++) {
        int32_t r = c->lvar_reg[i];
        int32_t from = c->lvar_start_pc[i];
        int32_t to = c->lvar_end_pc[i];
        VarObj* v = c->lvar[i];
        if (v == nullptr || heldBy(v->typ) != REF || r < 0 || r >= regs || split[r] || from < 0 || to > n ||
            !valid(from)) {
            keep(i, from, to);
            continue;
        }
        int32_t run = -1;
        for (int32_t pc = from; pc < to; pc += at[pc].len) {
            // Code that is never reached keeps the range it had.
            bool held = state[pc].empty() || state[pc][r] == REF;
            if (held && run < 0) run = pc;
            if (!held && run >= 0) {
                keep(i, run, pc);
                run = -1;
            }
            if (!held) changed = true;
        }
        if (run >= 0) keep(i, run, to);
    }
    if (!changed) return;
    c->lvar_reg = regOut;
    c->lvar_start_pc = startOut;
    c->lvar_end_pc = endOut;
    c->lvar = varOut;
    c->nvars = static_cast<int32_t>(regOut.size());
}

}  // namespace compiler
