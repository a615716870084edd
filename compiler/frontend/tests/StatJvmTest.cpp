// Statements attributed, checked and generated into a class that runs on
// the JDK 17 JVM with full verification, printing what the same program
// compiled by javac prints.
#include <fstream>

#include "compiler/frontend/tests/StatTestSupport.h"

namespace compiler::stattest {

namespace {

// The reference program. ProgramsRunAsJavacCompiledThem builds the same methods by hand and
// compares the two outputs as text, so a change to a method, a constant or the order of calls in
// main has to be made in both places.
const char* const javaSource = R"(public class GenRun {
    static void loops(int n) {
        int s = 0; int i = 0;
        outer: while (i < n) {
            i++;
            int j = 0;
            for (;;) {
                j++;
                if (j > i) continue outer;
                if (j == 4) break outer;
                s = s + j;
            }
        }
        System.out.println(s);
        int d = 0;
        do { d++; if (d < 5) continue; d = d + 10; } while (d < 30);
        System.out.println(d);
    }
    static int dense(int k) {
        int r = 0;
        switch (k) {
            case 1: r = r + 1;
            case 2: r = r + 2; break;
            default: r = r + 100;
            case 3: r = r + 3; break;
            case 4: r = 4;
        }
        return r;
    }
    static int sparse(int k) {
        switch (k) {
            case 2147483647: return 1;
            case -2147483648: return 2;
            case -5: return 3;
            case 1000000: return 4;
        }
        return 0;
    }
    static int fin(int n) {
        int r = 0;
        for (int i = 0; i < n; i++) {
            try {
                try {
                    if (i == 1) continue;
                    if (i == 3) break;
                    if (n == 3) if (i == 2) return r + 1000;
                    r = r + 1;
                } finally {
                    System.out.println(i + 10);
                }
            } finally {
                System.out.println(i + 100);
            }
        }
        return r;
    }
    static int thrower(int n) {
        try {
            try {
                if (n > 0) throw null;
                return 0;
            } finally {
                if (n > 1) System.out.println(n / (n - n));
            }
        } catch (ArithmeticException e) {
            return 2;
        } catch (NullPointerException e) {
            return 1;
        }
    }
    static int sync(Object o, int n) {
        synchronized (o) {
            if (n == 0) return 1;
            if (n == 1) System.out.println(n / (n - n));
        }
        return 2;
    }
    static void arrays() {
        int[][] m = {{1, 2, 3}, {}, {-7}};
        System.out.println(m.length);
        System.out.println(m[0][2]);
        System.out.println(m[1].length);
        System.out.println(m[2][0]);
    }
    public static void main(String[] a) {
        loops(3); loops(5);
        System.out.println(dense(-1)); System.out.println(dense(0)); System.out.println(dense(1));
        System.out.println(dense(2)); System.out.println(dense(3)); System.out.println(dense(4));
        System.out.println(dense(5));
        System.out.println(sparse(2147483647)); System.out.println(sparse(-2147483648));
        System.out.println(sparse(-5)); System.out.println(sparse(1000000)); System.out.println(sparse(0));
        System.out.println(fin(5)); System.out.println(fin(3));
        System.out.println(thrower(0)); System.out.println(thrower(1)); System.out.println(thrower(2));
        System.out.println(sync(a, 0)); System.out.println(sync(a, 2));
        try { System.out.println(sync(a, 1)); } catch (ArithmeticException e) { System.out.println(99); }
        System.out.println(sync(a, 0));
        arrays();
    }
}
)";

}  // namespace

// Expressions are stand-alone closures: a Push emits the instructions that leave a value on the
// operand stack, and a Leaf wraps it, with a type, as a tree node. The statements around them are
// the real nodes under test. Closures run during generation, not while the tree is being built,
// and method() takes each body through attribution, reachability and generation in that order.
// Positions are 0 where no message is expected.
class StatJvmTest : public StatTest {
protected:
    using Push = std::function<void()>;
    Typ* intT() { return proj->intTyp; }
    // The address is read when the closure runs. At building time the variable has no slot yet,
    // since decl assigns one during generation.
    Push ld(VarObj* v) {
        return [this, v] { LocalItem::make(0, v->adr)->load(v->typ); };
    }
    // Looks up params at the time it runs, so it means a parameter of the method being generated
    // then.
    Push ldParam(int i) {
        return [this, i] { LocalItem::make(0, params[i]->adr)->load(params[i]->typ); };
    }
    static Push k(int32_t c) {
        return [c] { ImmediateItem::loadIntConst(c); };
    }
    // The operands go on the stack in the order a, b, as isub and idiv need. Calls nest: n / (n -
    // n) is an idiv whose second operand is an op with isub.
    static Push op(Push a, int32_t opcode, Push b) {
        return [a, opcode, b] {
            a();
            b();
            Gen::emitop(opcode);
        };
    }
    // The opcode states the condition as it holds in the source: if_icmpgt with j and i means j >
    // i, and the statement under the If runs when that is true.
    Leaf* cond(Push a, int32_t opcode, Push b) { return cmp(0, a, opcode, b); }
    // An int expression (for return).
    Leaf* value(Push p) {
        // The item says that the value is already on the operand stack, where p has left it.
        return make<Leaf>(0, intT(), [p] {
            p();
            return Item::stackItem();
        });
    }
    Leaf* set(VarObj* v, Push p) {
        return make<Leaf>(0, proj->voidTyp, [this, v, p] {
            p();
            LocalItem::make(0, v->adr)->store(v->typ);
            return Item::voidItem();
        });
    }
    // The slot has to exist before it can be entered or marked unassigned. The initial value is
    // stored at once, so later loads read an assigned slot. A decl in a loop body, like that of j
    // in loops, stores its value anew in each pass.
    Leaf* decl(VarObj* v, int32_t init) {
        return make<Leaf>(0, proj->voidTyp, [this, v, init] {
            v->adr = Gen::newLocal(v->typ);
            Gen::enterLocal(v);
            Gen::letUninit(v->adr);
            ImmediateItem::loadIntConst(init);
            LocalItem::make(0, v->adr)->store(v->typ);
            return Item::voidItem();
        });
    }
    Leaf* prt(Push p) {
        return make<Leaf>(0, proj->voidTyp, [this, p] {
            print(intT(), p);
            return Item::voidItem();
        });
    }
    // Pushes the arguments from left to right and then invokes f, with no receiver, because the
    // methods called are static. A result stays on the stack for whoever runs the closure.
    Push call(FunObj* f, std::vector<Push> args) {
        return [f, args] {
            for (const Push& a : args) a();
            BasedItem::make(0, f)->invoke();
        };
    }
    // For calls to void methods. It reports that nothing is left on the stack, so a call with a
    // result belongs in prt instead.
    Leaf* exec(Push p) {
        return make<Leaf>(0, proj->voidTyp, [p] {
            p();
            return Item::voidItem();
        });
    }
    // Takes the label both as a node and as a number stored in val. The default group has a null
    // pat and passes 0.
    Case* caseOf(AST* pat, int32_t val, std::initializer_list<AST*> stats) {
        auto* l = make<ASTS>();
        for (AST* s : stats) l->append(s);
        Case* c = make<Case>(0, pat, l);
        c->val = val;
        return c;
    }
    Switch* switchOn(AST* sel, std::initializer_list<Case*> cases) {
        auto* l = make<ASTS>();
        for (Case* c : cases) l->append(c);
        return make<Switch>(0, sel, l);
    }

    // Attributes, checks and generates a method body.
    FunObj* method(const char* name, std::vector<Typ*> args, Typ* res, std::function<Seq*()> body) {
        // The method is opened before the callback builds its tree. The callback of arrays uses
        // methodEnv while it builds, so this order matters.
        FunObj* f = begin(name, args, res);
        Seq* b = body();
        attrBody(b, res);
        b->alive();
        // The programs are valid, so any message is a failure. The name tells which method it came
        // from.
        EXPECT_EQ(messages(), "") << name;
        b->gen();
        // Added where control can fall off the end. This form returns no value, so it suits void
        // methods; the int methods here end in a return on each path.
        if (Gen::alive) Gen::emitop(Gen::return_);
        Gen::endScopes(0);
        Item::release();
        return f;
    }
};

// Generates the methods of javaSource from hand-built trees, writes the class, compiles the
// reference with javac and requires equal output from both. Methods come before main, which needs
// their FunObj to call them. The last checks look at the instructions, because equal output alone
// would not show which forms the generator chose.
TEST_F(StatJvmTest, ProgramsRunAsJavacCompiledThem) {
    constructor();
    Typ* V = proj->voidTyp;
    Typ* I = intT();

    // loops(3) adds 1, then 1+2, then 1+2+3 and prints 10. loops(5) adds another 1+2+3 for i = 4,
    // then j reaches 4 and breaks out with 16. The do loop continues up to d = 4, then goes 15,
    // 26, 37 and prints 37.
    FunObj* loops = method("loops", {I}, V, [&] {
        VarObj *s = var("s"), *i = var("i"), *j = var("j"), *d = var("d");
        // No initializer, condition or step: the loop can be left just through the two jumps to
        // the outer label.
        auto* inner = make<ForLoop>(0, nullptr, nullptr, nullptr,
                                    seq(0, {set(j, op(ld(j), Gen::iadd, k(1))),
                                            make<If>(0, cond(ld(j), Gen::if_icmpgt, ld(i)), make<Continue>(0, n("outer"))),
                                            make<If>(0, cond(ld(j), Gen::if_icmpeq, k(4)), make<Break>(0, n("outer"))),
                                            set(s, op(ld(s), Gen::iadd, ld(j)))}));
        auto* outer = make<WhileLoop>(0, cond(ld(i), Gen::if_icmplt, ldParam(0)),
                                      seq(0, {set(i, op(ld(i), Gen::iadd, k(1))), decl(j, 0), inner}));
        // The continue has to go to the condition at the bottom, not to the top of the body.
        auto* doLoop = make<DoLoop>(0,
                                    seq(0, {set(d, op(ld(d), Gen::iadd, k(1))),
                                            make<If>(0, cond(ld(d), Gen::if_icmplt, k(5)), make<Continue>(0, nullptr)),
                                            set(d, op(ld(d), Gen::iadd, k(10)))}),
                                    cond(ld(d), Gen::if_icmplt, k(30)));
        return seq(0, {decl(s, 0), decl(i, 0), make<Labelled>(0, n("outer"), outer), prt(ld(s)), decl(d, 0), doLoop,
                       prt(ld(d))});
    });

    // The default group stands in the middle and falls into case 3, so 0, -1 and 5 give 100 + 3 =
    // 103. Case 1 falls into case 2 and gives 1 + 2 = 3. The labels 1 to 4 have no gaps, which
    // suits a tableswitch.
    FunObj* dense = method("dense", {I}, I, [&] {
        VarObj* r = var("r");
        auto add = [&](int32_t c) { return set(r, op(ld(r), Gen::iadd, k(c))); };
        Switch* sw = switchOn(value(ldParam(0)), {caseOf(intConst(0, 1), 1, {add(1)}),
                                                  caseOf(intConst(0, 2), 2, {add(2), make<Break>(0, nullptr)}),
                                                  caseOf(nullptr, 0, {add(100)}),
                                                  caseOf(intConst(0, 3), 3, {add(3), make<Break>(0, nullptr)}),
                                                  caseOf(intConst(0, 4), 4, {set(r, k(4))})});
        return seq(0, {decl(r, 0), sw, make<Return>(0, value(ld(r)))});
    });

    // The labels span the whole int range, so their distance, 4294967295, overflows 32 bits and a
    // table is out of the question. They are also given out of order, while the JVM wants the keys
    // of a lookupswitch sorted.
    FunObj* sparse = method("sparse", {I}, I, [&] {
        auto ret = [&](int32_t c) { return make<Return>(0, value(k(c))); };
        Switch* sw = switchOn(value(ldParam(0)), {caseOf(intConst(0, INT32_MAX), INT32_MAX, {ret(1)}),
                                                  caseOf(intConst(0, INT32_MIN), INT32_MIN, {ret(2)}),
                                                  caseOf(intConst(0, -5), -5, {ret(3)}),
                                                  caseOf(intConst(0, 1000000), 1000000, {ret(4)})});
        return seq(0, {sw, make<Return>(0, value(k(0)))});
    });

    // Three kinds of jump leave two nested finally blocks. fin(5) continues at i = 1 and breaks at
    // i = 3, prints 10, 100, 11, 101, 12, 102, 13, 103 and returns 2. fin(3) returns at i = 2 with
    // r = 1, so the value is 1001, worked out before 12 and 102 are printed.
    FunObj* fin = method("fin", {I}, I, [&] {
        VarObj *r = var("r"), *i = var("i");
        Seq* body = seq(0, {make<If>(0, cond(ld(i), Gen::if_icmpeq, k(1)), make<Continue>(0, nullptr)),
                            make<If>(0, cond(ld(i), Gen::if_icmpeq, k(3)), make<Break>(0, nullptr)),
                            make<If>(0, cond(ldParam(0), Gen::if_icmpeq, k(3)),
                                     make<If>(0, cond(ld(i), Gen::if_icmpeq, k(2)),
                                              make<Return>(0, value(op(ld(r), Gen::iadd, k(1000)))))),
                            set(r, op(ld(r), Gen::iadd, k(1)))});
        // Prints i + 10, and the outer one i + 100, so the output shows both the order of the
        // blocks and the pass of the loop they ran in.
        Try* innerTry = tryStat(0, body, {}, seq(0, {prt(op(ld(i), Gen::iadd, k(10)))}));
        Try* outerTry = tryStat(0, seq(0, {innerTry}), {}, seq(0, {prt(op(ld(i), Gen::iadd, k(100)))}));
        auto* e1 = make<ASTS>(decl(i, 0));
        // The continue in the body has to run both finally blocks and then this step. If it missed
        // the step, i would stay at 1.
        auto* e3 = make<ASTS>(set(i, op(ld(i), Gen::iadd, k(1))));
        auto* loop = make<ForLoop>(0, e1, cond(ld(i), Gen::if_icmplt, ldParam(0)), e3, seq(0, {outerTry}));
        return seq(0, {decl(r, 0), loop, make<Return>(0, value(ld(r)))});
    });

    // With n = 0 the body returns 0. With n = 1 the NullPointerException passes through the
    // finally block and gives 1. With n = 2 the finally block divides 2 by 0, and its
    // ArithmeticException replaces the first one and gives 2.
    FunObj* thrower = method("thrower", {I}, I, [&] {
        // Throwing null makes the JVM raise a NullPointerException, so no exception object has to
        // be built.
        Leaf* null = make<Leaf>(0, proj->nullTyp, [] {
            Gen::emitop(Gen::aconst_null);
            return Item::stackItem();
        });
        Try* inner = tryStat(0,
                             seq(0, {make<If>(0, cond(ldParam(0), Gen::if_icmpgt, k(0)), make<Throw>(0, null)),
                                     make<Return>(0, value(k(0)))}),
                             {}, seq(0, {make<If>(0, cond(ldParam(0), Gen::if_icmpgt, k(1)),
                                                  prt(op(ldParam(0), Gen::idiv, op(ldParam(0), Gen::isub, ldParam(0)))))}));
        Try* outer = tryStat(0, seq(0, {inner}),
                             {catcher(0, arithEx, seq(0, {make<Return>(0, value(k(2)))})),
                              catcher(0, npeEx, seq(0, {make<Return>(0, value(k(1)))}))},
                             nullptr);
        // Nothing follows the try: its body and both handlers end in a return or a throw, so the
        // end of the method is dead.
        return seq(0, {outer});
    });

    // Leaves the block in three ways: by return for n = 0, by the ArithmeticException of 1 / 0 for
    // n = 1, and off its end for n = 2. The monitor has to be released on each of them.
    FunObj* sync = method("sync", {proj->objectTyp, I}, I, [&] {
        Leaf* lock = make<Leaf>(0, proj->objectTyp, [this] {
            LocalItem::make(0, params[0]->adr)->load(proj->objectTyp);
            return Item::stackItem();
        });
        Seq* body = seq(0, {make<If>(0, cond(ldParam(1), Gen::if_icmpeq, k(0)), make<Return>(0, value(k(1)))),
                            make<If>(0, cond(ldParam(1), Gen::if_icmpeq, k(1)),
                                     prt(op(ldParam(1), Gen::idiv, op(ldParam(1), Gen::isub, ldParam(1)))))});
        return seq(0, {make<Synchronized>(0, lock, body), make<Return>(0, value(k(2)))});
    });

    // Prints 3, 3, 0 and -7: the number of rows, the last element of the first row, the length of
    // the empty row and the single element of the last.
    FunObj* arrays = method("arrays", {}, V, [&] {
        Typ* ints = ArrayTyp::make(I);
        Typ* matrix = ArrayTyp::make(ints);
        auto* m = make<VarObj>(0, n("m"), matrix, self);
        auto* row0 = make<Aggregate>(0, make<ASTS>(intConst(0, 1), intConst(0, 2), intConst(0, 3)), nullptr);
        auto* row1 = make<Aggregate>(0, nullptr, nullptr);
        auto* row2 = make<Aggregate>(0, make<ASTS>(intConst(0, -7)), nullptr);
        auto* init = make<Aggregate>(0, make<ASTS>(row0, row1, row2), nullptr);
        // Allocates the slot for m and stores the generated array in it. The leaves below read
        // m->adr, so this has to be the first statement.
        Leaf* store = make<Leaf>(0, V, [this, m, init, matrix] {
            m->adr = Gen::newLocal(matrix);
            Gen::enterLocal(m);
            init->gen()->load(matrix);
            LocalItem::make(0, m->adr)->store(matrix);
            return Item::voidItem();
        });
        store->attr(methodEnv, VAL, V);
        // init hangs in the closure of store and is not a child in the tree, so attrBody does not
        // get to it. It is attributed here by hand, with the matrix type that its rows take their
        // own type from.
        init->attr(methodEnv, VAL, matrix);
        // Loads one row of m and hands it to then, which finds the row on the stack and replaces
        // it with an int: its length or one of its elements.
        auto elem = [&](int row, Push then) {
            return [this, m, matrix, row, then] {
                LocalItem::make(0, m->adr)->load(matrix);
                ImmediateItem::loadIntConst(row);
                Gen::emitop(Gen::aaload);
                then();
            };
        };
        Push length = [] { Gen::emitop(Gen::arraylength); };
        Push at2 = [] {
            ImmediateItem::loadIntConst(2);
            Gen::emitop(Gen::iaload);
        };
        Push at0 = [] {
            ImmediateItem::loadIntConst(0);
            Gen::emitop(Gen::iaload);
        };
        return seq(0, {store,
                       prt([this, m, matrix] {
                           LocalItem::make(0, m->adr)->load(matrix);
                           Gen::emitop(Gen::arraylength);
                       }),
                       prt(elem(0, at2)), prt(elem(1, length)), prt(elem(2, at0))});
    });

    Typ* args = ArrayTyp::make(proj->stringTyp);
    // The calls follow the order of main in javaSource, since the outputs are compared as one
    // string.
    method("main", {args}, V, [&] {
        std::vector<AST*> s = {exec(call(loops, {k(3)})), exec(call(loops, {k(5)}))};
        for (int32_t x : {-1, 0, 1, 2, 3, 4, 5}) s.push_back(prt(call(dense, {k(x)})));
        for (int32_t x : {INT32_MAX, INT32_MIN, -5, 1000000, 0}) s.push_back(prt(call(sparse, {k(x)})));
        for (int32_t x : {5, 3}) s.push_back(prt(call(fin, {k(x)})));
        for (int32_t x : {0, 1, 2}) s.push_back(prt(call(thrower, {k(x)})));
        for (int32_t x : {0, 2}) s.push_back(prt(call(sync, {ldParam(0), k(x)})));
        // For n = 1 the division throws inside the synchronized block of sync, before anything is
        // printed, so the handler's 99 is the one line that this statement adds.
        s.push_back(tryStat(0, seq(0, {prt(call(sync, {ldParam(0), k(1)}))}),
                            {catcher(0, arithEx, seq(0, {prt(k(99))}))}, nullptr));
        s.push_back(prt(call(sync, {ldParam(0), k(0)})));
        s.push_back(exec(call(arrays, {})));
        // seq takes a fixed list, while the calls were gathered in loops, so the vector is put
        // into an empty sequence afterwards.
        Seq* body = seq(0, {});
        body->stats = s;
        return body;
    });
    write();

    // The reference goes into a directory of its own, so that its GenRun.class does not land in
    // tmp itself.
    std::filesystem::path ref = tmp / "javac";
    std::filesystem::create_directories(ref);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before javac reads it. The file has to bear the name of the public class.
    std::ofstream(ref / "GenRun.java") << javaSource;
    std::string out;
    ASSERT_EQ(runCommand(javaTool("javac") + " -d " + ref.string() + " " + (ref / "GenRun.java").string(), out), 0) << out;
    std::string expected;
    // Runs the reference with the same full verification. If it fails there is nothing to compare
    // with, hence the assertion.
    ASSERT_EQ(runCommand(javaTool("java") + " -Xverify:all -cp " + ref.string() + " GenRun", expected), 0) << expected;

    // fin(3) returns 1001 through both finally blocks.
    EXPECT_NE(expected.find("\n102\n1001\n"), std::string::npos) << expected;
    EXPECT_EQ(java(), expected);
    std::string code = javap();
    EXPECT_NE(code.find("tableswitch"), std::string::npos);
    EXPECT_NE(code.find("lookupswitch"), std::string::npos);
    // A finally block with code of its own becomes a subroutine, called by jsr and left by ret.
    // The JVM accepts these instructions in older class file formats only, so the format of the
    // written class and this layout depend on each other.
    EXPECT_NE(code.find("jsr"), std::string::npos);
    EXPECT_NE(code.find("ret "), std::string::npos);
    EXPECT_NE(code.find("monitorexit"), std::string::npos);
}

// The layouts of the edge cases, byte by byte.
TEST_F(StatJvmTest, TryAndSynchronizedLayouts) {
    Typ* V = proj->voidTyp;
    Typ* I = intT();
    // Stands for f() as a single nop, so that the block's place in the bytes is easy to find. It
    // hides the member function of the same name.
    auto call = [&](int line) {
        return make<Leaf>(at(line), V, [] {
            Gen::emitop(Gen::nop);
            return Item::voidItem();
        });
    };
    // try { } catch (RuntimeException e) { } finally { f(); }: the finally block inline, no entries.
    method("a", {}, V, [&] {
        return seq(0, {tryStat(0, seq(0, {}), {catcher(0, runtimeEx, seq(0, {}))}, seq(0, {call(0)}))});
    });
    EXPECT_EQ(bytes(), (std::vector<int>{nop, return_}));
    // The empty body cannot throw, so neither the RuntimeException clause nor a catch-all gets an
    // entry in the exception table.
    EXPECT_EQ(Gen::code->ncatches, 0);

    // synchronized (o) { }: no handler.
    method("b", {proj->objectTyp}, V, [&] {
        Leaf* lock = make<Leaf>(0, proj->objectTyp, [this] {
            LocalItem::make(0, params[0]->adr)->load(proj->objectTyp);
            return Item::stackItem();
        });
        return seq(0, {make<Synchronized>(0, lock, seq(0, {}))});
    });
    // The parameter is in local 0. The lock is copied to local 1 and read back from there for both
    // monitor instructions, so the expression is evaluated once and exit releases the object that
    // was entered.
    EXPECT_EQ(bytes(), (std::vector<int>{aload_0, astore_1, aload_1, monitorenter, aload_1, monitorexit, return_}));
    EXPECT_EQ(Gen::code->ncatches, 0);

    // try { return 5; } finally { f(); }: the value waits in a local while the subroutine runs.
    method("c", {}, I, [&] {
        return seq(0, {tryStat(0, seq(0, {make<Return>(0, value(k(5)))}), {}, seq(0, {call(0)}))});
    });
    // Branch offsets count from the jsr itself: 2 + 11 and 8 + 5 both lead to the subroutine at
    // 13. Local 0 keeps the returned value, local 1 the exception that is rethrown and local 2 the
    // return address.
    EXPECT_EQ(bytes(), (std::vector<int>{iconst_5, istore_0, jsr, 0, 11, iload_0, ireturn,  // body
                                         astore_1, jsr, 0, 5, aload_1, athrow,               // catch-all
                                         astore_2, nop, ret, 2}));                            // subroutine
    ASSERT_EQ(Gen::code->ncatches, 1);
    // Type 0 in the exception table catches every exception.
    EXPECT_EQ(Gen::code->exc_catch_type[0], 0);

    // With 300 locals in use the return address lands above register 255: wide ret.
    method("d", {}, V, [&] {
        // Fills locals 0 to 299, as the method is static and has no parameters. The slot for a
        // rethrown exception is then 300 and the one for the return address 301.
        Leaf* many = make<Leaf>(0, V, [this] {
            for (int i = 0; i < 300; i++) local(("l" + std::to_string(i)).c_str(), proj->intTyp);
            return Item::voidItem();
        });
        return seq(0, {many, tryStat(0, seq(0, {call(0)}), {}, seq(0, {call(0)}))});
    });
    std::vector<int> b = bytes();
    // Keeps the slice below inside the vector.
    ASSERT_GE(b.size(), 6u);
    // The operand is two bytes, high one first: 1 * 256 + 45 = 301. The very last byte is left
    // out, being the return that method() adds after the subroutine.
    EXPECT_EQ(std::vector<int>(b.end() - 5, b.end() - 1), (std::vector<int>{wide, ret, 1, 45}));
}

}  // namespace compiler::stattest
