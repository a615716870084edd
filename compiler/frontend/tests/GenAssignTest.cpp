/*
 * Tests how the generator tracks definite assignment of locals and blank finals, and which
 * register ranges it records for the debug variable table. Statements are closures: building one
 * emits nothing, calling it emits the bytecode. The table-driven test opens a method, declares
 * locals, runs the closure and ends the method, then compares the logged pairs of error number and
 * position; the later tests also drive the range and set operations directly. Gen keeps its state
 * in static members, so the helpers must run in program order and a method must be open before a
 * local is declared.
 */
#include <functional>

#include "compiler/frontend/tests/GenTestSupport.h"

namespace compiler::gentest {

using ::testing::ElementsAre;
using Stat = std::function<void()>;

// Statements built from the generator's primitives, as the statement
// generators will: the condition is the boolean parameter `c`.
class GenAssignTest : public GenTest {
public:
    // Replaced by each method() call. The branch and loop closures read it through `this` when
    // they run, not when they are built, so method() has to come first.
    VarObj* c = nullptr;

    void method() {
        begin("m", {proj->booleanTyp}, proj->voidTyp);
        c = params[0];
    }
    // Runs at once rather than as a Stat, so the local exists before any closure that refers to
    // it. letUninit enters the new address among the unassigned variables.
    VarObj* declare(const char* name, int32_t mods = 0) {
        VarObj* v = local(name, proj->intTyp, mods);
        Gen::letUninit(v->adr);
        return v;
    }
    // Everything is captured by value because the closure runs after this call has returned. `pos`
    // is the position that a 554 report for this store carries.
    Stat assign(VarObj* v, int32_t value, int32_t pos = 0) {
        return [=, this] {
            ImmediateItem::loadIntConst(value);
            LocalItem::make(pos, v->adr)->store(proj->intTyp);
        };
    }
    // The pop discards the loaded value, so the statement leaves the operand stack as it found it.
    Stat use(VarObj* v, int32_t pos) {
        return [=, this] {
            LocalItem::make(pos, v->adr)->load(proj->intTyp);
            Gen::emitop(pop);
        };
    }
    static Stat seq(std::vector<Stat> stats) {
        return [=] {
            for (const Stat& s : stats) s();
        };
    }
    // A missing else part is a null function, tested when the closure runs.
    Stat ifStat(Stat thenPart, Stat elsePart = nullptr) {
        return [=, this] {
            LocalItem::make(0, c->adr)->load(proj->booleanTyp);
            // jumpFalse emits the opposite condition, here ifeq, so a true `c` falls through into
            // the then part.
            Label* f = CondItem::make(ifne)->jumpFalse();
            thenPart();
            if (elsePart) {
                // The goto must come before `f` is resolved: it keeps the then part from falling
                // into the else part and carries the then part's assignment state to the join.
                Label* e = Gen::branch(goto_);
                Gen::resolve(f);
                elsePart();
                Gen::resolve(e);
            } else {
                // The false jump meets the end of the then part here, so a variable stored only in
                // the then part is still unassigned on one incoming path.
                Gen::resolve(f);
            }
        };
    }
    Stat whileStat(Stat body) {
        return [=, this] {
            // Entered before the loop's start offset is taken, so the frame covers the condition
            // as well as the body.
            Gen::LoopFrame* frame = Gen::enterLoop();
            int32_t start = Gen::curPc();
            LocalItem::make(0, c->adr)->load(proj->booleanTyp);
            Label* exit = CondItem::make(ifne)->jumpFalse();
            body();
            // Called at the end of the body, before the backward goto makes the code dead.
            Gen::loopBack(frame);
            Gen::resolve(Gen::branch(goto_), start);
            Gen::resolve(exit);
            Gen::exitLoop(frame);
        };
    }
    // A block: its locals end with it.
    Stat block(std::function<Stat()> make) {
        // Takes a maker instead of a finished Stat, so that declarations inside the block run
        // during emission, after `first` is taken. endScopes(first) then ends just those locals.
        return [=, this] {
            int32_t first = Gen::nextLocal();
            make()();
            Gen::endScopes(first);
        };
    }
    static Stat ret() {
        return [] { Gen::emitop(return_); };
    }
    void finish() {
        // A body that ended in a return has left the code dead and needs no second one.
        if (Gen::alive) Gen::emitop(return_);
        Gen::endScopes(0);
    }
    std::vector<std::pair<int32_t, int32_t>> reports() const {
        std::vector<std::pair<int32_t, int32_t>> r;
        for (const auto& e : log.entries) r.emplace_back(e.number, e.pos);
        return r;
    }
};

TEST_F(GenAssignTest, DefiniteAssignmentOfLocals) {
    using Reports = std::vector<std::pair<int32_t, int32_t>>;
    // `make` declares the locals and returns the statement, so it may be called only once a method
    // is open.
    struct Case {
        const char* what;
        std::function<Stat(GenAssignTest&)> make;
        Reports want;
    };
    const Case cases[] = {
        {"assigned in one branch: reported once at the first use",
         [](GenAssignTest& t) {
             // The false jump skips the store, so the read at 10 gives 553. The read at 11 stays
             // silent, since x has been reported once.
             VarObj* x = t.declare("x");
             return t.seq({t.ifStat(t.assign(x, 1)), t.use(x, 10), t.use(x, 11)});
         },
         {{553, 10}}},
        {"assigned in both branches",
         [](GenAssignTest& t) {
             VarObj* x = t.declare("x");
             return t.seq({t.ifStat(t.assign(x, 1), t.assign(x, 2)), t.use(x, 10)});
         },
         {}},
        {"a final assigned twice",
         [](GenAssignTest& t) {
             VarObj* x = t.declare("x", FINAL);
             return t.seq({t.assign(x, 1, 20), t.assign(x, 2, 21)});
         },
         {{554, 21}}},
        {"a final assigned in one branch, then again",
         [](GenAssignTest& t) {
             VarObj* x = t.declare("x", FINAL);
             // The store at 20 is the first on its path. At 21 x may already be assigned, through
             // the then part, and that is enough for 554.
             return t.seq({t.ifStat(t.assign(x, 1, 20)), t.assign(x, 2, 21)});
         },
         {{554, 21}}},
        {"a final declared before a loop, assigned inside",
         [](GenAssignTest& t) {
             VarObj* x = t.declare("x", FINAL);
             // A single store in the text, but a second round of the loop would assign x again.
             return t.whileStat(t.assign(x, 1, 30));
         },
         {{554, 30}}},
        {"a final declared inside the loop body",
         [](GenAssignTest& t) {
             // y is declared while the body is emitted, so it is new in each round and the store
             // at 31 is its first.
             return t.whileStat(t.block([&t] {
                 VarObj* y = t.declare("y", FINAL);
                 return t.assign(y, 1, 31);
             }));
         },
         {}},
        {"a final of the outer loop body assigned in an inner loop",
         [](GenAssignTest& t) {
             // y is new for each outer round but older than the inner loop, whose second round
             // would assign it again.
             return t.whileStat(t.block([&t] {
                 VarObj* y = t.declare("y", FINAL);
                 return t.whileStat(t.assign(y, 1, 32));
             }));
         },
         {{554, 32}}},
        {"the other branch returns",
         [](GenAssignTest& t) {
             VarObj* x = t.declare("x");
             // The returning path never reaches the join, so only the path that assigned x counts
             // at 40.
             return t.seq({t.ifStat(t.assign(x, 1), t.ret()), t.use(x, 40)});
         },
         {}},
        {"read before any assignment, and in dead code",
         [](GenAssignTest& t) {
             VarObj* x = t.declare("x");
             return t.seq({t.use(x, 50), t.ret(), t.use(x, 51)});
         },
         {{553, 50}}},
        {"assigned only inside a loop body",
         [](GenAssignTest& t) {
             VarObj* x = t.declare("x");
             // The body may run zero times, so x is still unassigned at the loop exit.
             return t.seq({t.whileStat(t.assign(x, 1)), t.use(x, 60)});
         },
         {{553, 60}}},
    };
    for (const Case& k : cases) {
        log.entries.clear();
        method();
        // The first call declares the locals, the second emits the code.
        k.make(*this)();
        finish();
        Item::release();
        EXPECT_EQ(reports(), k.want) << k.what;
    }
}

TEST_F(GenAssignTest, BlankFinalFieldsAreCheckedAtTheEndOfTheConstructor) {
    auto* f = make<VarObj>(STATIC | FINAL, n("f"), proj->intTyp, self);  // in a static initializer
    for (bool bothPaths : {false, true}) {
        log.entries.clear();
        method();
        // Enters the field into the same tracking as locals; its address is used only after this
        // call.
        Gen::enterFinal(f);
        Gen::letUninit(f->adr);
        Stat store = [&] {
            ImmediateItem::loadIntConst(1);
            BasedItem::make(70, f, BasedItem::SELF_REF | BasedItem::UNQUALIFIED)->store(proj->intTyp);
        };
        if (bothPaths) ifStat(store, store)();
        else ifStat(store)();
        // Stands for the end of the initializer: with a store on one path only, 553 is reported at
        // the position given here, 80, not at the store's 70.
        Gen::checkInit(80, f->adr);
        finish();
        Item::release();
        if (bothPaths) EXPECT_TRUE(reports().empty());
        else EXPECT_THAT(reports(), ElementsAre(std::make_pair(553, 80)));
    }
}

TEST_F(GenAssignTest, LocalVariableRangesFollowTheAssignments) {
    proj->switches->debugInfo = true;
    method();
    // int x; x = 5; ... end of block
    VarObj* x = declare("x");
    assign(x, 5)();
    int32_t afterStore = Gen::code->cp;
    // int y; if (c) y = 1; else y = 2;
    VarObj* y = declare("y");
    ifStat(assign(y, 1), assign(y, 2))();
    // int z; never assigned
    declare("z");
    Gen::emitop(nop);
    // Offset of the one-byte return, so ranges that are open until endScopes end at end + 1.
    int32_t end = Gen::code->cp;
    Gen::emitop(return_);
    Gen::endScopes(0);
    Code* code = Gen::code;
    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> ranges;
    for (int32_t i = 0; i < code->nvars; i++)
        ranges.emplace_back(code->lvar[i]->name->toString(), code->lvar_start_pc[i], code->lvar_end_pc[i],
                            code->lvar_reg[i]);
    // iconst_5 istore_1 | iload_0 ifeq iconst_1 istore_2 goto | iconst_2 istore_2 | nop return:
    // y's first range is closed where the else part starts.
    EXPECT_EQ(afterStore, 2);
    // The else part starts at 11, after the goto at 8 to 10, and its store ends at 13, which gives
    // y the ranges 8 to 11 and 13 to 15. Entries stand in the order they were closed: y's first
    // range during emission, the others by address in endScopes. z was never assigned and has
    // none.
    EXPECT_THAT(ranges, ElementsAre(std::make_tuple("y", 8, 11, 2), std::make_tuple("p0", 0, end + 1, 0),
                                    std::make_tuple("x", 2, end + 1, 1), std::make_tuple("y", 13, end + 1, 2)));
}

TEST_F(GenAssignTest, ARangeWhoseStartLiesAfterItsEndIsNotWritten) {
    proj->switches->debugInfo = true;
    method();
    VarObj* x = declare("x");
    for (int i = 0; i < 10; i++) Gen::emitop(nop);
    // A pending range left behind by code that was taken back.
    Gen::startPcs[x->adr] = 9;
    Gen::endPcs[x->adr] = 6;
    Gen::letInit(x->adr);
    // The inverted range 9 to 6 is dropped, and a new one starts at the current offset, 10.
    EXPECT_EQ(Gen::code->nvars, 0);
    EXPECT_EQ(Gen::startPcs[x->adr], 10);
    Gen::emitop(return_);
    Gen::endScopes(0);
    // Entry 0 is the parameter, entry 1 is x.
    ASSERT_EQ(Gen::code->nvars, 2);
    EXPECT_EQ(Gen::code->lvar[1], x);
    EXPECT_EQ(Gen::code->lvar_start_pc[1], 10);
    EXPECT_EQ(Gen::code->lvar_end_pc[1], 11);
}

TEST_F(GenAssignTest, WithoutDebugInfoNoRangesAreMadeAndNoOffsetIsPinned) {
    method();
    VarObj* x = declare("x");
    Label* g = Gen::branch(goto_);
    // Had this asked for the current offset through curPc, the offset would be pinned and the goto
    // could not be taken back.
    Gen::letInit(x->adr);  // in dead code: nothing happens
    Gen::resolve(g);
    EXPECT_EQ(Gen::code->cp, 0);  // the goto was taken back
    assign(x, 1)();
    Gen::emitop(return_);
    Gen::endScopes(0);
    EXPECT_EQ(Gen::code->nvars, 0);
}

TEST_F(GenAssignTest, AndUninitsKeepsWhatIsUnassignedOnBothSides) {
    method();
    VarObj* a = declare("a");
    VarObj* b = declare("b");
    Bits* other = make<Bits>();
    other->incl(b->adr);
    other->incl(100);  // beyond the current words
    // Intersects in place: {a, b} with {b, 100} leaves {b}, and 100 must not be added from the
    // other side.
    Gen::andUninits(other);
    EXPECT_FALSE(Gen::uninits->member(a->adr));
    EXPECT_TRUE(Gen::uninits->member(b->adr));
    EXPECT_FALSE(Gen::uninits->member(100));
    // Words of the current set beyond the other set's are cleared too.
    Gen::uninits->incl(70);
    Bits* small = make<Bits>();
    small->incl(b->adr);
    Gen::andUninits(small);
    EXPECT_FALSE(Gen::uninits->member(70));
    EXPECT_TRUE(Gen::uninits->member(b->adr));
}

}  // namespace compiler::gentest
