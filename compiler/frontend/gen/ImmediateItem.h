// The item of a compile-time constant: loaded with the shortest instruction,
// converted at compile time, and as a condition a jump that is always or
// never taken.
#pragma once

#include <cstdint>

#include "compiler/frontend/gen/Item.h"

namespace compiler {

class AST;
class ConstTyp;

class ImmediateItem : public Item {
public:
    ConstTyp* value = nullptr;
    // Reads that count only once the constant is loaded as a value: a
    // boolean constant as a condition reads no variable, as a value it reads
    // the locals it names. `checkValueReads` is called on `valueReads` at the
    // first load, then dropped.
    AST* valueReads = nullptr;
    void (*checkValueReads)(AST*) = nullptr;

    ImmediateItem() : Item(IMMEDIATEmode) {}

    static ImmediateItem* make(ConstTyp* value);
    // Pushes the int n in its shortest form.
    static void loadIntConst(int32_t n);
    // Pushes a pool entry with ldc1 or, beyond index 255, ldc2.
    static void ldc(int32_t index);

    void load(Typ* t) override;
    Item* coerce(Typ* t, int32_t fromcode, int32_t tocode) override;
    using Item::coerce;
    CondItem* mkCond() override;

    static inline ItemPool<ImmediateItem> items;
};

}  // namespace compiler
