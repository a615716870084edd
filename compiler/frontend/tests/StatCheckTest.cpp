// Reachability, jump targets, label and exception checks of the statement
// nodes, and the definite-assignment reports their code yields.
#include "compiler/frontend/tests/StatTestSupport.h"

namespace compiler::stattest {

// Builds statement trees by hand, without a parser, and reads the outcome from the message log.
// Attribution comes first: it resolves jumps and labels and checks switch labels, catch clauses
// and array initializers. The reachability pass then adds the 550 reports, and generation the
// definite-assignment ones, 553 and 554. Line numbers are free tags that let an expected string
// say which statement was reported. The log is shared state, so a test has to clear it before it
// tries a new case.
class StatCheckTest : public StatTest {
protected:
    // Attributes a method body, runs the reachability pass on it and, with
    // `gen`, generates it; answers the messages as "number@line ".
    std::string check(Seq* body, bool gen = false, Typ* res = nullptr) {
        attrBody(body, res);
        // Comes after attribution, which is what fills in a jump's target and its list of
        // finalizers.
        body->alive();
        // A tree with any message stops here, so a definite-assignment row that also broke an
        // earlier rule would show that message and no 553 or 554. Entries left over from a
        // previous row would skip generation in the same way.
        if (gen && log.entries.empty()) {
            begin("m", {}, res ? res : proj->voidTyp);
            body->gen();
        }
        return messages();
    }
    Labelled* label(int line, const char* l, AST* s) { return make<Labelled>(at(line), n(l), s); }
    // A null label means a plain break. It is passed on as a null name, so n() is not called for
    // it.
    Break* brk(int line, const char* l = nullptr) { return make<Break>(at(line), l ? n(l) : nullptr); }
    Continue* cont(int line, const char* l = nullptr) { return make<Continue>(at(line), l ? n(l) : nullptr); }
    Return* ret(int line, AST* e = nullptr) { return make<Return>(at(line), e); }
    // A null pat makes this the default group. The statements keep their order, and a group
    // without a closing jump falls into the next one.
    Case* caseOf(int line, AST* pat, std::initializer_list<AST*> stats) {
        auto* l = make<ASTS>();
        for (AST* s : stats) l->append(s);
        return make<Case>(at(line), pat, l);
    }
    Switch* switchOf(int line, AST* sel, std::initializer_list<Case*> cases) {
        auto* l = make<ASTS>();
        for (Case* c : cases) l->append(c);
        return make<Switch>(at(line), sel, l);
    }
};

TEST_F(StatCheckTest, ReachabilityTable) {
    struct Row {
        const char* what;
        std::function<Seq*()> body;
        const char* expected;
    };
    std::vector<Row> rows = {
        {"while (false) x = 1;", [&] { return seq(1, {make<WhileLoop>(at(1), boolConst(1, false), stmt(2))}); },
         "550@2 "},
        {"while (false) ;", [&] { return seq(1, {make<WhileLoop>(at(1), boolConst(1, false), emptyStmt(2))}); }, "550@2 "},  // an empty body is a statement too
        {"while (true) x; y;",
         [&] { return seq(1, {make<WhileLoop>(at(1), boolConst(1, true), stmt(2)), stmt(3)}); }, "550@3 "},
        {"while (true) break; y;",
         [&] { return seq(1, {make<WhileLoop>(at(1), boolConst(1, true), brk(2)), stmt(3)}); }, ""},
        {"for (;;) x; y;",
         [&] { return seq(1, {make<ForLoop>(at(1), nullptr, nullptr, nullptr, stmt(2)), stmt(3)}); }, "550@3 "},
        {"for (; false; ) x;",
         [&] { return seq(1, {make<ForLoop>(at(1), nullptr, boolConst(1, false), nullptr, stmt(2))}); }, "550@2 "},
        {"do return; while (c); y;",
         [&] { return seq(1, {make<DoLoop>(at(1), ret(2), boolConst(3, false)), stmt(4)}); }, "550@4 "},
        // A continue reaches the condition, so the loop can complete.
        {"do { if (c) continue; return; } while (c); y;",
         [&] {
             AST* body = seq(1, {make<If>(at(2), nullptr, cont(2)), ret(3)});
             return seq(1, {make<DoLoop>(at(1), body, make<Leaf>(at(4), proj->booleanTyp, nullptr)), stmt(5)});
         },
         ""},
        {"L: do { continue L; } while (c); y;",
         [&] {
             // The label sits directly on the loop, so "continue L" goes to the loop's condition.
             // That condition is no constant, so it may turn false and y is reachable.
             auto* loop = make<DoLoop>(at(1), seq(1, {cont(2, "L")}), make<Leaf>(at(3), proj->booleanTyp, nullptr));
             return seq(1, {label(1, "L", loop), stmt(4)});
         },
         ""},
        {"do continue; while (true); y;",
         [&] { return seq(1, {make<DoLoop>(at(1), cont(2), boolConst(3, true)), stmt(4)}); }, "550@4 "},
        {"L: { break L; } y;", [&] { return seq(1, {label(1, "L", seq(1, {brk(2, "L")})), stmt(3)}); }, ""},
        {"L: while (true) { while (true) break L; } y;",
         [&] {
             auto* inner = make<WhileLoop>(at(2), boolConst(2, true), brk(2, "L"));
             return seq(1, {label(1, "L", make<WhileLoop>(at(1), boolConst(1, true), inner)), stmt(3)});
         },
         ""},
        {"throw x; y;", [&] { return seq(1, {stmt(1, AST::DEAD_THROW), stmt(2)}); }, "550@2 "},
        {"switch without default, every group returns; y;",
         [&] {
             // The selector may match neither 1 nor 2. Control then passes straight to y, although
             // both groups return.
             return seq(1, {switchOf(1, make<Leaf>(at(1), proj->intTyp, nullptr),
                                     {caseOf(2, intConst(2, 1), {ret(2)}), caseOf(3, intConst(3, 2), {ret(3)})}),
                            stmt(4)});
         },
         ""},
        {"switch with default, no break, last group returns; y;",
         [&] {
             return seq(1, {switchOf(1, make<Leaf>(at(1), proj->intTyp, nullptr),
                                     {caseOf(2, nullptr, {stmt(2)}), caseOf(3, intConst(3, 2), {ret(3)})}),
                            stmt(4)});
         },
         "550@4 "},
        {"switch with default and a break",
         [&] {
             // The same shape as the row before, but the break in the default group gives the
             // switch a way to complete, even though its last group returns.
             return seq(1, {switchOf(1, make<Leaf>(at(1), proj->intTyp, nullptr),
                                     {caseOf(2, nullptr, {brk(2)}), caseOf(3, intConst(3, 2), {ret(3)})}),
                            stmt(4)});
         },
         ""},
        {"case 1: return; x;",
         [&] {
             return seq(1, {switchOf(1, make<Leaf>(at(1), proj->intTyp, nullptr),
                                     {caseOf(2, intConst(2, 1), {ret(2), stmt(3)})})});
         },
         "550@3 "},
        {"try { return; } finally { } y;",
         [&] { return seq(1, {tryStat(1, seq(1, {ret(2)}), {}, seq(3, {})), stmt(4)}); }, "550@4 "},
        {"try { return; } catch (RuntimeException e) { } y;",
         [&] { return seq(1, {tryStat(1, seq(1, {ret(2)}), {catcher(3, runtimeEx, seq(3, {}))}, nullptr), stmt(4)}); },
         ""},
        {"try { } finally { throw x; } y;",
         [&] { return seq(1, {tryStat(1, seq(1, {}), {}, seq(2, {stmt(2, AST::DEAD_THROW)})), stmt(3)}); },
         "550@3 "},
        {"synchronized (o) { return; } y;",
         [&] {
             // A leaf with null code is enough here, since this table calls check without
             // generating. The synchronized row of the definite-assignment table has to supply
             // code for its lock.
             auto* lock = make<Leaf>(at(1), proj->objectTyp, nullptr);
             return seq(1, {make<Synchronized>(at(1), lock, seq(1, {ret(2)})), stmt(3)});
         },
         "550@3 "},
    };
    for (const Row& row : rows) {
        // Each row is compared with the whole log, so what the previous row reported has to go
        // first.
        log.entries.clear();
        EXPECT_EQ(check(row.body()), row.expected) << row.what;
    }
}

// These messages come from attribution alone; the reachability pass is not run. The second part
// calls attr directly on hand-made environments, to reach two situations that attrBody with its
// ordinary method environment does not set up.
TEST_F(StatCheckTest, JumpAndLabelMessages) {
    struct Row {
        const char* what;
        std::function<Seq*()> body;
        const char* expected;
        // Left null for a void method, as the 404 row shows: there a return with a value is
        // refused.
        Typ* res = nullptr;
    };
    Typ* intT = proj->intTyp;
    std::vector<Row> rows = {
        {"break L; (no label)", [&] { return seq(1, {brk(1, "L")}); }, "400@1 "},
        {"break;", [&] { return seq(1, {brk(1)}); }, "401@1 "},
        {"continue;", [&] { return seq(1, {cont(1)}); }, "402@1 "},
        {"switch: continue;",
         [&] {
             return seq(1, {switchOf(1, make<Leaf>(at(1), proj->intTyp, nullptr), {caseOf(2, nullptr, {cont(2)})})});
         },
         "402@2 "},
        {"L: { continue L; }", [&] { return seq(1, {label(1, "L", seq(1, {cont(2, "L")}))}); }, "403@2 "},
        {"A: B: while (c) continue A;",
         [&] {
             // Label A marks another label, not the loop itself. The search has to look through B
             // to see that A names a loop; otherwise this would end in 403 like the block in the
             // row before.
             auto* loop = make<WhileLoop>(at(1), make<Leaf>(at(1), proj->booleanTyp, nullptr), cont(2, "A"));
             return seq(1, {label(1, "A", label(1, "B", loop))});
         },
         ""},
        {"void: return 1;", [&] { return seq(1, {ret(1, intConst(1, 1))}); }, "404@1 "},
        {"int: return;", [&] { return seq(1, {ret(2)}); }, "405@2 ", intT},
        {"L: L: ;", [&] { return seq(1, {label(1, "L", label(2, "L", stmt(2)))}); }, "410@2 "},
        {"L: int x;",
         [&] {
             // An ordinary leaf retagged as a variable definition. The tag is all that differs
             // from a plain labelled statement, so the 412 depends on it.
             Leaf* decl = stmt(1);
             decl->tag = ASTTags::VARDEF;
             return seq(1, {label(1, "L", decl)});
         },
         "412@1 "},
    };
    for (const Row& row : rows) {
        log.entries.clear();
        attrBody(row.body(), row.res);
        EXPECT_EQ(messages(), row.expected) << row.what;
    }

    // A break or return outside any method, and a break that would leave a method.
    log.entries.clear();
    // This chain holds a class and a block but no method, so the return below is reported as 406.
    Env* initEnv = make<Env>(make<Env>(static_cast<TopLevel*>(nullptr), self), make<Block>(at(1), nullptr));
    make<Return>(at(1), nullptr)->attr(initEnv, VAL, proj->voidTyp);
    auto* loop = make<WhileLoop>(at(2), make<Leaf>(at(2), proj->booleanTyp, nullptr), stmt(2));
    // From the inside out the chain is block, method, loop. The break meets fundef before it gets
    // to the loop, so it is refused with 411 instead of taking a target beyond its own method.
    Env* inMethod = make<Env>(make<Env>(make<Env>(methodEnv, loop), fundef), seq(3, {}));
    make<Break>(at(3), nullptr)->attr(inMethod, VAL, proj->voidTyp);
    EXPECT_EQ(messages(), "406@1 411@3 ");
}

// A jump records the statements it must finish on its way out, outermost first: here the try is
// the head of the list and the synchronized its tail. Code that walks the list must count on this
// order.
TEST_F(StatCheckTest, JumpsListTheStatementsTheyLeave) {
    // while (c) { try { synchronized (o) { break; } } finally { } }
    Break* b = brk(3);
    auto* sync = make<Synchronized>(at(2), make<Leaf>(at(2), proj->objectTyp, nullptr), seq(2, {b}));
    Try* t = tryStat(1, seq(1, {sync}), {}, seq(4, {}));
    auto* loop = make<WhileLoop>(at(1), make<Leaf>(at(1), proj->booleanTyp, nullptr), seq(1, {t}));
    attrBody(seq(1, {loop}));
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(b->target, loop);
    // Asserted rather than expected, because the next lines dereference the pointer.
    ASSERT_NE(b->finalizers, nullptr);
    EXPECT_EQ(b->finalizers->head, t);
    ASSERT_NE(b->finalizers->tail, nullptr);
    EXPECT_EQ(b->finalizers->tail->head, sync);
}

TEST_F(StatCheckTest, SwitchLabelMessages) {
    // An int leaf that carries no constant value.
    Leaf* notConst = make<Leaf>(at(5), proj->intTyp, nullptr);
    Leaf* sel = make<Leaf>(at(1), proj->charTyp, nullptr);
    Switch* s = switchOf(1, sel,
                         {caseOf(2, intConst(2, 1), {}), caseOf(3, intConst(3, 1), {}), caseOf(4, nullptr, {}),
                          caseOf(5, notConst, {}), caseOf(6, nullptr, {}), caseOf(7, intConst(7, 70000), {})});
    attrBody(seq(1, {s}));
    // The int label 5 is refused for a char selector before its constancy is checked.
    EXPECT_EQ(messages(), "407@3 354@5 409@5 408@6 354@7 ");
    EXPECT_TRUE(s->hasDefault);
    EXPECT_EQ(s->cases[0]->val, 1);
    // The value is recorded even for a label that was refused.
    EXPECT_EQ(s->cases[5]->val, 70000);
}

// Checks which exceptions a try lets through. Attribution gathers them in methodEnv->thrown, and
// the rows watch both the messages and that set.
TEST_F(StatCheckTest, CatchClauseMessages) {
    // The body throws IOException through a throw statement of that type.
    auto throwIO = [&](int line) { return make<Throw>(at(line), make<Leaf>(at(line), ioEx->typ, nullptr)); };
    struct Row {
        const char* what;
        std::function<Try*()> stat;
        const char* expected;
    };
    std::vector<Row> rows = {
        {"catch Exception, then IOException",
         [&] {
             return tryStat(1, seq(1, {throwIO(1)}),
                            {catcher(2, exception, seq(2, {})), catcher(3, ioEx, seq(3, {}))}, nullptr);
         },
         "551@3 "},
        {"empty body, catch IOException, finally",
         [&] { return tryStat(1, seq(1, {}), {catcher(2, ioEx, seq(2, {}))}, seq(3, {})); }, "556@2 "},
        {"unchecked and broad catches are never 556",
         [&] {
             // RuntimeException and Error are unchecked, and Exception and Throwable include
             // unchecked ones, so an empty body may still raise them. Subclasses stand before
             // their superclasses, which keeps 551 out of this row.
             return tryStat(1, seq(1, {}),
                            {catcher(2, runtimeEx, seq(2, {})), catcher(3, error, seq(3, {})),
                             catcher(4, exception, seq(4, {})), catcher(5, throwable, seq(5, {}))},
                            nullptr);
         },
         ""},
        {"IOException caught",
         [&] { return tryStat(1, seq(1, {throwIO(1)}), {catcher(2, ioEx, seq(2, {}))}, nullptr); }, ""},
        // A finally block that always throws swallows what the body throws.
        {"finally always throws",
         [&] { return tryStat(1, seq(1, {throwIO(1)}), {}, seq(2, {stmt(2, AST::DEAD_THROW)})); }, ""},
    };
    for (const Row& row : rows) {
        log.entries.clear();
        // Both fields belong to the method environment and outlive a row. A fresh cell keeps one
        // row's exceptions from showing up in the next.
        methodEnv->thrown = make<ThrownCell>();
        methodEnv->reported = nullptr;
        attrBody(seq(1, {row.stat()}));
        EXPECT_EQ(messages(), row.expected) << row.what;
        // A null set is the empty set: whatever the body threw was caught, or was swallowed by the
        // finally block.
        EXPECT_EQ(methodEnv->thrown->set, nullptr) << row.what;
    }

    // Uncaught, the IOException reaches the method and is unreported.
    log.entries.clear();
    methodEnv->thrown = make<ThrownCell>();
    attrBody(seq(1, {tryStat(1, seq(1, {throwIO(2)}), {catcher(3, runtimeEx, seq(3, {}))}, nullptr)}));
    EXPECT_EQ(messages(), "360@2 ");
    EXPECT_TRUE(TypSet::elem(methodEnv->thrown->set, ioEx->typ));
}

// Reports come out of code generation, so check is called with gen set and the conditions, locks
// and assignments must have real code. 553 is a read of a local that may be unassigned, 554 an
// assignment to a final that may already have a value.
TEST_F(StatCheckTest, DefiniteAssignmentThroughStatements) {
    struct Row {
        const char* what;
        std::function<Seq*()> body;
        const char* expected;
    };
    std::vector<Row> rows = {
        // switch: a local of the first group read in a later group.
        {"case 1: int x = 1; break; case 2: use(x);",
         [&] {
             VarObj* x = var("x");
             return seq(1, {switchOf(1, intConst(1, 1), {caseOf(2, intConst(2, 1), {declare(2, x), assign(2, x, 1), brk(2)}),
                                                        caseOf(3, intConst(3, 2), {use(3, x)})})});
         },
         "553@3 "},
        {"int x; switch (k) { case 1: x = 1; break; default: x = 2; } use(x);",
         [&] {
             // Two ways lead to the read, the break of case 1 and the end of the default group,
             // and x is assigned on both.
             VarObj* x = var("x");
             return seq(1, {declare(1, x),
                            switchOf(1, intConst(1, 1), {caseOf(2, intConst(2, 1), {assign(2, x, 1), brk(2)}),
                                                        caseOf(3, nullptr, {assign(3, x, 2)})}),
                            use(4, x)});
         },
         ""},
        {"int x; switch (k) { case 1: x = 1; } use(x);",
         [&] {
             // With no default, a selector other than 1 skips the assignment.
             VarObj* x = var("x");
             return seq(1, {declare(1, x), switchOf(1, intConst(1, 1), {caseOf(2, intConst(2, 1), {assign(2, x, 1)})}),
                            use(3, x)});
         },
         "553@3 "},
        {"final int x; while (c) x = 1;",
         [&] {
             // One pass through the loop would be fine. The second would assign x again, so the
             // state at the loop's start has to take in what its body does.
             VarObj* x = var("x", FINAL);
             // A condition that is false when run but is no constant to the checker. With
             // boolConst(2, false) the body would be reported as 550 and never be generated. ifne
             // tests a single operand, so the second push is empty.
             Leaf* c = cmp(2, [] { ImmediateItem::loadIntConst(0); }, Gen::ifne, [] {});
             c->code = [] {
                 ImmediateItem::loadIntConst(0);
                 return static_cast<Item*>(CondItem::make(Gen::ifne));
             };
             return seq(1, {declare(1, x), make<WhileLoop>(at(2), c, assign(3, x, 1))});
         },
         "554@3 "},
        {"int x; while (true) { x = 1; break; } use(x);",
         [&] {
             // The constant condition offers no exit, so the state after the loop is the one at
             // the break, where x has been assigned.
             VarObj* x = var("x");
             return seq(1, {declare(1, x), make<WhileLoop>(at(2), boolConst(2, true), seq(2, {assign(3, x, 1), brk(3)})),
                            use(4, x)});
         },
         ""},
        {"int x; try { x = 1; } catch (RuntimeException e) { } use(x);",
         [&] {
             // The exception may strike before x is assigned. The handler's end joins the normal
             // end of the body, and x is not assigned on both.
             VarObj* x = var("x");
             return seq(1, {declare(1, x), tryStat(2, seq(2, {assign(2, x, 1)}), {catcher(3, runtimeEx, seq(3, {}))}, nullptr),
                            use(4, x)});
         },
         "553@4 "},
        {"int x; try { x = 1; } finally { } use(x);",
         [&] {
             VarObj* x = var("x");
             return seq(1, {declare(1, x), tryStat(2, seq(2, {assign(2, x, 1)}), {}, seq(3, {})), use(4, x)});
         },
         ""},
        {"int x; try { y = 1; } finally { x = 2; } use(x);",
         [&] {
             // The finally block runs on the way out of the body, so its assignment counts after
             // the try although the body never touches x.
             VarObj* x = var("x");
             VarObj* y = var("y");
             return seq(1, {declare(1, x), declare(1, y), tryStat(2, seq(2, {assign(2, y, 1)}), {}, seq(3, {assign(3, x, 2)})),
                            use(4, x)});
         },
         ""},
        {"int x; synchronized (o) { x = 1; } use(x);",
         [&] {
             VarObj* x = var("x");
             auto* lock = make<Leaf>(at(2), proj->objectTyp, [] {
                 Gen::emitop(Gen::aconst_null);
                 return Item::stackItem();
             });
             return seq(1, {declare(1, x), make<Synchronized>(at(2), lock, seq(2, {assign(2, x, 1)})), use(3, x)});
         },
         ""},
    };
    for (const Row& row : rows) {
        log.entries.clear();
        EXPECT_EQ(check(row.body(), true), row.expected) << row.what;
        Item::release();
    }
}

// An initializer takes its type from the place where it stands: an int there gives 372, an array
// type hands its element type down to the nested initializers.
TEST_F(StatCheckTest, ArrayInitializerMessages) {
    auto* agg = make<Aggregate>(at(1), make<ASTS>(intConst(1, 1)), nullptr);
    agg->attr(methodEnv, VAL, proj->intTyp);
    EXPECT_EQ(messages(), "372@1 ");
    log.entries.clear();

    // {{1}, {}} as int[][]: the inner initializers take int[].
    Typ* ints = ArrayTyp::make(proj->intTyp);
    auto* inner1 = make<Aggregate>(at(2), make<ASTS>(intConst(2, 1)), nullptr);
    // A null list stands for the empty initializer {}.
    auto* inner2 = make<Aggregate>(at(2), nullptr, nullptr);
    auto* outer = make<Aggregate>(at(2), make<ASTS>(inner1, inner2), nullptr);
    // Types are compared by pointer, so this also relies on ArrayTyp::make giving the same object
    // each time for the same element type.
    EXPECT_EQ(outer->attr(methodEnv, VAL, ArrayTyp::make(ints)), ArrayTyp::make(ints));
    EXPECT_EQ(inner1->typ, ints);
    EXPECT_EQ(inner2->typ, ints);
    EXPECT_EQ(messages(), "");
}

}  // namespace compiler::stattest
