#include "compiler/symtab/Typ.h"

#include <stdexcept>

#include "SymtabFixture.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Enumerations.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/util/Errors.h"

namespace compiler {
namespace {

class TypTest : public SymtabTest {
protected:
    std::string internal(const std::function<void()>& f) {
        try {
            f();
        } catch (const CompilerError& e) {
            return e.what();
        }
        return "no failure";
    }
};

TEST_F(TypTest, PrimitiveSubtyping) {
    Proj* p = proj;
    Typ* all[] = {p->byteTyp, p->shortTyp, p->charTyp, p->intTyp, p->longTyp, p->floatTyp, p->doubleTyp, p->booleanTyp};
    // Rows: this type; columns: byte short char int long float double boolean.
    const char* table[] = {
        "11011110",  // byte
        "01011110",  // short
        "00111110",  // char
        "00011110",  // int
        "00001110",  // long
        "00000110",  // float
        "00000010",  // double
        "00000001",  // boolean
    };
    for (int i = 0; i < 8; i++) {
        for (int j = 0; j < 8; j++) {
            EXPECT_EQ(all[i]->subtype(all[j]), table[i][j] == '1') << all[i]->toString() << " <: " << all[j]->toString();
        }
    }
}

TEST_F(TypTest, PseudoTypes) {
    Typ* arr = ArrayTyp::make(proj->intTyp);
    Typ* fn = FunTyp::make({}, proj->voidTyp, nullptr);
    for (Typ* t : {object->typ, arr, fn, proj->nullTyp}) EXPECT_TRUE(proj->nullTyp->subtype(t)) << t->toString();
    for (Typ* t : {proj->intTyp, proj->booleanTyp, proj->voidTyp}) EXPECT_FALSE(proj->nullTyp->subtype(t));
    for (Typ* t : {proj->intTyp, object->typ, arr, fn, proj->nullTyp, proj->voidTyp, Predef::anyTyp}) {
        EXPECT_TRUE(t->subtype(Predef::errTyp));
        EXPECT_TRUE(t->subtype(Predef::anyTyp));
        EXPECT_TRUE(Predef::errTyp->subtype(t));
    }
    EXPECT_FALSE(Predef::anyTyp->subtype(proj->intTyp));
    EXPECT_FALSE(Predef::anyTyp->subtype(object->typ));
    EXPECT_TRUE(proj->voidTyp->subtype(proj->voidTyp));
    EXPECT_EQ(Predef::errTyp->toString(), "<any>");
    EXPECT_EQ(Predef::anyTyp->toString(), "<anything>");
    EXPECT_EQ(proj->intTyp->toString(), "int");
    EXPECT_EQ(internal([&] { proj->arrayBooleanTyp->subtype(proj->intTyp); }), "subtype boolean18");
    Typ bare(CLASS, nullptr, 0);
    EXPECT_EQ(bare.toString(), "?");
}

TEST_F(TypTest, ClassSubtyping) {
    ClassObj* iface = cls("I", pkgP, nullptr, PUBLIC | INTERFACE);
    ClassObj* base = cls("Base", pkgP, object);
    base->interfaces = {iface};
    ClassObj* derived = cls("Derived", pkgP, base);
    EXPECT_TRUE(derived->typ->subtype(iface->typ));
    EXPECT_TRUE(derived->typ->subtype(base->typ));
    EXPECT_TRUE(derived->typ->subtype(object->typ));
    EXPECT_FALSE(base->typ->subtype(derived->typ));
    EXPECT_FALSE(object->typ->subtype(iface->typ));
    EXPECT_TRUE(ioException->typ->subtype(throwable->typ));
    // The string constants' pseudo-class reaches String's supertypes.
    EXPECT_TRUE(proj->strTyp->subtype(string->typ));
    EXPECT_TRUE(proj->strTyp->subtype(serializable->typ));
}

TEST_F(TypTest, TypeLists) {
    Typ* i = proj->intTyp;
    Typ* l = proj->longTyp;
    EXPECT_TRUE(Typ::subtypes({}, {}));
    EXPECT_TRUE(Typ::sametypes({}, {}));
    EXPECT_FALSE(Typ::subtypes({i}, {i, i}));
    EXPECT_FALSE(Typ::sametypes({i}, {i, i}));
    EXPECT_TRUE(Typ::subtypes({i, i}, {l, i}));
    EXPECT_FALSE(Typ::sametypes({i, i}, {l, i}));
    EXPECT_FALSE(Typ::sametypes({IntConst::make(INT, 1)}, {i}));
    EXPECT_TRUE(Typ::subtypes({IntConst::make(INT, 1)}, {i}));
}

TEST_F(TypTest, ErrorTypes) {
    Typ* e = Predef::errTyp;
    EXPECT_FALSE(Typ::isError(static_cast<Typ*>(nullptr)));
    EXPECT_TRUE(Typ::isError(e));
    EXPECT_TRUE(Typ::isError(ArrayTyp::make(e)));
    EXPECT_TRUE(Typ::isError(FunTyp::make({proj->intTyp, e}, proj->voidTyp, nullptr)));
    EXPECT_TRUE(Typ::isError(FunTyp::make({}, e, nullptr)));
    EXPECT_FALSE(Typ::isError(FunTyp::make({}, proj->voidTyp, make<TypSet>(e, nullptr))));
    EXPECT_TRUE(Typ::isError(std::vector<Typ*>{proj->intTyp, e}));
    EXPECT_FALSE(Typ::isError(std::vector<Typ*>{proj->intTyp}));
}

TEST_F(TypTest, ConstantsAndTypeCodes) {
    EXPECT_FALSE(proj->booleanTyp->isTrue());
    EXPECT_FALSE(proj->booleanTyp->isFalse());
    EXPECT_TRUE(IntConst::make(BOOLEAN, 1)->isTrue());
    EXPECT_TRUE(IntConst::make(BOOLEAN, 0)->isFalse());
    EXPECT_THROW(proj->intTyp->constValue(INT), CompilerError);
    struct Case { Typ* t; int32_t code; };
    for (Case c : {Case{ArrayTyp::make(proj->intTyp), 1}, {object->typ, 2}, {proj->voidTyp, 3}, {proj->booleanTyp, 4},
                   {proj->charTyp, 5}, {proj->floatTyp, 6}, {proj->doubleTyp, 7}, {proj->byteTyp, 8},
                   {proj->shortTyp, 9}, {proj->intTyp, 10}, {proj->longTyp, 11}}) {
        EXPECT_EQ(c.t->typecode(), c.code) << c.t->toString();
    }
    try {
        proj->nullTyp->typecode();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "typeCode 15");
    }
    EXPECT_THROW(proj->intTyp->arguments(), std::logic_error);
}

TEST_F(TypTest, NativeDeclarations) {
    ClassObj* vector = cls("Vector", pkg("util", static_cast<ClassObj*>(javaLang->owner)), object);
    ClassObj* outer = cls("Outer", pkgP, object);
    ClassObj* inner = cls("Inner", outer, object);
    inner->flatname = n("p.Outer$Inner");
    Typ* int2 = ArrayTyp::make(ArrayTyp::make(proj->intTyp));
    struct Case { Typ* t; const char* typDecl; const char* paramDecl; const char* base; };
    Case cases[] = {
        {proj->intTyp, nullptr, "jint", "jint"},
        {proj->voidTyp, nullptr, "void", nullptr},
        {string->typ, nullptr, "jstring", "jstring"},
        {clazz->typ, nullptr, "jclass", "jclass"},
        {object->typ, nullptr, "jobject", "jobject"},
        {vector->typ, "struct java_util_Vector", "java_util_Vector*", "java_util_Vector"},
        {int2, "struct jint2Array", "jint2Array*", "jint"},
        {ArrayTyp::make(object->typ), "struct jobject1Array", "jobject1Array*", "jobject"},
        {ArrayTyp::make(inner->typ), "struct p_Outer_Inner1Array", "p_Outer_Inner1Array*", "p_Outer_Inner"},
    };
    for (const Case& c : cases) {
        if (c.typDecl) {
            EXPECT_EQ(c.t->cTypDecl(), c.typDecl);
        } else {
            EXPECT_EQ(internal([&] { c.t->cTypDecl(); }), "cTypDecl");
        }
        EXPECT_EQ(c.t->cParamDecl(), c.paramDecl);
        if (c.base) {
            EXPECT_EQ(c.t->baseName(), c.base);
        }
    }
    EXPECT_EQ(inner->typ->cTypDecl(), "struct p_Outer_Inner");
    EXPECT_EQ(Predef::errTyp->baseName(), "");  // no native name: not a failure
    EXPECT_EQ(internal([&] { Predef::errTyp->cParamDecl(); }), "cParamDecl");
    Typ* fn = FunTyp::make({}, proj->voidTyp, nullptr);
    EXPECT_EQ(internal([&] { fn->cParamDecl(); }), "cParamDecl");
    EXPECT_EQ(internal([&] { proj->voidTyp->baseName(); }), "baseNamevoid");
}

TEST_F(TypTest, Descriptors) {
    ClassObj* inner = cls("Inner", a, object);
    inner->flatname = n("p.A$Inner");
    Typ* m = FunTyp::make({proj->intTyp, ArrayTyp::make(string->typ), inner->typ}, proj->voidTyp, nullptr);
    EXPECT_EQ(Typ::typeSig(m)->toString(), "(I[Ljava/lang/String;Lp/A$Inner;)V");
    EXPECT_EQ(static_cast<Name*>(proj->booleanTyp->signature())->toString(), "Z");
    EXPECT_EQ(internal([&] { Typ::typeSig(proj->nullTyp); }), "typeSig");
}

TEST_F(TypTest, ArrayTypes) {
    ArrayTyp* ints = ArrayTyp::make(proj->intTyp);
    EXPECT_EQ(ArrayTyp::make(proj->intTyp), ints);
    ArrayTyp* ints2 = ArrayTyp::make(ints);
    EXPECT_NE(ints2, ints);
    EXPECT_EQ(ints2->dimension(), 2);
    EXPECT_EQ(ints2->baseTyp(), proj->intTyp);
    EXPECT_EQ(ints2->elemTyp(), ints);
    EXPECT_EQ(ints->obj->name->toString(), "int[]");
    EXPECT_EQ(ints->obj->flatname->toString(), "jint1Array");
    EXPECT_EQ(ints->obj->owner, proj->rootPackage);
    EXPECT_EQ(ints->obj->locals, proj->arrayScope);
    EXPECT_EQ(ints->obj->superclass, object);
    EXPECT_EQ(ints->obj->modifiers, PUBLIC);
    EXPECT_EQ(ints->hashcode, ArrayTyp::hashCode(proj->intTyp));
    EXPECT_EQ(ArrayTyp::hashCode(nullptr), 17699473);
    EXPECT_EQ(ArrayTyp::make(ArrayTyp::make(object->typ))->obj->flatname->toString(), "jobject2Array");
    EXPECT_EQ(ints2->toString(), "int[][]");
    EXPECT_EQ(ArrayTyp::make(string->typ)->toString(), "java.lang.String[]");
}

TEST_F(TypTest, ArraySubtyping) {
    Typ* ints = ArrayTyp::make(proj->intTyp);
    Typ* strings = ArrayTyp::make(string->typ);
    Typ* objects = ArrayTyp::make(object->typ);
    struct Case { Typ* s; Typ* t; bool sub; };
    Case cases[] = {
        {ints, object->typ, true},
        {ints, cloneable->typ, true},
        {ints, serializable->typ, true},
        {ints, string->typ, false},
        {ints, ArrayTyp::make(ints), false},
        {ints, ArrayTyp::make(proj->longTyp), false},
        {ints, objects, false},
        {strings, objects, true},
        {ArrayTyp::make(strings), ArrayTyp::make(objects), true},
        {ArrayTyp::make(strings), objects, true},
        {objects, strings, false},
        {ArrayTyp::make(Predef::errTyp), ints, true},
        {ints, ArrayTyp::make(Predef::anyTyp), true},
        {ints, proj->intTyp, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.s->subtype(c.t), c.sub) << c.s->toString() << " <: " << c.t->toString();
}

TEST_F(TypTest, MethodTypes) {
    Typ* i = proj->intTyp;
    TypSet* io = make<TypSet>(ioException->typ, nullptr);
    FunTyp* plain = FunTyp::make({i, string->typ}, i, nullptr);
    FunTyp* throwing = FunTyp::make({i, string->typ}, i, io);
    EXPECT_EQ(FunTyp::make(std::vector<Typ*>{i, string->typ}, i, nullptr), plain);
    EXPECT_NE(plain, throwing);
    EXPECT_EQ(plain->hashcode, throwing->hashcode);  // the thrown set does not take part in the hash
    EXPECT_EQ(plain->hashcode, FunTyp::hashCode({i, string->typ}, i, nullptr) & FunTyp::FUN_HASH_MASK);
    EXPECT_EQ(FunTyp::make(std::vector<Typ*>{i, string->typ}, i, make<TypSet>(ioException->typ, nullptr)), throwing);
    EXPECT_EQ(FunTyp::make({}, i, nullptr)->toString(), "() -> int");
    EXPECT_EQ(throwing->toString(), "(int, java.lang.String) -> int throws java.io.IOException");
    EXPECT_EQ(throwing->argsToString(), "(int, java.lang.String)");
    EXPECT_EQ(plain->obj, proj->funTyp->obj);
    // More specific: contravariant arguments, covariant result, fewer exceptions.
    FunTyp* general = FunTyp::make({proj->longTyp, object->typ}, proj->longTyp, make<TypSet>(exception->typ, nullptr));
    FunTyp* specific = FunTyp::make({i, string->typ}, i, io);
    EXPECT_TRUE(general->subtype(specific) == false);
    EXPECT_TRUE(FunTyp::make({object->typ}, i, io)->subtype(FunTyp::make({string->typ}, proj->longTyp,
                                                                         make<TypSet>(exception->typ, nullptr))));
    EXPECT_FALSE(FunTyp::make({object->typ}, i, make<TypSet>(exception->typ, nullptr))
                     ->subtype(FunTyp::make({string->typ}, i, io)));
    EXPECT_TRUE(plain->subtype(Predef::errTyp));
    EXPECT_FALSE(plain->subtype(i));
    Enumeration* args = plain->argumentTypes();
    EXPECT_EQ(args->nextElement(), i);
    EXPECT_EQ(args->nextElement(), string->typ);
    EXPECT_FALSE(args->hasMoreElements());
    Enumeration* thrown = throwing->thrownExceptions();
    EXPECT_EQ(thrown->nextElement(), ioException->typ);
    EXPECT_EQ(thrown->nextElement(), nullptr);
    EXPECT_FALSE(proj->intTyp->argumentTypes()->hasMoreElements());
    EXPECT_FALSE(proj->intTyp->thrownExceptions()->hasMoreElements());
}

TEST_F(TypTest, ThrownTypeSets) {
    Typ* exc = exception->typ;
    Typ* io = ioException->typ;
    Typ* err = error->typ;
    TypSet* withException = TypSet::incl(nullptr, exc);
    EXPECT_EQ(TypSet::incl(withException, io), withException);
    TypSet* onlyException = TypSet::incl(TypSet::incl(nullptr, io), exc);
    EXPECT_EQ(TypSet::size(onlyException), 1);
    EXPECT_EQ(onlyException->typ, exc);
    TypSet* ioAndError = TypSet::incl(TypSet::incl(nullptr, err), io);
    TypSet* inter = TypSet::intersect(ioAndError, withException);
    EXPECT_EQ(TypSet::elems(inter), std::vector<Typ*>{io});
    EXPECT_EQ(TypSet::intersect(ioAndError, nullptr), nullptr);
    EXPECT_FALSE(TypSet::equals(TypSet::incl(TypSet::incl(nullptr, io), err), TypSet::incl(TypSet::incl(nullptr, err), io)));
    EXPECT_TRUE(TypSet::equals(nullptr, nullptr));
    EXPECT_TRUE(TypSet::subset(nullptr, withException));
    EXPECT_TRUE(TypSet::subset(ioAndError->next, ioAndError));
    EXPECT_FALSE(TypSet::subset(ioAndError, withException));
    EXPECT_TRUE(TypSet::elem(withException, io));
    EXPECT_FALSE(TypSet::elem(withException, err));
    EXPECT_TRUE(TypSet::intersects(TypSet::incl(nullptr, io), exc));
    EXPECT_FALSE(TypSet::intersects(TypSet::incl(nullptr, io), err));
    // excl shares what it does not change.
    EXPECT_EQ(TypSet::excl(ioAndError, io), ioAndError->next);
    EXPECT_EQ(TypSet::excl(ioAndError, clazz->typ), ioAndError);
    EXPECT_EQ(TypSet::inclWithEquals(ioAndError, io), ioAndError);
    EXPECT_EQ(TypSet::size(TypSet::inclWithEquals(ioAndError, exc)), 3);
}

}  // namespace
}  // namespace compiler
