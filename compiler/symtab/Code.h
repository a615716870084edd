// One method's Code attribute while the generator builds it: the byte code,
// the stack and local limits, the exception, line-number and local-variable
// tables. Values are kept at full width; the class-file writer refuses any
// that do not fit the class-file format instead of truncating them.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/util/Object.h"

namespace compiler {

class Obj;
class VarObj;

class Code : public Object {
public:
    Obj* owner;
    bool isStatic;
    int32_t max_fields = 0;
    bool fatCode;
    int32_t nextadr = 0;
    int32_t nextreg = 0;
    std::vector<int32_t> adrmap;
    int32_t max_stack = 0;
    int32_t max_locals = 0;
    std::vector<int8_t> code;
    int32_t cp = 0;

    std::vector<int32_t> exc_start_pc;
    std::vector<int32_t> exc_end_pc;
    std::vector<int32_t> exc_handler_pc;
    std::vector<int32_t> exc_catch_type;
    int32_t ncatches = 0;

    std::vector<int32_t> line_start_pc;
    std::vector<int32_t> line_number;
    int32_t nlines = 0;

    std::vector<int32_t> lvar_reg;
    std::vector<int32_t> lvar_start_pc;
    std::vector<int32_t> lvar_end_pc;
    std::vector<VarObj*> lvar;
    int32_t nvars = 0;

    Code(Obj* owner, bool isStatic, bool fatCode);

    // Gives back the buffers once the method's Code attribute is written;
    // the object itself lives on with its zone.
    void releaseBuffers();

    void addCode(int8_t b);
    void addCatch(int32_t startPc, int32_t endPc, int32_t handlerPc, int32_t catchType);
    void addLineNumber(int32_t startPc, int32_t line);
    // Records a variable's range; only with debugging information switched on.
    void addLocalVarRange(VarObj* v, int32_t startPc, int32_t endPc);
};

}  // namespace compiler
