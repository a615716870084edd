// Attribution of expressions over the stub library: the messages of the
// operator, array, cast, name and selection rules, and constant folding as
// attribution applies it. Expressions are attributed in the body
// environment of a small entered class.
#include "AttrTestSupport.h"
#include "compiler/symtab/ConstTyp.h"

namespace compiler::test {

// Parses short Java expressions from memory, attributes them in the environment of class A and
// checks either the messages logged or the type returned. SetUp enters the class and stores its
// environment in env, which messages() and type() then use. Both helpers clear the shared log
// before attributing, so what they report belongs to one expression alone. Static and
// constructor-call contexts are tried in fresh environments nested in env, which keeps their flags
// out of env itself.
class ExprAttrTest : public AttrFixture {
protected:
    // The three overloads of m return void, int and String, so the type of a call tells which one
    // was chosen. K can fold as a constant, whereas s cannot.
    const char* source =
        "class A {\n"
        "  int i; byte b; short sh; char c; long l; double d; float f;\n"
        "  String s; Integer in; Object o; int[] ia; boolean z;\n"
        "  static final int K = 7; final int fi = 1;\n"
        "  static int si;\n"
        "  void m(int x) {} int m(long x) { return 0; } static String m(Object x) { return null; }\n"
        "}\n";

    Env* env = nullptr;

    void SetUp() override {
        AttrFixture::SetUp();
        // A skip raised in the base SetUp returns only from that function, so this one has to stop
        // for itself before it uses the fixture.
        if (IsSkipped()) return;
        enter(source);
        ASSERT_EQ(join(log.lines), "");
        for (AST* d : units[0]->defs) {
            auto* c = dynamic_cast<ClassDef*>(d);
            if (c == nullptr) continue;
            env = c->localEnv;
            // The fields count as declared already, as in a method body.
            for (AST* m : c->body->stats) {
                if (auto* v = dynamic_cast<VarDef*>(m); v != nullptr && v->obj != nullptr) {
                    static_cast<VarObj*>(v->obj)->adr = VarObj::SEEN;
                }
            }
        }
        ASSERT_NE(env, nullptr);
    }

    AST* parseExpr(const std::string& text) {
        auto* store = make<ByteArrayStore>(nullptr, "E.java");
        // The semicolon gives the parser a token to stop at after the expression. Being appended,
        // it leaves the columns in the expected messages equal to those of the text.
        std::string t = text + ";";
        store->write(ByteArray(t.begin(), t.end()));
        Scanner* sc = make<Scanner>(static_cast<Storage*>(store));
        Parser* p = make<Parser>(sc, make<MakeAST>());
        return p->expr();
    }

    // Attributes the expression as a value; answers the messages.
    std::string messages(const std::string& text, Env* e = nullptr, int32_t kind = VAL) {
        log.lines.clear();
        // With anyTyp no particular type is asked for, so a message comes from the rules inside
        // the expression and not from its use.
        Attr::attribTree(parseExpr(text), e != nullptr ? e : env, kind, Predef::anyTyp);
        return join(log.lines);
    }

    Typ* type(const std::string& text) {
        log.lines.clear();
        Typ* t = Attr::attribTree(parseExpr(text), env, VAL, Predef::anyTyp);
        EXPECT_EQ(join(log.lines), "") << text;
        return t;
    }
};

TEST_F(ExprAttrTest, MessageTable) {
    struct Case {
        const char* expr;
        const char* expected;
    };
    // An empty string means the expression must be accepted; otherwise number, text and position
    // must all match. Neighbouring rows show where a rule ends: s == in fails because neither
    // class can be the other, s == o passes because an Object may hold a String, and b += 1000
    // passes because compound assignment narrows its result implicitly.
    const Case cases[] = {
        {"s == in", "365 cannot compare java.lang.String with java.lang.Integer @1:3\n"},
        {"s == o", ""},
        {"1++", "361 variable required, but value found @1:1\n"},
        // The grammar takes any operand before '='; attribution refuses it.
        {"~i = 4", "361 variable required, but value found @1:1\n"},
        {"null[0]", "363 null cannot be dereferenced @1:6\n"},
        {"i[0]", "367 array type required for [] but int found @1:3\n"},
        {"ia[l]", "355 possible loss of precision: long, required: int @1:4\n"},
        {"ia[c] + ia[sh]", ""},
        {"(String) in", "364 cannot cast java.lang.Integer to java.lang.String @1:1\n"},
        {"(boolean) i", "364 cannot cast int to boolean @1:1\n"},
        {"s instanceof Integer", "365 cannot compare java.lang.String with java.lang.Integer @1:3\n"},
        {"o instanceof String", ""},
        {"new int[l]", "355 possible loss of precision: long, required: int @1:9\n"},
        {"A.i", "312 cannot make a static reference to non-static variable i @1:3\n"},
        {"A.K = 1", "350 variable K is declared final; cannot be assigned @1:3\n"},
        {"i.x", "359 object type required, but int found @1:3\n"},
        {"null.x", "363 null cannot be dereferenced @1:6\n"},
        {"i += s", "354 incompatible types; found: java.lang.String, required: int @1:6\n"},
        {"s += 1", ""},
        {"b += 1000", ""},
        {"z ? 1 : s", "354 incompatible types; found: java.lang.String, required: int @1:5\n"},
        {"this", ""},
        {"A.this", ""},
        {"B.this", "483 not an enclosing class: B @1:1\n"},
        {"m(1) + 1", "358 'void' type not allowed here @1:2\n"},
        {"b++ + c--", ""},
        {"z = !z", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(messages(c.expr), c.expected) << c.expr;
}

// An operator is chosen once per context for primitive and String operands:
// asked again, the same operands take the same operator and type, constant
// and plain operands apart, and a pair no operator takes is reported each time.
TEST_F(ExprAttrTest, OperatorsChosenAgainAnswerAlike) {
    struct Case {
        const char* expr;
        const char* type;
        bool constant;
    };
    // Binary promotion turns c + c into int, but a shift takes the type of its left operand alone,
    // so i << l is int and l >>> i is long. Only the rows built from literals are constant.
    const Case cases[] = {
        {"i + l", "long", false},   {"c + c", "int", false},      {"b * sh", "int", false},
        {"'a' + 1", "int", true},   {"1 + 2L", "long", true},     {"i << l", "int", false},
        {"l >>> i", "long", false}, {"s + i", "java.lang.String", false},
        {"\"a\" + 1", "java.lang.String", true},                  {"z & z", "boolean", false},
        {"-c", "int", false},       {"d / f", "double", false},   {"i == c", "boolean", false},
    };
    // The first round chooses the operators and the second asks for them again, so an answer kept
    // from round 0 must match the first one.
    for (int round = 0; round < 2; round++) {
        for (const Case& c : cases) {
            Typ* t = type(c.expr);
            EXPECT_EQ(t->toString(), c.type) << c.expr << " round " << round;
            EXPECT_EQ(t->isConstant(), c.constant) << c.expr << " round " << round;
        }
        const std::string wrong = messages("z + i");
        EXPECT_NE(wrong, "") << "round " << round;
        EXPECT_EQ(messages("z + i"), wrong);
        EXPECT_NE(messages("-z"), "") << "round " << round;
    }
}

TEST_F(ExprAttrTest, StaticContext) {
    Env* st = make<Env>(env, nullptr);
    st->isStatic = true;
    EXPECT_EQ(messages("i", st), "308 non-static variable i cannot be referenced from a static context @1:1\n");
    EXPECT_EQ(messages("si + K", st), "");
    EXPECT_EQ(messages("this", st), "303 'this' cannot be referenced from a static context @1:1\n");
    EXPECT_EQ(messages("A.this", st), "303 'A.this' cannot be referenced from a static context @1:3\n");
    // isSelfCall stands for the arguments of a this(...) or super(...) call, where the instance is
    // not yet usable, so even a plain field is refused.
    Env* self = make<Env>(env, nullptr);
    self->isSelfCall = true;
    EXPECT_EQ(messages("i", self), "310 cannot reference variable i before superclass constructor has been called @1:1\n");
    EXPECT_EQ(messages("super.hashCode()", self), "310 cannot reference super before superclass constructor has been called @1:1\n");
}

TEST_F(ExprAttrTest, ConstantsFoldDuringAttribution) {
    // The cast to ConstTyp holds only for a constant type, so anything else gets a marker string.
    // type() also expects an empty log, which means 1 / 0 must stay unfolded without a message.
    auto value = [&](const char* e) {
        Typ* t = type(e);
        return t->isConstant() ? static_cast<ConstTyp*>(t)->stringRepr() : u"<not constant>";
    };
    EXPECT_EQ(value("K * 6"), u"42");
    // An int shift uses the low five bits of its count: 33 becomes 1, and 7 << 1 is 14.
    EXPECT_EQ(value("A.K << 33"), u"14");
    EXPECT_EQ(value("1 / 0"), u"<not constant>");
    EXPECT_EQ(value("1L % 0L"), u"<not constant>");
    EXPECT_EQ(value("1.0 / 0"), u"Infinity");
    EXPECT_EQ(value("\"a\" + 1 + 2"), u"a12");
    EXPECT_EQ(value("\"a\" + 1.5f"), u"a1.5");
    EXPECT_EQ(value("(byte) 300"), u"44");
    EXPECT_EQ(value("(int) 3.7"), u"3");
    EXPECT_EQ(value("true ? 1 : 2"), u"1");
    EXPECT_EQ(value("K > 6 && !false"), u"true");
    EXPECT_EQ(value("-K"), u"-7");
    EXPECT_EQ(value("s + 1"), u"<not constant>");
    // A field reached through an expression is never constant.
    EXPECT_EQ(value("this.K"), u"<not constant>");
    EXPECT_EQ(type("(byte) 1 + (byte) 2")->tag, INT);
    EXPECT_EQ(type("(Object) \"x\"")->tag, CLASS);
    EXPECT_FALSE(type("(Object) \"x\"")->isConstant() && type("(Object) \"x\"")->obj == proj->stringClass);
}

TEST_F(ExprAttrTest, ConditionalTypes) {
    // A constant int that fits the narrower type of the other branch leaves that type in place: 1
    // fits byte and 5 fits short, but 100000 exceeds 32767 and gives int. The comparison is by
    // pointer, so the shared type object itself is expected.
    EXPECT_EQ(type("z ? b : 1"), proj->byteTyp);
    EXPECT_EQ(type("z ? sh : 5"), proj->shortTyp);
    EXPECT_EQ(type("z ? sh : 100000"), proj->intTyp);
    EXPECT_EQ(type("z ? 1 : 2"), proj->intTyp);
    EXPECT_EQ(type("i < d")->tag, BOOLEAN);
    EXPECT_EQ(type("l << i"), proj->longTyp);
    EXPECT_EQ(type("i << l"), proj->intTyp);
    EXPECT_EQ(type("c + 1"), proj->intTyp);
    EXPECT_EQ(type("b++"), proj->byteTyp);
    EXPECT_EQ(type("new int[2][]")->toString(), "int[][]");
    EXPECT_EQ(type("ia[0]"), proj->intTyp);
    EXPECT_EQ(type("String.class"), proj->classTyp);
    EXPECT_EQ(type("ia.length"), proj->intTyp);
}

TEST_F(ExprAttrTest, CallsAndCreation) {
    // Overload resolution picks the most specific applicable method.
    EXPECT_EQ(type("m(1)"), proj->voidTyp);
    // A byte widens to both int and long; m(int) wins as the more specific, and its void return
    // shows it.
    EXPECT_EQ(type("m(b)"), proj->voidTyp);
    EXPECT_EQ(type("m(1L)"), proj->intTyp);
    EXPECT_EQ(type("m(s)"), proj->stringTyp);
    EXPECT_EQ(type("this.m(2L) + 1"), proj->intTyp);
    EXPECT_EQ(type("s.length()"), proj->intTyp);
    EXPECT_EQ(type("Math.max(1L, 2)"), proj->longTyp);
    EXPECT_EQ(type("new Object()"), proj->objectTyp);
    EXPECT_EQ(type("new StringBuffer(s).append(1).toString()"), proj->stringTyp);
    EXPECT_EQ(messages("new Number()"), "353 class java.lang.Number is abstract; cannot be instantiated @1:11\n");
    EXPECT_EQ(messages("new Runnable()"), "353 interface java.lang.Runnable is abstract; cannot be instantiated @1:13\n");
    EXPECT_EQ(messages("new int()"), "361 class required, but int found @1:8\n");
    Env* st = make<Env>(env, nullptr);
    st->isStatic = true;
    // The static check depends on the overload picked: m(1) selects an instance method and is
    // refused, while m("x") selects the static m(Object) and passes.
    EXPECT_EQ(messages("m(1)", st), "308 non-static method m(int) cannot be referenced from a static context @1:1\n");
    EXPECT_EQ(messages("m(\"x\")", st), "");
}

}  // namespace compiler::test
