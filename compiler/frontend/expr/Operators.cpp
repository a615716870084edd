// Attribution of unary, binary and assignment operators. An operator is
// resolved like a method, by its name and operand types, among the
// predefined operator symbols; constant operands are folded.
#include <memory>
#include <unordered_map>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/ErrorSymbols.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/expr/Fold.h"
#include "compiler/frontend/gen/ByteCodeTags.h"
#include "compiler/frontend/expr/ExprGen.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/frontend/gen/Label.h"
#include "compiler/util/Errors.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Operators.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

using B = ByteCodeTags;
constexpr int32_t VAL = SymTags::VAL;
constexpr int32_t VAR = SymTags::VAR;
constexpr int32_t FUN = SymTags::FUN;

Typ* attribValue(AST* tree, Env* env) {
    return Attr::checkNonVoid(tree->pos, env, Attr::attribTree(tree, env, VAL, Predef::anyTyp));
}

int32_t opcodeOf(Obj* op) {
    auto* o = dynamic_cast<OperatorObj*>(op);
    return o != nullptr ? o->opcode : -1;
}

// '+' concatenates only where an operand is of type String; the null type,
// which the String operators would also take, is not.
bool isStringTyp(Typ* t) {
    if (t->isConstant()) return t->tag == SymTags::CLASS;
    return t->tag == SymTags::CLASS && t->obj == Proj::cur->stringClass;
}

// No operator of this name takes these operands: said as for any other pair.
Obj* noOperator(int32_t pos, Env* env, const char* name, const Typs& args) {
    NameError::funNotFound()->say(pos, Attr::siteOf(env), Name::fromString(name), &args);
    return Predef::errObj;
}

bool isZero(Typ* t) { return t->isConstant() && static_cast<ConstTyp*>(t)->longValue() == 0; }

// The item of an assignment target: a simple name without constant substitution.
Item* variableItem(AST* tree) {
    if (tree->tag == ASTTags::IDENT) return static_cast<Ident*>(tree)->genVar();
    return tree->gen();
}

// Narrows the int on the stack back to a byte, char or short variable.
void narrow(Typ* t) {
    int32_t tc = Gen::longTypecode(t);
    if (tc == Gen::BYTEcode || tc == Gen::CHARcode || tc == Gen::SHORTcode) {
        Item::stackItem()->coerce(t, Gen::INTcode, tc);
    }
}

// The operator a name takes for its operands: no program can declare a
// name like "+", so for operands of primitive types and String the choice
// among the predefined operators is the same wherever the operator stands,
// and is made once per context (an expression of thousands of operators
// resolved each like a method call was most of its attribution). Other
// operands, and a choice that failed (and reported), go the whole way.
class OperatorChoices : public Object {
public:
    // The operand's part of the key: its type tag, 15 for String, 0 for any
    // other type (not kept); constants apart, as their types are others.
    static uint32_t operandKey(Typ* t) {
        uint32_t k;
        if (t->tag >= SymTags::BYTE && t->tag <= SymTags::BOOLEAN) k = static_cast<uint32_t>(t->tag);
        else if (isStringTyp(t)) k = 15;
        else return 0;
        return t->isConstant() ? k | 16 : k;
    }
    static Obj* choose(int32_t pos, int32_t tag, const char* mnem, Env* env, const Typs& args) {
        uint32_t key = static_cast<uint32_t>(tag) << 10;
        bool keep = true;
        for (size_t i = 0; i < args.size(); i++) {
            uint32_t k = operandKey(args[i]);
            keep = keep && k != 0;
            key |= k << (5 * i);
        }
        Proj* p = Proj::cur;
        OperatorChoices* kept = nullptr;
        if (keep) {
            if (p->operatorChoices == nullptr) p->operatorChoices = make<OperatorChoices>();
            kept = static_cast<OperatorChoices*>(p->operatorChoices);
            auto it = kept->chosen_.find(key);
            if (it != kept->chosen_.end()) return it->second;
        }
        Obj* op = Attr::resolveIdent(pos, Name::fromString(mnem), env, SymTags::FUN, &args);
        if (kept != nullptr && dynamic_cast<OperatorObj*>(op) != nullptr) kept->chosen_.emplace(key, op);
        return op;
    }

    // String.valueOf for a primitive type, String or Object (the types a
    // concatenation converts most), found once per context, as concat is.
    static Obj* valueOf(Typ* t) {
        Proj* p = Proj::cur;
        bool keep = t == p->stringTyp || t == p->objectTyp ||
                    (t->tag >= SymTags::BYTE && t->tag <= SymTags::BOOLEAN && t == p->typOfTag[t->tag]);
        OperatorChoices* kept = nullptr;
        if (keep) {
            if (p->operatorChoices == nullptr) p->operatorChoices = make<OperatorChoices>();
            kept = static_cast<OperatorChoices*>(p->operatorChoices);
            auto it = kept->valueOf_.find(t);
            if (it != kept->valueOf_.end()) return it->second;
        }
        Obj* v = Attr::findIn(p->stringClass, Name::fromString("valueOf"), t);
        if (kept != nullptr && v != nullptr && v->kind == SymTags::FUN) kept->valueOf_.emplace(t, v);
        return v;
    }

    // String.concat(String), which joins every concatenation's operands.
    static Obj* concat() {
        Proj* p = Proj::cur;
        if (p->operatorChoices == nullptr) p->operatorChoices = make<OperatorChoices>();
        auto* kept = static_cast<OperatorChoices*>(p->operatorChoices);
        if (kept->concat_ != nullptr) return kept->concat_;
        Obj* c = Attr::findIn(p->stringClass, Name::fromString("concat"), p->stringTyp);
        if (c != nullptr && c->kind == SymTags::FUN) kept->concat_ = c;
        return c;
    }

private:
    Obj* concat_ = nullptr;
    std::unordered_map<uint32_t, Obj*> chosen_;
    std::unordered_map<const Typ*, Obj*> valueOf_;
};

// Folding a long left-leaning chain of constant concatenations ("a" + "b" +
// ...) one operator at a time would copy the growing text at every
// operator: time and memory growing with the square of the chain. A '+'
// whose left operand is itself a '+' hands it a PendingText instead; a left
// operand that folds to a string leaves its text there and answers a
// placeholder constant, and the text is made a constant once, by the
// outermost '+' that still folds, or by the first one that does not.
// A chain holds one such text, made by its top (the '+' that was offered
// none) and offered on down: each '+' reads what its left operand left
// there before it leaves its own text in the same place for the '+' above,
// so the levels take turns with it and none holds a text of its own.
struct PendingText {
    bool filled = false;
    std::u16string text;
};
// Offered by a '+' to its left operand for the time that operand is
// attributed; taken (and cleared) by that operand on entry.
PendingText* offeredText = nullptr;

// An operand folded into its operator's constant keeps no type of its own,
// but for a literal: its type is its constant.
void dropFolded(AST* operand) {
    if (operand->tag < ASTTags::INTLIT || operand->tag > ASTTags::STRINGLIT) operand->typ = nullptr;
}

}  // namespace

Typ* Binop::attr(Env* env, int32_t kind, Typ* pt) {
    PendingText* outer = offeredText;
    offeredText = nullptr;
    if (!Attr::checkKind(pos, VAL, kind)) return typ = Predef::errTyp;
    std::unique_ptr<PendingText> chainText;
    PendingText* mine = nullptr;
    if (tag == ASTTags::PLUS && left->tag == ASTTags::PLUS) {
        if (outer == nullptr) chainText = std::make_unique<PendingText>();
        mine = outer != nullptr ? outer : chainText.get();
        offeredText = mine;
    }
    Typ* lt = attribValue(left, env);
    offeredText = nullptr;
    Typ* rt = attribValue(right, env);
    bool leftPending = mine != nullptr && mine->filled;
    // The left operand's pending text, made the constant it stands for.
    auto settleLeft = [&] {
        if (!leftPending) return;
        leftPending = false;
        mine->filled = false;
        lt = left->typ = StringConst::make(lt->tag, std::move(mine->text));
    };
    // An operand already reported as faulty leaves the result unknown: no
    // operator is chosen for it, so no second message follows from it.
    if (lt->tag == SymTags::ERRTYP || rt->tag == SymTags::ERRTYP) {
        settleLeft();
        setBinop(Predef::errObj);
        return typ = Predef::errTyp;
    }
    Typs args{lt, rt};
    setBinop(OperatorChoices::choose(pos, tag, mnem[tag - ASTTags::OR], env, args));
    int32_t opcode = opcodeOf(binop());
    if (opcode == OperatorObj::string_add && !isStringTyp(lt) && !isStringTyp(rt)) {
        setBinop(noOperator(pos, env, mnem[tag - ASTTags::OR], args));
        opcode = -1;
    }
    if (leftPending && !(opcode == OperatorObj::string_add && rt->isConstant())) settleLeft();
    if (binop()->typ == nullptr || binop()->typ->tag != SymTags::FUNCTION) {
        // No text goes up from here.
        if (leftPending) mine->filled = false;
        return typ = Predef::errTyp;
    }
    Typ* res = binop()->typ->resTyp();
    if (lt->isConstant() && rt->isConstant()) {
        bool runtimeDivision =
            (opcode == B::idiv || opcode == B::ldiv || opcode == B::imod || opcode == B::lmod) && isZero(rt);
        if (leftPending) {
            // The left operand's text goes on with this operand's; the '+'
            // above reads it where it is (the chain's one text).
            mine->text += static_cast<ConstTyp*>(rt)->stringRepr();
            if (outer != nullptr) {
                res = StringConst::make(res->tag, std::u16string());
            } else {
                res = StringConst::make(res->tag, std::move(mine->text));
                mine->filled = false;
            }
            dropFolded(left);
            dropFolded(right);
        } else if (!runtimeDivision) {
            res = ConstantFolder::fold(pos, static_cast<ConstTyp*>(lt), static_cast<ConstTyp*>(rt), opcode, res);
            if (res->isConstant()) {
                dropFolded(left);
                dropFolded(right);
                if (outer != nullptr && opcode == OperatorObj::string_add) {
                    outer->text = static_cast<ConstTyp*>(res)->stringRepr();
                    outer->filled = true;
                }
            }
        }
        lt = Proj::cur->typOfTag[lt->tag];
        rt = Proj::cur->typOfTag[rt->tag];
    }
    if ((opcode == B::if_acmpeq || opcode == B::if_acmpne) && !Attr::canCast(lt, rt) && !Attr::canCast(rt, lt)) {
        Report::error(pos, CompilerErrors::cannotCompare, lt, rt);
    }
    return typ = Attr::checkTyp(pos, res, pt);
}

Typ* Unop::attr(Env* env, int32_t kind, Typ* pt) {
    if (!Attr::checkKind(pos, VAL, kind)) return typ = Predef::errTyp;
    bool incdec = tag >= ASTTags::PREINC && tag <= ASTTags::POSTDEC;
    Typ* t = Attr::attribTree(operand, env, incdec ? VAR : VAL, Predef::anyTyp);
    if (t->tag == SymTags::ERRTYP) {
        setUnop(Predef::errObj);
        return typ = Predef::errTyp;
    }
    Typs args{t};
    setUnop(OperatorChoices::choose(pos, tag, mnem[tag - ASTTags::POS], env, args));
    if (unop()->typ == nullptr || unop()->typ->tag != SymTags::FUNCTION) return typ = Predef::errTyp;
    Typ* res = unop()->typ->resTyp();
    if (t->isConstant() && !incdec) res = ConstantFolder::fold(pos, static_cast<ConstTyp*>(t), opcodeOf(unop()), res);
    return typ = Attr::checkTyp(pos, res, pt);
}

Typ* Assignop::attr(Env* env, int32_t kind, Typ* pt) {
    if (!Attr::checkKind(pos, VAL, kind)) return typ = Predef::errTyp;
    AST* outerAssigned = Ident::assignedNow;
    AST* outerCompound = Ident::compoundNow;
    Ident::assignedNow = tag == ASTTags::ASSIGN ? left : nullptr;
    Ident::compoundNow = tag == ASTTags::ASSIGN ? nullptr : left;
    Typ* lt = Attr::attribTree(left, env, VAR, Predef::anyTyp);
    Ident::assignedNow = outerAssigned;
    Ident::compoundNow = outerCompound;
    if (tag == ASTTags::ASSIGN) {
        Attr::attribTree(right, env, VAL, lt);
    } else {
        Typ* rt = Attr::attribTree(right, env, VAL, Predef::anyTyp);
        if (lt->tag == SymTags::ERRTYP || rt->tag == SymTags::ERRTYP) {
            setBinop(Predef::errObj);
            return typ = Predef::errTyp;
        }
        Typs args{lt, rt};
        setBinop(OperatorChoices::choose(pos, tag, mnem[tag - ASTTags::ASSIGN], env, args));
        if (binop() != Predef::errObj && binop()->typ != nullptr && binop()->typ->tag == SymTags::FUNCTION) {
            Typ* res = rt->tag == SymTags::VOID ? Proj::cur->voidTyp : binop()->typ->resTyp();
            if (!Attr::canCast(res, lt)) {
                Attr::checkTyp(right->pos, res, lt);
            } else if (opcodeOf(binop()) == OperatorObj::string_add && !isStringTyp(lt)) {
                // A concatenation is assigned back only to a String variable.
                setBinop(noOperator(pos, env, mnem[tag - ASTTags::ASSIGN], args));
            }
        }
    }
    return typ = Attr::checkTyp(pos, lt, pt);
}

void Binop::mkString(Typ* t) {
    Proj* p = Proj::cur;
    // null and every array type but char[] would pick the Object overload
    // anyway; char[] must too: a char array is converted as any object.
    if (t->isConstant()) t = t->tag == SymTags::CLASS ? p->stringTyp : p->typOfTag[t->tag];
    if (t->tag == SymTags::NULLTYP || t->tag == SymTags::ARRAY) t = p->objectTyp;
    Obj* valueOf = OperatorChoices::valueOf(t);
    if (valueOf == nullptr || valueOf->kind != FUN) return;
    BasedItem::make(Gen::statPos, valueOf)->invoke();
    // An object's toString() may answer null, which concatenates as "null":
    // converting the result once more turns it into that text.
    bool object = (t->tag == SymTags::CLASS && t->obj != p->stringClass) || t == p->objectTyp;
    if (object) BasedItem::make(Gen::statPos, valueOf)->invoke();
}

Item* Binop::gen() {
    if (typ->isConstant()) return Ident::genConstant(this);
    Item* l = left->gen();
    if (tag == ASTTags::OR) {
        CondItem* lc = l->mkCond();
        if (lc->falseJumps == nullptr && lc->opcode == Gen::goto_) {
            // The right operand never runs, but what it assigns on the way
            // to each of its outcomes still counts there: with the left
            // operand's where the whole is true, alone where it is false (a
            // path no run takes).
            expr::UnreachedOutcomes o = expr::genUnreachedCond(right);
            return CondItem::make(Gen::goto_, Gen::mergeLabels(lc->trueJumps, o.whenTrue), o.whenFalse);
        }
        Label* trueJumps = lc->jumpTrue();
        Gen::resolve(lc->falseJumps);
        CondItem* rc = right->gen()->mkCond();
        return CondItem::make(rc->opcode, Gen::mergeLabels(trueJumps, rc->trueJumps), rc->falseJumps);
    }
    if (tag == ASTTags::AND) {
        CondItem* lc = l->mkCond();
        if (lc->trueJumps == nullptr && lc->opcode == Gen::dontgoto) {
            expr::UnreachedOutcomes o = expr::genUnreachedCond(right);
            return CondItem::make(Gen::dontgoto, o.whenTrue, Gen::mergeLabels(lc->falseJumps, o.whenFalse));
        }
        Label* falseJumps = lc->jumpFalse();
        Gen::resolve(lc->trueJumps);
        CondItem* rc = right->gen()->mkCond();
        return CondItem::make(rc->opcode, rc->trueJumps, Gen::mergeLabels(falseJumps, rc->falseJumps));
    }
    return completeBinop(pos, tag, binop(), left, right, l);
}

Item* Binop::completeBinop(int32_t pos, int32_t tag, Obj* op, AST* left, AST* right, Item* l) {
    int32_t opcode = opcodeOf(op);
    Typ* lt = left->typ;
    Typ* rt = right->typ;
    int32_t lc = Gen::truncateCode(Gen::typecode(lt));
    int32_t rc = Gen::truncateCode(Gen::typecode(rt));
    int32_t pc = std::max(lc, rc);
    bool shift = tag == ASTTags::SL || tag == ASTTags::SR || tag == ASTTags::LSR;
    l->load(lt);
    if (opcode == OperatorObj::string_add) {
        mkString(lt);
    } else if (!shift) {
        Item::stackItem()->coerce(lt, lc, pc);
    }
    right->gen()->load(rt);
    if (opcode == OperatorObj::string_add) {
        mkString(rt);
        Obj* concat = OperatorChoices::concat();
        if (concat == nullptr || concat->kind != FUN) throw CompilerError("gen");
        Item::stackItem()->select(pos, concat)->invoke();
        return Item::stackItem();
    }
    if (shift) {
        if (rc == Gen::LONGcode) Gen::emitop(B::l2i);
    } else {
        Item::stackItem()->coerce(rt, rc, pc);
    }
    if (tag >= ASTTags::EQ && tag <= ASTTags::GE) {
        bool lessForm = tag == ASTTags::LT || tag == ASTTags::LE;
        if (pc == Gen::LONGcode) Gen::emitop(B::lcmp);
        else if (pc == Gen::FLOATcode) Gen::emitop(lessForm ? B::fcmpg : B::fcmpl);
        else if (pc == Gen::DOUBLEcode) Gen::emitop(lessForm ? B::dcmpg : B::dcmpl);
        return CondItem::make(opcode & 0xff);
    }
    Gen::emitop(opcode);
    return Item::stackItem();
}

Item* Unop::gen() {
    if (typ->isConstant()) return Ident::genConstant(this);
    int32_t opcode = opcodeOf(unop());
    switch (tag) {
        case ASTTags::POS:
            operand->genLoad();
            return Item::stackItem();
        case ASTTags::NEG:
            operand->genLoad();
            Gen::emitop(opcode);
            return Item::stackItem();
        case ASTTags::NOT:
            return operand->gen()->mkCond()->negate();
        case ASTTags::COMPL:
            operand->genLoad();
            Gen::emitMinusOne(Gen::typecode(operand->typ));
            Gen::emitop(opcode);
            return Item::stackItem();
        case ASTTags::PREINC:
        case ASTTags::PREDEC:
        case ASTTags::POSTINC:
        case ASTTags::POSTDEC:
            return genIncDec(opcode);
        default:
            throw CompilerError("gen");
    }
}

Item* Unop::genIncDec(int32_t opcode) {
    Typ* t = operand->typ;
    bool pre = tag == ASTTags::PREINC || tag == ASTTags::PREDEC;
    int32_t step = tag == ASTTags::PREINC || tag == ASTTags::POSTINC ? 1 : -1;
    Item* var = variableItem(operand);
    auto* local = var->mode == Gen::LOCALmode ? dynamic_cast<LocalItem*>(var) : nullptr;
    if (local != nullptr && t->tag == SymTags::INT) {
        if (pre) {
            local->incr(step);
            return local;
        }
        local->load(t);
        local->incr(step);
        return Item::stackItem();
    }
    var->duplicate(t);
    var->load(t);
    if (!pre) var->stash(t, Gen::width(t));
    Gen::emitop(Gen::one(Gen::typecode(t)));
    Gen::emitop(opcode);
    narrow(t);
    if (pre) return AssignItem::make(var);
    var->store(t);
    return Item::stackItem();
}

Item* Assignop::gen() {
    Item* l = variableItem(left);
    Typ* lt = left->typ;
    if (tag == ASTTags::ASSIGN) {
        right->gen()->coerce(right->typ, lt)->load(lt);
        return AssignItem::make(l);
    }
    auto* local = l->mode == Gen::LOCALmode ? dynamic_cast<LocalItem*>(l) : nullptr;
    if ((tag == ASTTags::APLUS || tag == ASTTags::AMINUS) && lt->tag == SymTags::INT && local != nullptr &&
        right->typ->isConstant() && Gen::typecode(right->typ) == Gen::INTcode && right->typ->tag != SymTags::BOOLEAN) {
        int64_t n = static_cast<ConstTyp*>(right->typ)->intValue();
        if (tag == ASTTags::AMINUS) n = -n;
        if (-128 <= n && n <= 127) {
            local->incr(static_cast<int32_t>(n));
            return local;
        }
    }
    l->duplicate(lt);
    Item* r = Binop::completeBinop(pos, tag - (ASTTags::ABITOR - ASTTags::BITOR), binop(), left, right, l);
    r->coerce(binop()->typ->resTyp(), lt);
    return AssignItem::make(l);
}

}  // namespace compiler
