// Attribution of array creation, element access and literals.
#include <unordered_map>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/expr/ExprGen.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/tree/Arrays.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

Typ* NewArray::attr(Env* env, int32_t kind, Typ* pt) {
    if (!Attr::checkKind(pos, SymTags::VAL, kind)) return typ = Predef::errTyp;
    Typ* t = Attr::checkNonVoid(elemtyp->pos, env, Attr::attribType(elemtyp, env));
    for (AST* d : dims) {
        Attr::attribTree(d, env, SymTags::VAL, Proj::cur->intTyp);
        t = t->tag == SymTags::ERRTYP ? t : ArrayTyp::make(t);
    }
    return typ = Attr::checkTyp(pos, t, pt);
}

Typ* Subscript::attr(Env* env, int32_t kind, Typ* pt) {
    if (!Attr::checkKind(pos, SymTags::VAR, kind)) return typ = Predef::errTyp;
    Typ* at = Attr::attribTree(struc, env, SymTags::VAL, Predef::anyTyp);
    Attr::attribTree(index, env, SymTags::VAL, Proj::cur->intTyp);
    switch (at->tag) {
        case SymTags::ARRAY: return typ = Attr::checkTyp(pos, at->elemTyp(), pt);
        case SymTags::NULLTYP: Report::error(pos, CompilerErrors::nullDeref); break;
        case SymTags::ERRTYP: break;
        default: Report::error(pos, CompilerErrors::arrayRequired, at); break;
    }
    return typ = Predef::errTyp;
}

namespace {
// The constants of literals whose attribution failed, by the zone that holds
// the literals (forgotten with it). Such literals are few; one attributed
// again needs its constant back.
std::unordered_map<Zone*, std::unordered_map<const Literal*, ConstTyp*>> literalsAside;

Zone* zoneOf(const Literal* literal) {
    for (auto& [zone, aside] : literalsAside) {
        if (zone != nullptr && zone->owns(literal)) return zone;
    }
    Zone& current = Zone::current();
    if (!current.owns(literal)) return nullptr;
    watchZone(current, [](Zone* z) { literalsAside.erase(z); });
    return &current;
}

// Puts the error type in the literal's type, keeping its constant aside.
Typ* failed(Literal* literal, ConstTyp* value) {
    if (value != nullptr) literalsAside[zoneOf(literal)][literal] = value;
    return literal->typ = Predef::errTyp;
}
}  // namespace

ConstTyp* Literal::valueAside() const {
    for (auto& [zone, aside] : literalsAside) {
        auto it = aside.find(this);
        if (it != aside.end()) return it->second;
    }
    return nullptr;
}

Typ* Literal::attr(Env*, int32_t kind, Typ* pt) {
    ConstTyp* v = value();
    if (!Attr::checkKind(pos, SymTags::VAL, kind)) return failed(this, v);
    if (tag < ASTTags::INTLIT || tag > ASTTags::STRINGLIT || v == nullptr) throw CompilerError("");
    Typ* t = Attr::checkTyp(pos, v, pt);
    return t == v ? typ = v : failed(this, v);
}

int32_t NewArray::arrayTypeCode(int32_t tag) {
    switch (tag) {
        case SymTags::BOOLEAN: return 4;
        case SymTags::CHAR: return 5;
        case SymTags::FLOAT: return 6;
        case SymTags::DOUBLE: return 7;
        case SymTags::BYTE: return 8;
        case SymTags::SHORT: return 9;
        case SymTags::INT: return 10;
        case SymTags::LONG: return 11;
        case SymTags::CLASS: return 0;
        case SymTags::ARRAY: return 1;
        default: throw CompilerError("arrayTypeCode " + std::to_string(tag));
    }
}

Item* NewArray::makeNewArray(Typ* arrayType, int32_t n) {
    Typ* elem = arrayType->elemTyp();
    int32_t c = arrayTypeCode(elem->tag);
    if (c == 0 || (c == 1 && n == 1)) {
        Gen::emitop2(ByteCodeTags::anewarray, Gen::mkref(elem));
    } else if (c == 1) {
        Gen::emitop(ByteCodeTags::multianewarray, 1 - n);
        Gen::emit2(Gen::mkref(arrayType));
        // More than 255 dimensions have been reported; the code is not written.
        Gen::emit1(n > 255 ? 255 : n);
    } else {
        Gen::emitop1(ByteCodeTags::newarray, c);
    }
    return Item::stackItem();
}

Item* NewArray::gen() {
    for (AST* d : dims) d->genLoad();
    int32_t n = static_cast<int32_t>(dims.size());
    // The created type is named in the class file (and multianewarray counts
    // its dimensions in one byte): `new Object[1][]...` of more dimensions
    // than a class file holds is refused, however few of them are given.
    Gen::checkDimensions(pos, typ);
    return makeNewArray(typ, n);
}

Item* Subscript::gen() {
    // The array's own item makes the element item: a debuggee's array is
    // indexed through its handle, not with an array instruction.
    expr::checkNoPlainHandle(struc, pos, nullptr);
    Item* array = struc->gen();
    array->load(struc->typ);
    index->genLoad();
    return array->index();
}

Item* Literal::gen() { return ImmediateItem::make(value()); }

}  // namespace compiler
