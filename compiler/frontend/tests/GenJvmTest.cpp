#include <functional>
#include <sstream>

#include "compiler/frontend/tests/GenTestSupport.h"

namespace compiler::gentest {

// Methods generated straight through Gen and the items, written by the
// class-file writer, run on the JDK 17 JVM with full verification and
// disassembled by javap.
class GenJvmTest : public GenTest {
protected:
    Item* param(int i) { return LocalItem::make(0, params[i]->adr); }
    void konst(ConstTyp* c, Typ* as) { ImmediateItem::make(c)->load(as); }
    void done() {
        Gen::endScopes(0);
        Item::release();
    }
    // Generates a method once, and again with long jumps when an offset overflowed.
    void generate(const std::function<void(bool)>& gen) {
        gen(false);
        if (Gen::code->fatCode) gen(true);
    }
};

TEST_F(GenJvmTest, GeneratedMethodsVerifyAndRun) {
    proj->switches->debugInfo = true;
    constructor();

    // static int many(int x): 300 more int locals; x + 5 through the widest one.
    begin("many", {proj->intTyp}, proj->intTyp);
    std::vector<VarObj*> v;
    for (int i = 0; i < 300; i++) {
        v.push_back(local(("l" + std::to_string(i)).c_str(), proj->intTyp));
        Gen::letUninit(v.back()->adr);
    }
    param(0)->load(proj->intTyp);
    LocalItem::make(0, v[0]->adr)->store(proj->intTyp);
    LocalItem::make(0, v[0]->adr)->load(proj->intTyp);
    LocalItem::make(0, v[299]->adr)->store(proj->intTyp);
    LocalItem::make(0, v[299]->adr)->incr(5);
    LocalItem::make(0, v[0]->adr)->incr(-3);
    LocalItem::make(0, v[299]->adr)->load(proj->intTyp);
    Gen::emitop(ireturn);
    done();
    FunObj* many = static_cast<FunObj*>(Gen::code->owner);
    EXPECT_EQ(Gen::code->max_locals, 301);

    // static int max(int a, int b): if (a > b) return a; return b;
    FunObj* max = begin("max", {proj->intTyp, proj->intTyp}, proj->intTyp);
    param(0)->load(proj->intTyp);
    param(1)->load(proj->intTyp);
    Label* no = CondItem::make(if_icmpgt)->jumpFalse();
    param(0)->load(proj->intTyp);
    Gen::emitop(ireturn);
    Gen::resolve(no);
    param(1)->load(proj->intTyp);
    Gen::emitop(ireturn);
    done();

    // static boolean less(int a, int b): return a < b;
    FunObj* less = begin("less", {proj->intTyp, proj->intTyp}, proj->booleanTyp);
    param(0)->load(proj->intTyp);
    param(1)->load(proj->intTyp);
    CondItem::make(if_icmplt)->load(proj->booleanTyp);
    Gen::emitop(ireturn);
    done();

    // static boolean isNull(Object o): return o == null;
    FunObj* isNull = begin("isNull", {proj->objectTyp}, proj->booleanTyp);
    param(0)->load(proj->objectTyp);
    CondItem::make(if_acmp_null)->load(proj->booleanTyp);
    Gen::emitop(ireturn);
    done();

    // static int far(int n): int s = 0; for (int i = 0; i < n; i++) { s += 1 (13400 times) } return s;
    FunObj* far = nullptr;
    generate([&](bool fat) {
        far = begin("far", {proj->intTyp}, proj->intTyp, fat);
        VarObj* s = local("s", proj->intTyp);
        VarObj* i = local("i", proj->intTyp);
        ImmediateItem::loadIntConst(0);
        LocalItem::make(0, s->adr)->store(proj->intTyp);
        ImmediateItem::loadIntConst(0);
        LocalItem::make(0, i->adr)->store(proj->intTyp);
        int32_t start = Gen::curPc();
        LocalItem::make(0, i->adr)->load(proj->intTyp);
        param(0)->load(proj->intTyp);
        Label* exit = CondItem::make(if_icmplt)->jumpFalse();
        for (int k = 0; k < 13400; k++) LocalItem::make(0, s->adr)->incr(1);
        LocalItem::make(0, i->adr)->incr(1);
        Gen::resolve(Gen::branch(goto_), start);
        Gen::resolve(exit);
        LocalItem::make(0, s->adr)->load(proj->intTyp);
        Gen::emitop(ireturn);
        done();
    });
    EXPECT_TRUE(far->code->fatCode);

    // static long lmath(long a, long b): ((a * b + a / b - a % b) << 3) ^ -1
    FunObj* lmath = begin("lmath", {proj->longTyp, proj->longTyp}, proj->longTyp);
    param(0)->load(proj->longTyp), param(1)->load(proj->longTyp), Gen::emitop(lmul);
    param(0)->load(proj->longTyp), param(1)->load(proj->longTyp), Gen::emitop(ldiv), Gen::emitop(ladd);
    param(0)->load(proj->longTyp), param(1)->load(proj->longTyp), Gen::emitop(lmod), Gen::emitop(lsub);
    ImmediateItem::loadIntConst(3), Gen::emitop(lshl);
    Gen::emitMinusOne(LONGcode), Gen::emitop(lxor);
    Gen::emitop(lreturn);
    done();

    // static double dmath(double x): x * 2.5 + 1.0 / x - x % 3.0, and (int) of it as a long
    FunObj* dmath = begin("dmath", {proj->doubleTyp}, proj->doubleTyp);
    param(0)->load(proj->doubleTyp), konst(DoubleConst::make(DOUBLE, 2.5), proj->doubleTyp), Gen::emitop(dmul);
    konst(DoubleConst::make(DOUBLE, 1.0), proj->doubleTyp), param(0)->load(proj->doubleTyp), Gen::emitop(ddiv);
    Gen::emitop(dadd);
    param(0)->load(proj->doubleTyp), konst(DoubleConst::make(DOUBLE, 3.0), proj->doubleTyp), Gen::emitop(dmod);
    Gen::emitop(dsub);
    Gen::emitop(dreturn);
    done();

    // main: print constants of every form, then the results of the methods.
    begin("main", {ArrayTyp::make(proj->stringTyp)}, proj->voidTyp);
    std::ostringstream want;
    for (int32_t k : {-1, 5, 6, -128, 128, -32768, 32768, 100000}) {
        print(proj->intTyp, [&] { ImmediateItem::loadIntConst(k); });
        want << k << "\n";
    }
    for (int64_t k : {0LL, 1LL, 2LL, -1LL, 1234567890123LL}) {
        print(proj->longTyp, [&] { konst(LongConst::make(LONG, k), proj->longTyp); });
        want << k << "\n";
    }
    for (auto [k, text] : {std::pair{0.0f, "0.0"}, {-0.0f, "-0.0"}, {2.0f, "2.0"}, {3.5f, "3.5"}}) {
        print(proj->floatTyp, [&] { konst(FloatConst::make(FLOAT, k), proj->floatTyp); });
        want << text << "\n";
    }
    for (auto [k, text] : {std::pair{1.0, "1.0"}, {2.0, "2.0"}, {-0.0, "-0.0"}}) {
        print(proj->doubleTyp, [&] { konst(DoubleConst::make(DOUBLE, k), proj->doubleTyp); });
        want << text << "\n";
    }
    print(proj->stringTyp, [&] { konst(StringConst::make(CLASS, u"h\u00e9\u20ac"), proj->stringTyp); });
    want << "h\u00e9\u20ac\n";
    // A constant whose pool index lies above 255.
    for (int k = 0; k < 300; k++) Gen::pool->put(IntConst::make(INT, 5000000 + k));
    print(proj->intTyp, [&] { ImmediateItem::loadIntConst(7777777); });
    want << "7777777\n";
    // (byte) 200 folded at compile time.
    print(proj->intTyp, [&] {
        ImmediateItem* c = ImmediateItem::make(IntConst::make(INT, 200));
        c->coerce(c->value, INTcode, BYTEcode)->load(proj->byteTyp);
    });
    want << "-56\n";

    auto call = [&](FunObj* f, Typ* res, std::function<void()> args) {
        print(res, [&] {
            args();
            BasedItem::make(0, f)->invoke();
        });
    };
    call(many, proj->intTyp, [] { ImmediateItem::loadIntConst(7); });
    call(max, proj->intTyp, [] { ImmediateItem::loadIntConst(3), ImmediateItem::loadIntConst(9); });
    call(max, proj->intTyp, [] { ImmediateItem::loadIntConst(9), ImmediateItem::loadIntConst(3); });
    call(less, proj->booleanTyp, [] { ImmediateItem::loadIntConst(1), ImmediateItem::loadIntConst(2); });
    call(less, proj->booleanTyp, [] { ImmediateItem::loadIntConst(2), ImmediateItem::loadIntConst(1); });
    call(isNull, proj->booleanTyp, [] { Gen::emitop(aconst_null); });
    call(isNull, proj->booleanTyp, [&] { konst(StringConst::make(CLASS, u"x"), proj->stringTyp); });
    call(far, proj->intTyp, [] { ImmediateItem::loadIntConst(3); });
    call(lmath, proj->longTyp, [&] {
        konst(LongConst::make(LONG, 100), proj->longTyp);
        konst(LongConst::make(LONG, 7), proj->longTyp);
    });
    call(dmath, proj->doubleTyp, [&] { konst(DoubleConst::make(DOUBLE, 4.0), proj->doubleTyp); });
    want << "12\n9\n9\ntrue\nfalse\ntrue\nfalse\n40200\n-5697\n9.25\n";
    Gen::emitop(return_);
    done();

    write();
    EXPECT_EQ(java(), want.str());

    std::string code = javap("-c -l -p");
    auto has = [&](const std::string& text) {
        EXPECT_NE(code.find(text), std::string::npos) << "javap shows no \"" << text << "\":\n" << code;
    };
    for (const char* text : {"iconst_m1", "iconst_5", "bipush        6", "bipush        -128", "sipush        128",
                             "sipush        -32768", "ldc           #", "ldc_w         #", "ldc2_w        #",
                             "lconst_0", "lconst_1", "fconst_0", "fconst_2", "dconst_1",
                             "iinc          1, -3", "ifnonnull", "if_icmple", "if_icmpge", "goto_w",
                             "invokestatic", "LocalVariableTable"})
        has(text);
    has("istore_w      300");  // javap shows wide forms with a _w suffix
    has("iinc_w        300, 5");
    // far: the loop test became "opposite condition over a goto_w", the back edge a goto_w.
    size_t at = code.find("public static int far(int);");
    ASSERT_NE(at, std::string::npos);
    std::string farCode = code.substr(at, code.find("public static long lmath", at) - at);
    size_t cond = farCode.find("if_icmplt");
    ASSERT_NE(cond, std::string::npos) << farCode.substr(0, 600);
    EXPECT_NE(farCode.find("goto_w", cond), std::string::npos);
    EXPECT_NE(farCode.find("goto_w", farCode.find("goto_w", cond) + 1), std::string::npos);
}

}  // namespace compiler::gentest
