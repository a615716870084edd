// The build service driven as the IDE drives it: through libjnitwmake.so's
// compiler VM, by method number, with the IDE's call stacks; and its parts
// (storage over IDE buffers, settings, path lists) directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>

#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/javaport/JavaCallStack.h"
#include "compiler/jipctwmake/ComStorageWrapper.h"
#include "compiler/jipctwmake/IdeBuildSystem_impl.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/jipctwmake/tests/TestIde.h"

namespace fs = std::filesystem;
using namespace twtest;
using bridge::ComPtr;
using bridge::TJavaCallStack;

namespace {

constexpr const char* kService = "com/corvane/tarnwick/jipctwmake/IdeBuildSystem_impl";

using Push = std::function<void(TJavaCallStack&)>;
using List = std::vector<std::string>;

void PushList(TJavaCallStack& s, const std::optional<List>& list) {
    if (!list) {
        s.PushInt(-1);
        return;
    }
    s.PushInt(int32_t(list->size()));
    for (const auto& e : *list) s.PushString(e.c_str());
}

// One build-service object in the compiler VM, called as the IDE calls it.
class Service {
public:
    Service() { object = Host().Create(kService); }
    ~Service() {
        auto* vm = Host().Vm();
        vm->functions->ReleaseObject(vm, object);
    }
    CompilerVmHost::Result call(int32_t method, const Push& push = {}) {
        auto s = TJavaCallStack::Create(nullptr);
        if (push) push(*s.Get());
        return Host().Invoke(object, method, *s.Get());
    }
    // A call that must succeed and answer nothing.
    void ok(int32_t method, const Push& push = {}) {
        auto r = call(method, push);
        ASSERT_EQ(r.rc, TW_VM_OK) << r.Text();
        ASSERT_TRUE(r.bytes.empty()) << "answered " << r.bytes.size() << " bytes";
    }
    void init(TestEnv* env) {
        ok(1, [&](TJavaCallStack& s) { s.PushInterface(static_cast<bridge::ComIdeEnv*>(env), bridge::ComIdeEnv::IID); });
    }
    void setParameter(const char* key, const char* value) {
        ok(12, [&](TJavaCallStack& s) {
            s.PushString(key);
            s.PushString(value);
        });
    }
    void make(const List& sources, const std::string& out, TestLog* log, bool rebuild = false) {
        ok(13, [&](TJavaCallStack& s) {
            PushList(s, sources);
            PushList(s, std::nullopt);
            PushList(s, std::nullopt);
            PushList(s, std::nullopt);
            s.PushString(out.c_str());
            s.PushInterface(static_cast<bridge::ComLog*>(log), bridge::ComLog::IID);
            s.PushInt(rebuild ? 2 : 0);  // any nonzero is true
        });
    }
    void compile(const List& sources, const std::string& out, TestLog* log) {
        ok(14, [&](TJavaCallStack& s) {
            PushList(s, sources);
            PushList(s, std::nullopt);
            PushList(s, std::nullopt);
            s.PushString(out.c_str());
            s.PushInterface(static_cast<bridge::ComLog*>(log), bridge::ComLog::IID);
        });
    }
    uint32_t object;
};

// Writes the file and dates it `seconds` after a fixed time an hour ago, so
// that a change is seen whatever the clock's resolution.
void WriteFile(const fs::path& p, const std::string& text, int seconds = 0) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    static const auto base = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) -
                             std::chrono::hours(1);
    fs::last_write_time(p, base + std::chrono::seconds(seconds));
}

std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
        pclose(f);
    }
    return out;
}

std::string Java() {
    if (const char* home = std::getenv("JAVA_HOME")) return std::string(home) + "/bin/java";
    return "java";
}

// A project of three packages in a fresh directory; app.Main uses util.Text,
// which uses util.deep.Base.
class BuildTree : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(TW_JDK_STUBS)) GTEST_SKIP() << "no " << TW_JDK_STUBS;
        root = fs::temp_directory_path() /
               ("jipc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(getpid()));
        fs::remove_all(root);
        src = root / "src";
        out = root / "out";
        fs::create_directories(out);
        WriteFile(src / "app/Main.java",
                  "package app;\nimport util.Text;\npublic class Main {\n"
                  "    public static void main(String[] args) { System.out.println(Text.greeting()); }\n}\n");
        WriteFile(src / "util/Text.java",
                  "package util;\npublic class Text extends util.deep.Base {\n"
                  "    public static String greeting() { return \"from disk \" + NAME; }\n}\n");
        WriteFile(src / "util/deep/Base.java", "package util.deep;\npublic class Base {\n"
                                               "    public static final String NAME = \"base\";\n}\n");
        env = new TestEnv();
        service.init(env.Get());
        service.ok(2);  // doStart
        service.ok(4, [&](TJavaCallStack& s) { PushList(s, List{TW_JDK_STUBS, out.string()}); });
        service.ok(5, [&](TJavaCallStack& s) { PushList(s, List{src.string()}); });
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }
    std::string path(const char* rel) const { return (src / rel).string(); }
    std::string runMain() const { return RunCommand(Java() + " -cp " + out.string() + " app.Main 2>&1"); }

    fs::path root, src, out;
    ComPtr<TestEnv> env;
    Service service;
};

}  // namespace

TEST(CompilerVm, OneVmPerProcessAndClassesByName) {
    auto& host = Host();
    TwCompilerVM* second = nullptr;
    TwCompilerVMInitArgs args{TW_COMPILER_VM_VERSION_1, 0, nullptr, &host.Callbacks()};
    EXPECT_EQ(host.CreateFunction()(&second, &args), TW_VM_EEXIST);
    EXPECT_EQ(second, nullptr);
    std::string failure;
    EXPECT_EQ(host.Create("com/corvane/NoSuchClass", &failure), 0u);
    EXPECT_EQ(failure, "java.lang.ClassNotFoundException: com/corvane/NoSuchClass");
    Service dotted;  // dots name the class as well as slashes
    EXPECT_NE(host.Create("com.corvane.tarnwick.jipctwmake.IdeBuildSystem_impl"), 0u);
}

TEST(CompilerVm, DispatcherNumbersNamesAndFailures) {
    Service s;
    auto* vm = Host().Vm();
    EXPECT_EQ(vm->functions->IdOfName(vm, s.object, "make"), 13);
    EXPECT_EQ(vm->functions->IdOfName(vm, s.object, "compileExpression"), 17);
    EXPECT_EQ(vm->functions->IdOfName(vm, s.object, "Init"), 1);
    for (const char* n : {"Make", "init", ""}) EXPECT_EQ(vm->functions->IdOfName(vm, s.object, n), 0) << n;
    // Numbers without a method leave the stack as it was: nothing comes back.
    for (int32_t m : {0, 18, -1}) s.ok(m);

    // A failure of the method: the failure mark and exactly one string.
    auto r = s.call(12, [](TJavaCallStack& st) {
        st.PushString("DebugInfo");
        st.PushString("1");
    });
    ASSERT_EQ(r.rc, TW_VM_OK);
    auto st = ResultStack(r);
    EXPECT_TRUE(st->IsCallFailed());
    EXPECT_EQ(r.bytes[0], 7);
    st->Clear();
    st->WriteRaw(r.bytes.data() + 1, r.bytes.size() - 1);
    EXPECT_STREQ(st->PopString(), "build service not initialised");
    EXPECT_EQ(st->ReadPosition(), st->WritePosition());

    // Arguments of the wrong kind, or a count below -1: the call's pending exception.
    r = s.call(12, [](TJavaCallStack& st2) { st2.PushInt(3); });
    EXPECT_EQ(r.rc, TW_VM_ERR);
    EXPECT_EQ(r.Text(), "JavaPort: interface parameter mismatch");
    r = s.call(4, [](TJavaCallStack& st2) { st2.PushInt(-2); });
    EXPECT_EQ(r.rc, TW_VM_ERR);
    // An interface handle that names nothing is refused, never followed.
    r = s.call(1, [](TJavaCallStack& st2) {
        uint8_t item[21] = {4};
        std::memcpy(item + 1, &bridge::ComIdeEnv::IID, 16);
        uint32_t forged = 0x12345678;
        std::memcpy(item + 17, &forged, 4);
        st2.WriteRaw(item, sizeof item);
    });
    EXPECT_EQ(r.rc, TW_VM_ERR);
    EXPECT_EQ(r.Text(), "JavaPort: stale or unknown handle");
}

TEST_F(BuildTree, MakesAMultiPackageTreeThatRuns) {
    TestLog* log = new TestLog();
    ComPtr<TestLog> keep(log);
    service.make({path("app/Main.java")}, out.string(), log);
    EXPECT_TRUE(log->errors.empty()) << log->errors[0].text;
    for (const char* c : {"app/Main.class", "util/Text.class", "util/deep/Base.class"})
        EXPECT_TRUE(fs::exists(out / c)) << c;
    EXPECT_EQ(runMain(), "from disk base\n");
    EXPECT_EQ(env->asked.size(), 3u);
    // The VM gave the request's log and storages back.
    EXPECT_EQ(Host().Adopted(), 1u);  // the environment only

    // Messages and their counts arrive through the bridged log.
    WriteFile(src / "util/deep/Base.java", "package util.deep;\npublic class Base {\n    int x = y;\n"
                                           "    public static final String NAME = \"base\";\n}\n",
              10);
    TestLog* second = new TestLog();
    ComPtr<TestLog> keep2(second);
    service.make({path("util/deep/Base.java")}, out.string(), second);
    ASSERT_EQ(second->errors.size(), 1u);
    EXPECT_EQ(second->errors[0].file, path("util/deep/Base.java"));
    EXPECT_EQ(second->errors[0].line, 3);
    EXPECT_GT(second->errors[0].number, 0);
    EXPECT_NE(second->errors[0].text.find('y'), std::string::npos) << second->errors[0].text;
}

// A second build service in the same process (another project, or the same
// one opened again) has a compile context of its own: what the first one made
// (its string literals naming its String class) must not leak into it.
TEST_F(BuildTree, ASecondServiceBuildsTheTreeAgain) {
    ComPtr<TestLog> log(new TestLog());
    service.make({path("app/Main.java")}, out.string(), log.Get());
    ASSERT_TRUE(log->errors.empty()) << log->errors[0].text;
    fs::path out2 = root / "out2";
    fs::create_directories(out2);
    Service second;
    second.init(env.Get());
    second.ok(2);
    second.ok(4, [&](TJavaCallStack& s) { PushList(s, List{TW_JDK_STUBS, out2.string()}); });
    second.ok(5, [&](TJavaCallStack& s) { PushList(s, List{src.string()}); });
    ComPtr<TestLog> again(new TestLog());
    second.make({path("app/Main.java")}, out2.string(), again.Get());
    EXPECT_TRUE(again->errors.empty()) << again->errors[0].file << ":" << again->errors[0].line << ": "
                                       << again->errors[0].text;
    EXPECT_EQ(RunCommand(Java() + " -cp " + out2.string() + " app.Main 2>&1"), "from disk base\n");
}

TEST_F(BuildTree, CompilesTheOpenBufferNotTheFile) {
    auto buffer = ComPtr<TestStorage>(new TestStorage(
        path("util/Text.java"),
        "package util;\npublic class Text extends util.deep.Base {\n"
        "    public static String greeting() { return \"from buffer \" + NAME; }\n}\n",
        DosDate(4)));
    env->buffers[path("util/Text.java")] = buffer;
    ComPtr<TestLog> log(new TestLog());
    service.make({path("app/Main.java"), path("util/Text.java")}, out.string(), log.Get());
    EXPECT_TRUE(log->errors.empty()) << log->errors[0].file << ":" << log->errors[0].line << ": " << log->errors[0].text;
    EXPECT_EQ(runMain(), "from buffer base\n");
    EXPECT_GE(buffer->closes, 1);  // the request closed what it used
}

TEST_F(BuildTree, CancelThroughAuthorizeCompileThenReuseTheGraph) {
    env->allowCompiles = 0;
    ComPtr<TestLog> log(new TestLog());
    service.make({path("app/Main.java")}, out.string(), log.Get());
    ASSERT_EQ(env->asked.size(), 1u);  // the first refusal ended the make
    EXPECT_FALSE(fs::exists(out / "app/Main.class"));

    env->allowCompiles = 1 << 30;
    env->asked.clear();
    service.make({path("app/Main.java")}, out.string(), log.Get());
    EXPECT_EQ(env->asked.size(), 3u);
    EXPECT_TRUE(fs::exists(out / "app/Main.class"));

    // Nothing changed: the loaded dependency information answers, nothing is compiled.
    env->asked.clear();
    service.make({path("app/Main.java")}, out.string(), log.Get());
    EXPECT_TRUE(env->asked.empty());
    EXPECT_TRUE(log->errors.empty());
    EXPECT_EQ(runMain(), "from disk base\n");
}

TEST_F(BuildTree, AMakeThatCannotRunSaysSoInTheLog) {
    ComPtr<TestLog> log(new TestLog());
    std::string missing = path("app/Missing.java");
    service.make({missing}, out.string(), log.Get());
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_EQ(log->errors[0].number, 700);
    EXPECT_EQ(log->errors[0].text, "can't read: " + missing);
    EXPECT_TRUE(env->asked.empty());

    // compileExpression of a source without storage answers the failure, one string.
    auto r = service.call(17, [&](TJavaCallStack& s) {
        for (const char* t : {"app", "Main", "1+1"}) s.PushString(t);
        s.PushString(missing.c_str());
        s.PushInt(3);
        ComPtr<TestStorage> target(new TestStorage("expr", "", -1));
        s.PushInterface(static_cast<bridge::ComStorage*>(target.Get()), bridge::ComStorage::IID);
    });
    ASSERT_EQ(r.rc, TW_VM_OK);
    auto st = ResultStack(r);
    EXPECT_EQ(std::string(st->PopString()), "can't read: " + missing);
    EXPECT_EQ(st->ReadPosition(), st->WritePosition());
}

// ---- the parts, directly ---------------------------------------------------

namespace {
class FakeStorage final : public jipctwmake::portal::ComStorage {
public:
    std::string asString() override { return "text"; }
    int32_t modDate() override { return date; }
    std::string getName() override { return "A.java"; }
    std::string getPath() override { return "/p/A.java"; }
    int32_t getAvailable() override { return int32_t(content.size()); }
    int32_t read(uint8_t* buffer, int32_t length) override {
        int32_t n = std::min<int32_t>(length, int32_t(content.size()) - shrink);
        std::memcpy(buffer, content.data(), size_t(n));
        return n;
    }
    void write(const uint8_t*, int32_t size, int32_t length, int32_t offset) override {
        sent = {size, length, offset};
    }
    void close() override { ++closes; }
    std::string content = "hello";
    int32_t date = -1;
    int32_t shrink = 0;
    int closes = 0;
    std::vector<int32_t> sent;
};
}  // namespace

TEST(ComStorageWrapper, AnswersOfALeafOverTheIdeStorage) {
    auto fake = std::make_shared<FakeStorage>();
    jipctwmake::ComStorageWrapper w(fake);
    EXPECT_EQ(w.modDate(), -1);  // no content: passed on, not converted
    fake->date = DosDate(0);
    EXPECT_GT(w.modDate(), 0);
    EXPECT_EQ(w.getName(), "A.java");
    EXPECT_EQ(w.getCanonicalPath(), "/p/A.java");
    EXPECT_EQ(w.toString(), "/p/A.java");
    EXPECT_EQ(w.getParent(), "");
    EXPECT_FALSE(w.isDirectory());
    EXPECT_FALSE(w.list());
    for (const char* n : {"x", ""}) {
        EXPECT_EQ(w.open(n), nullptr);
        EXPECT_EQ(w.openDir(n), nullptr);
        EXPECT_EQ(w.create(n), nullptr);
        EXPECT_EQ(w.createDir(n), nullptr);
    }
    // A buffer that shrank between its size and its read: no NUL padding.
    fake->shrink = 2;
    auto bytes = w.read();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hel");
    compiler::ByteArray small(2);
    fake->shrink = 0;
    EXPECT_EQ(w.read(small), 5);  // a full buffer answers the whole length
    // write (buffer, offset 2, length 8) reaches the IDE as length 8, offset 2.
    w.write(compiler::ByteArray(10), 2, 8);
    EXPECT_EQ(fake->sent, (std::vector<int32_t>{10, 8, 2}));

    jipctwmake::ComStorageWrapper other(fake);
    EXPECT_TRUE(w.equals(&w));
    EXPECT_FALSE(w.equals(&other));
    EXPECT_FALSE(w.equals(nullptr));
    w.close();
    EXPECT_EQ(fake->closes, 1);
    EXPECT_TRUE(w.read().empty());  // closed: nothing more reaches the IDE
}

TEST(ComStorageWrapper, StringListPieces) {
    using P = std::optional<std::vector<std::string>>;
    struct Case {
        std::optional<std::string> text;
        P pieces;
    } cases[] = {
        {"a;b", P{{"a", "b"}}},      {"a;;b", P{{"a", "", "b"}}}, {"a;", P{{"a"}}}, {";a", P{{"", "a"}}},
        {";", P{{""}}},              {"", P{std::vector<std::string>{}}},              {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jipctwmake::TStringList(c.text).GetStrings(), c.pieces) << c.text.value_or("null");
}

TEST(BuildServiceSettings, SetParameterTable) {
    jipctwmake::IdeBuildSystem_impl s;
    s.Init(nullptr);
    auto sw = [&] { return s.maker()->proj->switches; };
    EXPECT_TRUE(sw()->debugInfo);  // on after Init
    s.setParameter("debuginfo", "0");
    EXPECT_TRUE(sw()->debugInfo);  // keys are exact
    for (auto [value, nowarn] : {std::pair{"1", false}, {"0", true}, {"", true}, {"yes", true}}) {
        s.setParameter("Warnings", value);
        EXPECT_EQ(sw()->nowarn, nowarn) << value;
    }
    s.setParameter("ExcludeClass", "a.B");
    ASSERT_NE(sw()->excludeClass, nullptr);
    s.setParameter("ExcludeClass", "");
    EXPECT_EQ(sw()->excludeClass, nullptr);
    s.setParameter("Encoding", "UTF-8");
    EXPECT_EQ(s.maker()->proj->encoding, "UTF-8");
    for (const char* none : {"none", ""}) {
        s.setParameter("Encoding", none);
        EXPECT_EQ(s.maker()->proj->encoding, compiler::LocalConvert::getEncoding("default")) << none;
    }
    s.setParameter("NoCheckStable", "1");
    EXPECT_TRUE(sw()->noCheckStable);
    auto* before = s.maker();
    s.setParameter("RESET", "1");
    EXPECT_NE(s.maker(), before);
    EXPECT_FALSE(sw()->debugInfo);  // a new engine with default switches
    EXPECT_FALSE(sw()->noCheckStable);
}

TEST(BuildServiceSettings, ArchivesOfPathListsAreOpenedOnceAndKept) {
    auto dir = fs::temp_directory_path() / ("jipc_paths_" + std::to_string(getpid()));
    fs::create_directories(dir);
    jipctwmake::IdeBuildSystem_impl s;
    s.Init(nullptr);
    std::vector<std::string> list{(dir / "LIB.ZIP").string(), dir.string()};
    s.setClassPath(list);
    auto first = s.maker()->classPath();
    s.setClassPath(list);
    auto second = s.maker()->classPath();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], second[0]);  // the archive is reused
    EXPECT_NE(first[1], second[1]);  // the plain directory is made anew
    s.clearAll();
    EXPECT_TRUE(s.maker()->classPath().empty());
    s.setClassPath(std::vector<std::string>{"A_B_C_D_E_F_G_H_I_J_K_L_DOESNTEXIST"});
    ASSERT_EQ(s.maker()->classPath().size(), 1u);
    EXPECT_EQ(s.maker()->classPath()[0]->open("x/Y.class"), nullptr);
    fs::remove_all(dir);
}

TEST(BuildServiceSettings, LogCountsAndBlankTexts) {
    jipctwmake::IdeBuildSystem_impl s;
    s.Init(nullptr);
    s.doStart();
    compiler::ErrorInfo info(5, "", "", false);
    s.printError(nullptr, 0, info);  // no current log: still counted
    s.printError(nullptr, 0, info);
    s.printWarning(nullptr, 0, info);
    EXPECT_EQ(s.nerrors(), 2);
    EXPECT_EQ(s.nwarnings(), 1);
    s.doEnd();
    EXPECT_EQ(s.nerrors(), 2);  // doEnd leaves the counts
}

TEST_F(BuildTree, CompileMarkDirtyAndExpression) {
    ComPtr<TestLog> log(new TestLog());
    // compile: the given sources without dependency checks.
    auto r = service.call(14, [&](TJavaCallStack& s) {
        PushList(s, List{path("util/deep/Base.java")});
        PushList(s, std::nullopt);
        PushList(s, std::nullopt);
        s.PushString(out.string().c_str());
        s.PushInterface(static_cast<bridge::ComLog*>(log.Get()), bridge::ComLog::IID);
    });
    ASSERT_EQ(r.rc, TW_VM_OK);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_TRUE(fs::exists(out / "util/deep/Base.class"));
    EXPECT_FALSE(fs::exists(out / "app/Main.class"));

    service.make({path("app/Main.java")}, out.string(), log.Get());
    env->asked.clear();
    service.make({path("app/Main.java")}, out.string(), log.Get());
    EXPECT_TRUE(env->asked.empty());
    // A file the IDE has just saved is marked dirty: the next make compiles it.
    WriteFile(src / "util/Text.java", "package util;\npublic class Text extends util.deep.Base {\n"
                                      "    public static String greeting() { return \"saved \" + NAME; }\n}\n",
              10);
    service.ok(15, [&](TJavaCallStack& s) { PushList(s, List{path("util/Text.java")}); });
    service.make({path("app/Main.java")}, out.string(), log.Get());
    ASSERT_FALSE(env->asked.empty());
    EXPECT_EQ(env->asked[0], path("util/Text.java"));
    EXPECT_TRUE(log->errors.empty());
    EXPECT_EQ(runMain(), "saved base\n");

    // A debugger expression: the engine's answer comes back as the one result
    // string. (This compiler has no expression code generator hooked in yet,
    // so the answer is its error text and nothing reaches the target.)
    ComPtr<TestStorage> target(new TestStorage("expression", "", -1));
    r = service.call(17, [&](TJavaCallStack& s) {
        for (const char* t : {"app", "app.Main", "args.length + 1"}) s.PushString(t);
        s.PushString(path("app/Main.java").c_str());
        s.PushInt(4);
        s.PushInterface(static_cast<bridge::ComStorage*>(target.Get()), bridge::ComStorage::IID);
    });
    ASSERT_EQ(r.rc, TW_VM_OK);
    auto st = ResultStack(r);
    std::string answer = st->PopString();
    EXPECT_EQ(st->ReadPosition(), st->WritePosition());
    EXPECT_FALSE(answer.empty());
    EXPECT_TRUE(target->written.empty()) << answer;
    EXPECT_EQ(target->closes, 0);  // the target stays the IDE's
}

// A compile of sources that use each other, one of them below a class that
// the compile brings in from the source path: every source is compiled once,
// in the one batch, so its classes are lowered once and its errors said once.
// Each row compiles into an output directory of its own, so a later row finds
// the packages an earlier one left stable without their class files: the
// compile is given up for a restart and must then run again.
TEST_F(BuildTree, CompiledSourcesThatUseEachOtherAreCompiledOnce) {
    const char* importing = "package app;\nimport util.Text;\npublic class Main {\n"
                            "    public static void main(String[] args) { System.out.println(Text.greeting()); }\n}\n";
    const char* qualified = "package app;\npublic class Main {\n    public static void main(String[] args) "
                            "{ System.out.println(util.Text.greeting()); }\n}\n";
    struct Case {
        const char* main;
        const char* greeting;             // the body of Text.greeting
        std::vector<int32_t> errorLines;  // in util/Text.java
        const char* output;               // of app.Main when there are none
    } cases[] = {
        {importing, "return \"from disk \" + NAME;", {}, "from disk base\n"},
        {qualified, "return \"from disk \" + NAME + x;", {4}, ""},
        {qualified, "return \"again \" + NAME;", {}, "again base\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greeting);
        WriteFile(src / "app/Main.java", c.main, 10 + 2 * n);
        WriteFile(src / "util/Text.java",
                  std::string("package util;\npublic class Text extends util.deep.Base {\n    class Member { }\n"
                              "    public static String greeting() { ") +
                      c.greeting + " }\n}\n",
                  10 + 2 * n);
        fs::path dir = root / ("compiled" + std::to_string(n++));
        fs::create_directories(dir);
        service.ok(4, [&](TJavaCallStack& s) { PushList(s, List{TW_JDK_STUBS, dir.string()}); });
        ComPtr<TestLog> log(new TestLog());
        service.compile({path("app/Main.java"), path("util/Text.java")}, dir.string(), log.Get());
        std::vector<int32_t> lines;
        for (const auto& e : log->errors) {
            EXPECT_EQ(e.file, path("util/Text.java")) << e.text;
            lines.push_back(e.line);
        }
        EXPECT_EQ(lines, c.errorLines);
        if (c.errorLines.empty()) {
            EXPECT_TRUE(fs::exists(dir / "util/Text$Member.class"));
            EXPECT_EQ(RunCommand(Java() + " -cp " + dir.string() + " app.Main 2>&1"), c.output);
        }
    }
}

// The IDE may send several requests between doStart and doEnd. Each counts
// its own errors for the engine and the compiler: the errors of an earlier
// request stop no class file of a later one (the counts since doStart stay
// the service's).
TEST_F(BuildTree, ARequestAfterOneWithErrorsWritesItsClasses) {
    const std::string main = "package app;\nimport util.Text;\npublic class Main {\n"
                             "    public static void main(String[] args) { System.out.println(Text.greeting()%s); }\n}\n";
    auto mainWith = [&](const char* tail) {
        std::string t = main;
        return t.replace(t.find("%s"), 2, tail);
    };
    for (bool compile : {false, true}) {
        SCOPED_TRACE(compile ? "compile" : "make");
        fs::remove_all(out);
        fs::create_directories(out);
        service.ok(2);  // doStart
        WriteFile(src / "app/Main.java", mainWith(" + x"), compile ? 20 : 10);
        ComPtr<TestLog> first(new TestLog());
        service.make({path("app/Main.java")}, out.string(), first.Get());
        ASSERT_EQ(first->errors.size(), 1u);
        WriteFile(src / "app/Main.java", mainWith(""), compile ? 22 : 12);
        ComPtr<TestLog> second(new TestLog());
        if (compile)
            service.compile({path("app/Main.java")}, out.string(), second.Get());
        else
            service.make({path("app/Main.java")}, out.string(), second.Get());
        EXPECT_TRUE(second->errors.empty()) << second->errors[0].text;
        EXPECT_EQ(runMain(), "from disk base\n");
    }
}

// A second source tree with the same package, file and class names, made by
// the same engine after the source path changed: its files have the stamps of
// the first tree's, but fewer anonymous classes. The first tree's record of
// a source (its node, or its dependency file in the output directory) does
// not describe the second tree's file.
TEST_F(BuildTree, ASecondTreeOfTheSameNamesAndStampsIsMadeFromItsOwnFiles) {
    const std::string anon = "new Object() { public String toString() { return \"%s\"; } }";
    auto anonWith = [&](const char* text) {
        std::string t = anon;
        return t.replace(t.find("%s"), 2, text);
    };
    const std::string main = "package pk;\npublic class Main {\n"
                             "    public static void main(String[] args) { System.out.println(A.run()); }\n}\n";
    struct Case {
        const char* name;
        bool firstFails;  // the first tree's make ends with an error
        bool reset;       // RESET between, both into one output directory
    } cases[] = {
        {"same engine, after a failed make, into another output directory", true, false},
        {"RESET, the first tree's dependency file in the output directory", false, true},
    };
    int stamp = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path a = root / "a", b = root / "b", outA = root / "outA", outB = c.reset ? outA : root / "outB";
        fs::remove_all(a), fs::remove_all(b), fs::remove_all(outA), fs::remove_all(outB);
        fs::create_directories(outA), fs::create_directories(outB);
        stamp += 10;
        WriteFile(a / "pk/A.java",
                  "package pk;\npublic class A {\n    public static String run() {\n"
                  "        Object o = " + anonWith("1") + ";\n"
                  "        Object " + (c.firstFails ? "o" : "p") + " = " + anonWith("2") + ";\n"
                  "        Object q = " + anonWith("3") + ";\n"
                  "        return \"\" + o + q;\n    }\n}\n",
                  stamp);
        WriteFile(a / "pk/Main.java", main, stamp);
        WriteFile(b / "pk/A.java",
                  "package pk;\npublic class A {\n    public static String run() {\n"
                  "        return \"\" + " + anonWith("b") + ";\n    }\n}\n",
                  stamp);
        WriteFile(b / "pk/Main.java", main, stamp);
        auto paths = [&](const fs::path& sources, const fs::path& outDir) {
            service.ok(4, [&](TJavaCallStack& s) { PushList(s, List{TW_JDK_STUBS, outDir.string()}); });
            service.ok(5, [&](TJavaCallStack& s) { PushList(s, List{sources.string()}); });
        };
        service.ok(2);  // doStart
        paths(a, outA);
        ComPtr<TestLog> first(new TestLog());
        service.make({(a / "pk/A.java").string(), (a / "pk/Main.java").string()}, outA.string(), first.Get(), true);
        ASSERT_EQ(first->errors.size(), c.firstFails ? 1u : 0u);
        if (c.reset) service.setParameter("RESET", "");
        paths(b, outB);
        ComPtr<TestLog> second(new TestLog());
        service.make({(b / "pk/A.java").string(), (b / "pk/Main.java").string()}, outB.string(), second.Get(), true);
        EXPECT_TRUE(second->errors.empty()) << second->errors[0].text;
        EXPECT_EQ(RunCommand(Java() + " -Xverify:all -cp " + outB.string() + " pk.Main 2>&1"), "b\n");
    }
}

// Entering a source can make the engine scan its package and parse the other
// sources there: the message of the source being entered still names it.
TEST_F(BuildTree, AMessageAfterAPackageScanNamesItsSource) {
    WriteFile(src / "lone/P.java", "package lone;\nprotected class P {}\n");
    WriteFile(src / "lone/Q.java", "package lone;\nclass Q {}\n");
    for (bool compile : {true, false}) {
        SCOPED_TRACE(compile ? "compile" : "make");
        ComPtr<TestLog> log(new TestLog());
        if (compile)
            service.compile({path("lone/P.java")}, out.string(), log.Get());
        else
            service.make({path("lone/P.java")}, out.string(), log.Get(), true);
        ASSERT_EQ(log->errors.size(), 1u);
        EXPECT_EQ(log->errors[0].file, path("lone/P.java"));
        EXPECT_EQ(log->errors[0].line, 2);
    }
}

TEST(JavaCallStack, GoldenWireForms) {
    using javaport::JavaCallStack;
    JavaCallStack s;
    s.pushString("ab");
    EXPECT_EQ(s.bytes(), (std::vector<uint8_t>{2, 6, 4, 0, 0, 0, 0x61, 0, 0x62, 0}));
    s.clear();
    s.callFailed("x");
    EXPECT_EQ(s.bytes(), (std::vector<uint8_t>{7, 2, 6, 2, 0, 0, 0, 0x78, 0}));
    s.clear();
    s.pushStrings(std::vector<std::string>{"a", "b"});
    s.pushStrings(std::nullopt);
    s.pushStrings(std::vector<std::string>{});
    EXPECT_EQ(s.popStrings(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.popStrings(), std::nullopt);
    EXPECT_EQ(s.popStrings(), std::vector<std::string>{});
    // The IDE's 8-bit strings are read too; a block that does not fit fails.
    const uint8_t ide[] = {3, 6, 5, 0, 0, 0, 'R', 'E', 'S', 'E', 'T', 6, 3, 0, 0, 0, 1, 2, 3};
    JavaCallStack in(std::vector<uint8_t>(std::begin(ide), std::end(ide)));
    EXPECT_EQ(in.popString(), "RESET");
    uint8_t two[2];
    EXPECT_THROW(in.popBytesInto(two, 2), javaport::BridgeFailure);
    uint8_t three[3];
    in.popBytesInto(three, 3);
    EXPECT_EQ(three[2], 3);
    EXPECT_TRUE(in.atEnd());
    EXPECT_THROW(in.popInt(), javaport::BridgeFailure);
}

TEST(CompilerVm, AbsentObjectsAreNoCrash) {
    // An environment and a log that are absent (handle 0) on the wire.
    Service s;
    s.ok(1, [](TJavaCallStack& st) { st.PushInterface(nullptr, bridge::ComIdeEnv::IID); });
    s.ok(13, [](TJavaCallStack& st) {
        PushList(st, List{"/nowhere/A.java"});
        for (int i = 0; i < 3; ++i) PushList(st, std::nullopt);
        st.PushString("/nowhere/out");
        st.PushInterface(nullptr, bridge::ComLog::IID);
        st.PushInt(0);
    });
    // Saved-file requests need the sources: without them the call fails, with its text.
    auto r = s.call(15, [](TJavaCallStack& st) { PushList(st, List{"/nowhere/A.java"}); });
    ASSERT_EQ(r.rc, TW_VM_OK);
    EXPECT_EQ(r.bytes.at(0), 7);
}

TEST(BuildServiceSettings, TraceLinesGoToTheErrorStream) {
    jipctwmake::IdeBuildSystem_impl s;
    s.Init(nullptr);
    ::testing::internal::CaptureStderr();
    s.setParameter("outDir", "/nowhere/out");
    s.setSourcePath(std::vector<std::string>{"/nowhere/src"});
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("IdeBuildSystem_Impl: Setting outDir to /nowhere/out\n"), std::string::npos) << err;
    EXPECT_NE(err.find("IdeBuildSystem_Impl: Path Storage created for: /nowhere/src\n"), std::string::npos) << err;
}

// Destroying the host's VM leaves every later test of this process without
// one, so this case runs in a process of its own (the binary started again
// with this case only), as a JVM cannot be forked.
static void badInitArgumentsAndARecreatedVm() {
    auto& host = Host();
    TwCompilerVM* vm = nullptr;
    TwCompilerVMInitArgs wrong{0x00010002, 0, nullptr, &host.Callbacks()};
    EXPECT_EQ(host.CreateFunction()(&vm, &wrong), TW_VM_EVERSION);
    TwCompilerVMInitArgs none{TW_COMPILER_VM_VERSION_1, 0, nullptr, nullptr};
    EXPECT_EQ(host.CreateFunction()(&vm, &none), TW_VM_EINVAL);
    EXPECT_EQ(host.CreateFunction()(&vm, nullptr), TW_VM_EINVAL);

    // Destroyed, the process may create its VM again; the old objects are gone.
    uint32_t object = host.Create(kService);
    ASSERT_NE(object, 0u);
    TwCompilerVM* old = host.Vm();
    ASSERT_EQ(old->functions->DestroyVM(old), TW_VM_OK);
    const char* options[] = {"-Dtarnwick.test=1", "-Xmx64m", "-D=skipped"};
    TwCompilerVMInitArgs args{TW_COMPILER_VM_VERSION_1, 3, options, &host.Callbacks()};
    ASSERT_EQ(host.CreateFunction()(&vm, &args), TW_VM_OK);
    std::vector<uint8_t> text;
    auto sink = [](void* c, const uint8_t* d, int32_t n) {
        auto* out = static_cast<std::vector<uint8_t>*>(c);
        out->insert(out->end(), d, d + n);
    };
    EXPECT_EQ(vm->functions->Invoke(vm, object, 2, nullptr, 0, &text, sink), TW_VM_ERR);
    EXPECT_EQ(std::string(text.begin(), text.end()), "JavaPort: stale or unknown handle");
    EXPECT_EQ(vm->functions->DestroyVM(vm), TW_VM_OK);
}

TEST(CompilerVmDeathTest, BadInitArgumentsAndARecreatedVm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            badInitArgumentsAndARecreatedVm();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {
// A file as the IDE hands it over when no buffer is open.
class DiskStorage final : public jipctwmake::portal::ComStorage {
public:
    explicit DiskStorage(std::string path) : path_(std::move(path)) {
        std::ifstream in(path_, std::ios::binary);
        text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string asString() override { return path_; }
    int32_t modDate() override { return FileDosDate(path_); }
    std::string getName() override { return fs::path(path_).filename().string(); }
    std::string getPath() override { return path_; }
    int32_t getAvailable() override { return int32_t(text_.size()); }
    int32_t read(uint8_t* buffer, int32_t length) override {
        int32_t n = std::min<int32_t>(length, int32_t(text_.size()));
        std::memcpy(buffer, text_.data(), size_t(n));
        return n;
    }
    void write(const uint8_t*, int32_t, int32_t, int32_t) override {}
    void close() override {}

private:
    std::string path_, text_;
};

class DiskEnv final : public jipctwmake::portal::ComIdeEnv {
public:
    std::shared_ptr<jipctwmake::portal::ComStorage> sourceOf(const std::string& name) override {
        if (!fs::exists(name)) return nullptr;
        return std::make_shared<DiskStorage>(name);
    }
    bool authorizeCompile(const std::string&, const std::string&) override { return ++compiles > 0; }
    bool authorizeParsing(const std::string&) override { return true; }
    void notifyClassUpToDate(const std::string&) override {}
    int compiles = 0;
};

class CountingLog final : public jipctwmake::portal::ComLog {
public:
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(const std::string&, int32_t, int32_t, int32_t, const std::string& message,
                    const std::string&) override {
        errors.push_back(message);
    }
    void printWarning(const std::string&, int32_t, int32_t, int32_t, const std::string&, const std::string&) override {}
    std::vector<std::string> errors;
};

// A fresh directory below the temporary one, with an empty "out" in it.
fs::path FreshRoot(const std::string& tag) {
    auto root = fs::temp_directory_path() / (tag + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "out");
    return root;
}
}  // namespace

// A full rebuild, and RESET, start from a new engine whose zone is dropped
// with it: requests leave nothing behind in the process-wide zone, and the
// new engine finds the tree made (a make after the rebuild compiles nothing).
TEST(BuildServiceMemory, RebuildsAndResetLeaveNothingBehind) {
    if (!fs::exists(TW_JDK_STUBS)) GTEST_SKIP() << "no " << TW_JDK_STUBS;
    fs::path root = FreshRoot("jipc_memory"), src = root / "src", out = root / "out";
    WriteFile(src / "a/A.java", "package a;\npublic class A {\n    public static void main(String[] args) {\n"
                                "        System.out.println(new b.B().text() + new Runnable() { public void run() {} });\n"
                                "    }\n}\n");
    WriteFile(src / "b/B.java", "package b;\npublic class B {\n    public String text() { return \"b\"; }\n}\n");
    std::vector<std::string> sources{(src / "a/A.java").string(), (src / "b/B.java").string()};
    auto env = std::make_shared<DiskEnv>();
    jipctwmake::IdeBuildSystem_impl s;
    s.Init(env);
    s.setParameter("DebugInfo", "1");
    s.setClassPath(std::vector<std::string>{TW_JDK_STUBS, out.string()});
    s.setSourcePath(std::vector<std::string>{src.string()});
    auto make = [&](bool rebuild) {
        auto log = std::make_shared<CountingLog>();
        int before = env->compiles;
        s.doStart();
        s.make(sources, std::nullopt, std::nullopt, std::nullopt, out.string(), log, rebuild);
        EXPECT_TRUE(log->errors.empty()) << log->errors[0];
        return env->compiles - before;
    };
    size_t start = compiler::Zone::current().size();
    EXPECT_EQ(make(true), 2);
    EXPECT_EQ(compiler::Zone::current().size(), start);
    auto* first = s.maker();
    EXPECT_EQ(make(true), 2);
    EXPECT_NE(s.maker(), first);
    EXPECT_TRUE(s.maker()->proj->switches->debugInfo);  // the settings stay
    EXPECT_EQ(s.maker()->classPath().size(), 2u);
    EXPECT_EQ(make(false), 0);
    s.setParameter("RESET", "1");
    s.setClassPath(std::vector<std::string>{TW_JDK_STUBS, out.string()});
    s.setSourcePath(std::vector<std::string>{src.string()});
    start = compiler::Zone::current().size();
    EXPECT_EQ(make(false), 0);
    EXPECT_EQ(compiler::Zone::current().size(), start);
    EXPECT_EQ(RunCommand(Java() + " -Xverify:all -cp " + out.string() + " a.A 2>&1").rfind("ba.A$1@", 0), 0u);
    fs::remove_all(root);
}

// A make of an unchanged tree scans every package again; the storages of the
// directories and files it lists (sources, class files, the library's
// package entries) are the ones the first scan made, so that a long session
// of makes does not keep new ones each time.
TEST(BuildServiceMemory, MakesOfAnUnchangedTreeKeepNoStorageOfTheirScans) {
    if (!fs::exists(TW_JDK_STUBS)) GTEST_SKIP() << "no " << TW_JDK_STUBS;
    fs::path root = FreshRoot("jipc_scans"), src = root / "src", out = root / "out";
    constexpr int kExtra = 30;
    WriteFile(src / "a/A.java", "package a;\nimport java.util.*;\npublic class A {\n"
                                "    Vector v = new Vector();\n    String t() { return new b.B().text(); }\n}\n");
    WriteFile(src / "b/B.java", "package b;\npublic class B {\n    public String text() { return \"b\"; }\n}\n");
    for (int i = 0; i < kExtra; i++)
        WriteFile(src / ("b/X" + std::to_string(i) + ".java"), "package b;\nclass X" + std::to_string(i) + " {}\n");
    std::vector<std::string> sources{(src / "a/A.java").string(), (src / "b/B.java").string()};
    auto env = std::make_shared<DiskEnv>();
    jipctwmake::IdeBuildSystem_impl s;
    s.Init(env);
    auto make = [&] {
        auto log = std::make_shared<CountingLog>();
        int before = env->compiles;
        s.doStart();
        s.setClassPath(std::vector<std::string>{TW_JDK_STUBS, out.string()});
        s.setSourcePath(std::vector<std::string>{src.string()});
        s.make(sources, std::nullopt, std::nullopt, std::nullopt, out.string(), log, false);
        s.doEnd();
        EXPECT_TRUE(log->errors.empty()) << log->errors[0];
        return env->compiles - before;
    };
    EXPECT_EQ(make(), 2 + kExtra);
    EXPECT_EQ(make(), 0);
    for (int i = 0; i < 3; i++) {
        size_t before = s.engineObjects();
        EXPECT_EQ(make(), 0);
        // Only the request's own objects remain: its log, the storages of
        // its root sources and output directory, the dependency file it
        // looks up; none for the 32 sources, their class files, the
        // packages' directories and the library's entries the make scans.
        EXPECT_LT(s.engineObjects() - before, 10u) << "make " << i;
    }
    fs::remove_all(root);
}

