/*
 * Fills the growing tables of a method's Code object as instructions, handlers, line entries and
 * variable ranges arrive. Each table has a counter (cp, ncatches, nlines, nvars) that marks the
 * used part; a vector's own size is only its capacity, so slots past the counter are filler.
 * Parallel vectors share one counter and must grow together. releaseBuffers ends the cycle by
 * dropping buffers and counters alike.
 */
#include "compiler/symtab/Code.h"

#include <cstdlib>
#include <type_traits>

#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"

namespace compiler {

namespace {
template <class T>
void grow(std::vector<T>& a) {
    // An emptied vector gets one slot, since doubling zero would leave no room for the pending
    // write.
    a.resize(a.empty() ? 1 : a.size() * 2);
}
}  // namespace

Code::Code(Obj* owner, bool isStatic, bool fatCode)
    : owner(owner),
      isStatic(isStatic),
      fatCode(fatCode),
      adrmap(4, 0),
      code(64, 0),
      exc_start_pc(4, 0),
      exc_end_pc(4, 0),
      exc_handler_pc(4, 0),
      exc_catch_type(4, 0),
      line_start_pc(32, 0),
      line_number(32, 0),
      lvar_reg(4, 0),
      lvar_start_pc(4, 0),
      lvar_end_pc(4, 0),
      lvar(4, nullptr) {}

void Code::releaseBuffers() {
    // Swapping with an empty temporary frees the memory; clear() would keep the capacity.
    auto drop = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
    drop(adrmap);
    drop(code);
    drop(exc_start_pc);
    drop(exc_end_pc);
    drop(exc_handler_pc);
    drop(exc_catch_type);
    drop(line_start_pc);
    drop(line_number);
    drop(lvar_reg);
    drop(lvar_start_pc);
    drop(lvar_end_pc);
    drop(lvar);
    cp = ncatches = nlines = nvars = 0;
}

void Code::addCode(int8_t b) {
    if (static_cast<size_t>(cp) == code.size()) grow(code);
    code[cp++] = b;
}

void Code::addCatch(int32_t startPc, int32_t endPc, int32_t handlerPc, int32_t catchType) {
    if (static_cast<size_t>(ncatches) == exc_start_pc.size()) {
        grow(exc_start_pc);
        grow(exc_end_pc);
        grow(exc_handler_pc);
        grow(exc_catch_type);
    }
    exc_start_pc[ncatches] = startPc;
    exc_end_pc[ncatches] = endPc;
    exc_handler_pc[ncatches] = handlerPc;
    exc_catch_type[ncatches] = catchType;
    ncatches++;
}

void Code::addLineNumber(int32_t startPc, int32_t line) {
    // A second entry for the same pc replaces the line of the last one: (10, 5) then (10, 6)
    // leaves only (10, 6).
    if (nlines > 0 && line_start_pc[nlines - 1] == startPc) {
        line_number[nlines - 1] = line;
        return;
    }
    if (static_cast<size_t>(nlines) == line_start_pc.size()) {
        grow(line_start_pc);
        grow(line_number);
    }
    line_start_pc[nlines] = startPc;
    line_number[nlines] = line;
    nlines++;
}

void Code::addLocalVarRange(VarObj* v, int32_t startPc, int32_t endPc) {
    if (Proj::cur == nullptr || !Proj::cur->switches->debugInfo) return;
    if (static_cast<size_t>(nvars) == lvar_reg.size()) {
        grow(lvar_reg);
        grow(lvar_start_pc);
        grow(lvar_end_pc);
        grow(lvar);
    }
    int32_t reg = 0;
    // Takes the register from adrmap without its sign; an adr outside the map yields register 0.
    if (v->adr >= 0 && static_cast<size_t>(v->adr) < adrmap.size()) reg = std::abs(adrmap[v->adr]);
    lvar_reg[nvars] = reg;
    lvar_start_pc[nvars] = startPc;
    lvar_end_pc[nvars] = endPc;
    lvar[nvars] = v;
    nvars++;
}

}  // namespace compiler
