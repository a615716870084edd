// The context manager over the real kernel and agent on the sample program
// (built by twcomp, run by JDK 17): a stop in a method gives threads, frames
// and locals; records keep their identity across steps with new values; a
// watch follows the steps. And the frame-text rules, the caches.
#include "ide/debugger/windows/DebugCaches.h"
#include "ide/debugger/windows/tests/KernelRun.h"

using namespace wintest;

namespace {

class ContextOnKernel : public KernelRun {
protected:
    std::map<std::string, TcmgrVar*> locals(TcmgrFrame* f) {
        std::map<std::string, TcmgrVar*> byName;
        for (TcmgrScope* s : f->scopes)
            for (TcmgrVar* v : s->GetVariables()) byName[v->GetName()] = v;
        return byName;
    }
};

TcmgrVar* Member(TcmgrVar* v, const std::string& name) {
    if (const auto* members = v->GetMembers())
        for (TcmgrVar* m : *members)
            if (m->GetName() == name) return m;
    return nullptr;
}

TEST_F(ContextOnKernel, AStopShowsThreadsFramesAndLocalsAndStepsKeepTheRecords) {
    ASSERT_TRUE(startAt("\"1 $ 2\" 3 4"));
    TContextManager cm(&owner_);
    cm.Refresh();
    ASSERT_EQ(cm.Threads().size(), 1u);
    TcmgrThread* t = cm.Threads()[0];
    ASSERT_EQ(t->frames.size(), 1u);
    TcmgrFrame* main = t->frames[0];
    EXPECT_EQ(main->number, 1);
    EXPECT_EQ(main->IdentityKey(), "main(),sample.calc.Main,Main.java") << main->Text();
    ASSERT_EQ(main->scopes.size(), 1u);
    auto vars = locals(main);
    ASSERT_TRUE(vars.count("i") && vars.count("calc") && vars.count("lines")) << vars.size();
    EXPECT_EQ(vars["i"]->GetValue(), "0");
    EXPECT_EQ(vars["i"]->GetTypeName(), "int");
    EXPECT_EQ(vars["lines"]->GetTypeName(), "java.lang.String[3]");
    // An object opens to its fields.
    TcmgrVar* calc = vars["calc"];
    ASSERT_TRUE(calc->HasMembers());
    TcmgrVar* errors = Member(calc, "errors");
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->GetValue(), "0");
    // An array's elements.
    TcmgrVar* lines = vars["lines"];
    ASSERT_TRUE(lines->HasMembers());
    ASSERT_EQ(lines->GetMembers()->size(), 3u);
    EXPECT_EQ((*lines->GetMembers())[0]->GetValue(), "\"1 $ 2\"");
    // A watch.
    TcmgrWatch watch(nullptr, t->Thread(), "i", &owner_);
    EXPECT_EQ(watch.GetValue(), "0");
    EXPECT_EQ(watch.GetAttributes(), 0x01FF);

    // Step until the loop is at its print again: the same records, new values.
    for (int step = 0; step < 6; ++step) {
        ASSERT_TRUE(stepOver());
        cm.Refresh();
        watch.MarkDirty();
        ASSERT_EQ(cm.Threads().size(), 1u);
        ASSERT_EQ(t->frames.size(), 1u);
        // A view reads the scope again after every stop.
        if (locals(main)["i"]->GetValue() == "1") break;
    }
    EXPECT_EQ(t->frames[0], main);
    EXPECT_FALSE(main->Orphaned());
    auto after = locals(main);
    EXPECT_EQ(after["calc"], calc);
    EXPECT_EQ(after["i"]->GetValue(), "1");
    EXPECT_EQ(watch.GetValue(), "1");
    // Still open, with the member's new value: the first line failed.
    ASSERT_TRUE(calc->HasMembers());
    EXPECT_EQ(Member(calc, "errors"), errors);
    EXPECT_EQ(errors->GetValue(), "1");

    // The run ends: records the manager drops while held are orphaned and
    // show nothing more.
    calc->AddRef();
    ASSERT_TRUE(runToEnd());
    owner_.current = nullptr;
    cm.Refresh();
    EXPECT_TRUE(cm.Threads().empty());
    EXPECT_TRUE(calc->Orphaned());
    EXPECT_FALSE(calc->HasMembers());
    EXPECT_EQ(calc->Inspector(), nullptr);
    calc->Release(false);
}

TEST(FrameText, PartsAndKeys) {
    struct Case {
        const char* text;
        const char* parts[4];
    } cases[] = {
        {"run() : 24, sample.calc.Interpreter, Interpreter.java",
         {"run()", "24", "sample.calc.Interpreter", "Interpreter.java"}},
        {"no colon here", {"", "", "", ""}},
        {"m() : 12", {"m()", "", "", ""}},
        {"m() :  12,  Cls  ", {"m()", "12", "Cls  ", ""}},
    };
    for (const auto& c : cases) {
        std::string parts[4];
        TcmgrFrame::ParseFrameText(c.text, parts);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(parts[i], c.parts[i]) << c.text << " part " << i;
    }
}

TEST(DebugCaches, MemStorageReadsContinueWhereTheLastEnded) {
    TMemStorage m;
    const uint8_t data[] = {1, 2, 3, 4, 5};
    m.write(data, 5, 0);
    EXPECT_EQ(m.getAvailable(), 5);
    uint8_t buf[3] = {};
    EXPECT_EQ(m.read(buf, 3), 3);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(m.read(buf, 3), 2);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[1], 5);
    EXPECT_EQ(m.read(buf, 3), 0);
    m.Rewind();
    EXPECT_EQ(m.read(buf, 1), 1);
    EXPECT_EQ(buf[0], 1);
    // A write at an offset past the end grows the stream.
    m.write(data, 2, 7);
    EXPECT_EQ(m.getAvailable(), 9);
    m.close();
    EXPECT_EQ(m.getAvailable(), 0);
    EXPECT_EQ(m.getName(), "MyMem");
    EXPECT_EQ(m.asString(), "<expr>");
}

TEST(DebugCaches, VarCacheAndExprCacheKeys) {
    TVarCache vc;
    vc.SetRange("a.b", 0, 10);
    vc.SetRange("a.B", 5, 5);
    vc.SetRange("a.b", 20, 3);
    ASSERT_EQ(vc.Count(), 2u);
    EXPECT_EQ(vc.Find("a.b")->first, 20);
    EXPECT_EQ(vc.Find("a.B")->count, 5);
    EXPECT_EQ(vc.Find("A.b"), nullptr);
    TExprCache ec;
    auto s = std::make_shared<TMemStorage>();
    ec.Add("n * 2", 7, {3, 10, 1}, s);
    EXPECT_EQ(ec.Find("n * 2", 7, {3, 10, 1}), s.get());
    EXPECT_EQ(ec.Find("n * 2", 7, {3, 11, 1}), nullptr);
    EXPECT_EQ(ec.Find("n * 2", 8, {3, 10, 1}), nullptr);
    EXPECT_EQ(ec.Find("n*2", 7, {3, 10, 1}), nullptr);
}

TEST(DebugCaches, NumericText) {
    int32_t v = -1;
    EXPECT_TRUE(IsNumericText(" 42 ", &v));
    EXPECT_EQ(v, 42);
    for (const char* bad : {"", "  ", "4 2", "-1", "12a", "99999999999"}) EXPECT_FALSE(IsNumericText(bad)) << bad;
}

}  // namespace
