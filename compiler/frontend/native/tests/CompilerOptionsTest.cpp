// The compiler tool's options of the native path, which it takes only with a
// back end present (the recording one here): "-nothread" drops the monitors
// but still runs a synchronized statement's lock expression once, "-jni"
// gives native methods their stubs. The tool's driver runs in this process
// with the native path installed, as the make tool installs it.
#include <gtest/gtest.h>

#include <algorithm>

#include "NativeTestSupport.h"
#include "TranslationTestSupport.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/native/ExprConstants.h"
#include "compiler/frontend/native/TrafoConstants.h"
#include "compiler/frontend/native/TreeTrafo.h"
#include "compiler/frontend/native/interp/TreeRunner.h"
#include "compiler/frontend/tool/Main.h"

namespace compiler::nativetest {
namespace {

using E = native::ExprConstants;

class CompilerOptionsTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
        Recorder::get().reset();
        previous = FrontEndServices::nativeTransform;
        FrontEndServices::nativeTransform = &native::TreeTrafo::transformUnit;
        // The driver takes the native options when a back end is present.
        Main::nativeBackend = native::BE::nativeBackend;
    }
    void TearDown() override {
        FrontEndServices::nativeTransform = previous;
        Main::nativeBackend = false;
        NativeFixture::TearDown();
    }
    int compile(const std::vector<std::string>& args, std::string& out) {
        resetCompilerState();
        ::testing::internal::CaptureStdout();
        int status;
        try {
            status = Main::main(args);
        } catch (...) {
            status = 99;
        }
        out = ::testing::internal::GetCapturedStdout();
        return status;
    }
    size_t helperCalls(const std::string& name) const {
        size_t n = 0;
        for (const auto& c : Recorder::get().calls)
            if (c.op == "getHelperFunction" && c.args[0] == name) n++;
        return n;
    }
    void (*previous)(TopLevel*) = nullptr;
};

const char* kSync =
    "public class Sync {\n"
    "  static int picks;\n"
    "  static Object o = new Object();\n"
    "  static Object pick() { picks++; System.out.println(\"pick\"); return o; }\n"
    "  synchronized void m() { System.out.println(\"in m\"); }\n"
    "  public static void main(String[] a) {\n"
    "    synchronized (pick()) { System.out.println(\"body \" + picks); }\n"
    "    new Sync().m();\n"
    "  }\n"
    "}\n";

TEST_F(CompilerOptionsTest, WithoutThreadSafetyTheLockExpressionStillRunsOnce) {
    write("Sync.java", kSync);
    std::string out;
    ASSERT_EQ(compile({"-native", "-nothread", "-d", "classes", "Sync.java"}, out), 0) << out;
    EXPECT_EQ(helperCalls("@__monitorenter"), 0u);
    EXPECT_EQ(helperCalls("@__monitorexit"), 0u);
    auto r = native::interp::run(Recorder::get(), "Sync");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pick\nbody 1\nin m\n");
}

TEST_F(CompilerOptionsTest, WithThreadSafetyEntryAndExitPair) {
    write("Sync.java", kSync);
    std::string out;
    ASSERT_EQ(compile({"-native", "-d", "classes", "Sync.java"}, out), 0) << out;
    // The statement's and the method's monitors (the runner checks that each
    // exit matches its entry and that none is held at the end).
    EXPECT_EQ(helperCalls("@__monitorenter"), 2u);
    EXPECT_EQ(helperCalls("@__monitorexit"), 2u);
    auto r = native::interp::run(Recorder::get(), "Sync");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pick\nbody 1\nin m\n");
}

TEST_F(CompilerOptionsTest, NativeMethodsGetStubsWithJni) {
    write("Jni.java",
          "public class Jni {\n"
          "  native int twice(int x);\n"
          "  static native void hello();\n"
          "  synchronized native void locked();\n"
          "  public static void main(String[] a) {}\n"
          "}\n");
    std::string out;
    ASSERT_EQ(compile({"-native", "-jni", "-d", "classes", "Jni.java"}, out), 0) << out;
    const auto& rec = Recorder::get();
    // Every native method has a function: its stub.
    Compiled jni = compiled("Jni");
    ASSERT_NE(jni.compilation, nullptr);
    std::vector<std::string> functions;
    for (const auto& f : jni.compilation->functions) functions.push_back(rec.sym(f[0])->name);
    for (const char* m : {"twice", "hello", "locked"})
        EXPECT_NE(std::find(functions.begin(), functions.end(), m), functions.end()) << m;
    // The JNI types: "$CLASS" then "$ENV" for the static method, "$ENV" alone otherwise.
    std::vector<std::vector<std::string>> added;
    for (const auto& [h, t] : rec.types)
        if (t.op == "genJNIType") {
            std::vector<std::string> names;
            for (int32_t l : t.locals) names.push_back(rec.sym(l)->name);
            added.push_back(names);
        }
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::vector<std::string>>{{"$CLASS", "$ENV"}, {"$ENV"}, {"$ENV"}}));
    // The entry point is read at 36 * (slot + 1) of the slot's reference.
    size_t fields = 0;
    for (const auto& [h, n] : rec.nodes)
        if (n.op == "genFldNode" && n.args[0] == E::NK_FIELD) {
            const auto& ref = rec.nodes.at(n.args[5]);
            EXPECT_EQ(ref.op, "genJNIRef");
            EXPECT_EQ(n.args[4], native::TrafoConstants::METHOD_BLOCK_SIZE * (ref.args[0] + 1));
            fields++;
        }
    EXPECT_EQ(fields, 3u);
    EXPECT_EQ(helperCalls("@__JNIEnter"), 3u);
    EXPECT_EQ(helperCalls("@__JNIExit"), 3u);
    EXPECT_EQ(helperCalls("@__resolveJNISym"), 3u);
    // Only the synchronized one locks.
    EXPECT_EQ(helperCalls("@__monitorenter"), 1u);
    // The int method returns its call, with the call's side effects.
    bool returnsCall = false;
    for (const auto& [h, n] : rec.nodes)
        if (n.op == "genStmtNode" && n.args[0] == E::NK_RETURN && n.args[3] != 0) {
            auto it = rec.nodes.find(n.args[3]);
            if (it != rec.nodes.end() && it->second.args[0] == E::NK_CALL && it->second.args[3] == E::SE_CALL)
                returnsCall = true;
        }
    EXPECT_TRUE(returnsCall);
}

TEST_F(CompilerOptionsTest, WithoutJniANativeMethodHasNoFunction) {
    write("Jni.java", "public class Jni {\n  native int twice(int x);\n  public static void main(String[] a) {}\n}\n");
    std::string out;
    ASSERT_EQ(compile({"-native", "-d", "classes", "Jni.java"}, out), 0) << out;
    Compiled jni = compiled("Jni");
    ASSERT_NE(jni.compilation, nullptr);
    for (const auto& f : jni.compilation->functions) EXPECT_NE(Recorder::get().sym(f[0])->name, "twice");
}

TEST_F(CompilerOptionsTest, MethodProgressLinesWithVerboseGoToBothStreams) {
    write("V.java", "public class V {\n  int m() { return 1; }\n}\n");
    std::string out;
    ASSERT_EQ(compile({"-native", "-verbose", "-printtree", "-d", "classes", "V.java"}, out), 0) << out;
    std::string dump = read(dir / "dump.xxx");
    for (const char* line : {"transforming method m()", "transformed method m()"}) {
        EXPECT_NE(dump.find(std::string(line) + "\n"), std::string::npos) << line;
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line;
    }
    // With the trace alone the calls are traced, the progress lines are not.
    Recorder::get().reset();
    ASSERT_EQ(compile({"-native", "-printtree", "-d", "classes", "V.java"}, out), 0) << out;
    dump = read(dir / "dump.xxx");
    EXPECT_NE(dump.find("BE.genFunction("), std::string::npos);
    EXPECT_EQ(dump.find("transforming method m()"), std::string::npos);
    EXPECT_EQ(out.find("transforming method m()"), std::string::npos);
}

}  // namespace
}  // namespace compiler::nativetest
