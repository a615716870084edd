// Array types written in the source, and array initializers.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

// For int[][] the element type is itself an Array node, so the inner array type is built first and
// then wrapped here.
Typ* Array::attr(Env* env, int32_t, Typ*) {
    Typ* elem = Attr::attribTree(elemtyp, env, SymTags::TYP, Predef::anyTyp);
    elem = Attr::checkNonVoid(elemtyp->pos, env, elem);
    return typ = ArrayTyp::make(elem);
}

Typ* Aggregate::attr(Env* env, int32_t kind, Typ* pt) {
    if (!Attr::checkKind(pos, SymTags::VAL, kind)) return typ = Predef::errTyp;
    Typ* elemType;
    // A written type takes precedence over the expected one. For int[][] x = {{1}, {2}} the outer
    // initializer hands int[] down as expected type, and the inner ones take int from it.
    if (dcltyp != nullptr) {
        Typ* at = Attr::attribTree(dcltyp, env, SymTags::TYP, Predef::anyTyp);
        elemType = at->tag == SymTags::ARRAY ? at->elemTyp() : Predef::errTyp;
    } else if (pt->tag == SymTags::ARRAY) {
        elemType = pt->elemTyp();
    } else if (pt->tag == SymTags::ERRTYP) {
        elemType = Predef::errTyp;
    } else {
        Report::error(pos, CompilerErrors::illegalInitializer, pt);
        elemType = Predef::errTyp;
    }
    Typ* joined = elemType;
    for (AST* e : elems) joined = Attr::join(e->pos, joined, e->attr(env, SymTags::VAL, elemType));
    // The joined type of the elements is used only when the expected element type is open
    // (ANYTYP).
    Typ* et = elemType->tag == SymTags::ANYTYP ? joined : elemType;
    // An erroneous element type was reported already.
    typ = Typ::isError(et) ? Predef::errTyp : Attr::checkTyp(pos, ArrayTyp::make(et), pt);
    return typ;
}

Item* Aggregate::gen() {
    // The created type is named in the class file.
    Gen::checkDimensions(pos, typ);
    Typ* et = typ->elemTyp();
    // For {7, 9} this pushes length 2 and creates the array; then each round pushes a copy of the
    // reference, the index and the value, which the store consumes. One reference remains as the
    // result.
    ImmediateItem::loadIntConst(static_cast<int32_t>(elems.size()));
    NewArray::makeNewArray(typ, 1);
    for (size_t i = 0; i < elems.size(); i++) {
        AST* e = elems[i];
        Gen::emitop(Gen::dup);
        ImmediateItem::loadIntConst(static_cast<int32_t>(i));
        // The value is converted before the store, so an int element of a long[] is loaded as a
        // long.
        e->gen()->coerce(e->typ, et)->load(et);
        Item::indexeditem()->store(et);
    }
    return Item::stackItem();
}

}  // namespace compiler
