// The bridge on the real VM: the installed JDK's libjvm.so hosted in this
// process, the bridge's jar and the Java test doubles on its class path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ide/bridge/CallStack.h"
#include "ide/bridge/Dispatch.h"
#include "ide/bridge/ExceptionDlg.h"
#include "ide/bridge/JniVM.h"
#include "TestVm.h"
#include "ide/bridge/Portal.h"
#include "ide/bridge/generated/Bridges.h"
#include "platform/Abort.h"
#include "ui/Application.h"

namespace bridge {
namespace {


IVMPortal* Portal() { return TestVM()->Portal(); }

// Copies the stack's bytes from an offset to the end. With the size taken before a call, that is
// what the call appended.
std::vector<uint8_t> Tail(TJavaCallStack& s, std::size_t from) {
    return std::vector<uint8_t>(s.Bytes().begin() + static_cast<std::ptrdiff_t>(from), s.Bytes().end());
}

// Creates a Java object by class name and returns it as the C++ interface T. The name is widened
// one char at a time, so it must be ASCII.
template <class T>
ComPtr<T> Create(const char* className) {
    ComPtr<IInterface> out;
    TestVM()->CreateObject(std::u16string(className, className + std::strlen(className)), T::IID, out, 0);
    return CastTo<T>(out.Get());
}

// Closes the exception dialog from inside its modal loop and keeps what it showed.
struct DialogWatch {
    std::string text;
    bool shown = false;
    // Must be called before the dialog opens. The posted task waits in the queue until the
    // dialog's modal loop serves it, and closing the dialog there lets the blocked call go on. The
    // task keeps a pointer to this object, so the watch has to live until it has run.
    void ArmOnce(const std::string& png = {}) {
        platform::MainDispatcher()->Post([this, png] {
            TJavaExceptionDlg* dlg = TJavaExceptionDlg::Showing();
            // If no dialog is up when the task runs, shown stays false and the test's own check
            // reports it.
            if (!dlg) return;
            shown = true;
            text = dlg->Text();
            if (!png.empty()) dlg->Grab().SavePng(png);
            dlg->Close();
        });
    }
};

TEST(Vm, OptionsAndStartUp) {
    // A dash is put before each name, an equals sign is added only if there is a value, and an
    // entry with an empty name is skipped.
    EXPECT_EQ(VmOptionTexts({{"Xmx64m", ""}, {"Da", "b"}, {"", "x"}}), (std::vector<std::string>{"-Xmx64m", "-Da=b"}));
    IJniVM* vm = TestVM();
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(StartMainVM({}), vm);  // one VM per process
    EXPECT_EQ(Portal()->Description(), "Jnivane for " + vm->DllName());
    JNIEnv* env = nullptr;
    EXPECT_TRUE(vm->EnsureAttached(env));  // the creating thread is attached
    // The count covers threads that EnsureAttached had to attach; the thread that created the VM
    // is not among them.
    EXPECT_EQ(TJniVM::AttachCount(), 0);

    std::thread t([&] {
        JNIEnv* e = nullptr;
        EXPECT_FALSE(vm->GetEnv(e, 0x10002));
        // The result tells whether the thread was attached before the call. False is therefore no
        // failure: the thread is attached afterwards, as the next call shows.
        EXPECT_FALSE(vm->EnsureAttached(e));
        EXPECT_EQ(TJniVM::AttachCount(), 1);
        EXPECT_TRUE(vm->EnsureAttached(e));  // attached now: the counter stays
        EXPECT_EQ(TJniVM::AttachCount(), 1);
        // A native thread must detach before it ends.
        vm->DetachThread();
        EXPECT_FALSE(vm->GetEnv(e, 0x10002));
    });
    t.join();
}

TEST(Vm, MissingLibraryAndClassAreClearErrors) {
    // Started first so that the second half has a VM to look for the class in.
    TestVM();
    try {
        // The missing file is reported even though this process already has a running VM.
        TJniVM::CreateMain("/nonexistent/libjvm.so", {});
        ADD_FAILURE();
    } catch (const BridgeError& e) {
        EXPECT_STREQ(e.what(), "Unable to start a Java VM for Tarnwick:\n\r\n\rUnable to find Java interpreter: /nonexistent/libjvm.so");
    }
    ComPtr<IInterface> out;
    try {
        TestVM()->CreateObject(u"no/such/Class", IdeBuildSystem::IID, out, 0);
        ADD_FAILURE();
    } catch (const JavaException& e) {
        // JNI's FindClass reports a missing class with this error, not with
        // ClassNotFoundException.
        EXPECT_NE(std::string(e.what()).find("NoClassDefFoundError"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(out);
}

TEST(Vm, GoldenBytesPushedInCppPoppedInJavaAndBack) {
    ComPtr<IJavaCallStack> stack = Portal()->GetStack();
    // The raw bytes are reachable only through the concrete class, not through the interface.
    auto& s = dynamic_cast<TJavaCallStack&>(*stack);
    s.PushInt(7);
    s.PushDouble(1.5);
    s.PushWideString(u"ab");
    s.PushString("RESET");
    uint8_t three[] = {1, 2, 3}, four[] = {4, 5, 6};
    s.PushBytes(three, 3);
    s.PushBytes(four, 3);
    s.PushObject(nullptr, nullptr);
    // Results are appended behind the arguments on the same stack. Java's pops move the read
    // position past the arguments, so the C++ pops after the call start at the first result.
    std::size_t argEnd = s.Bytes().size();

    jobject echo = Portal()->CreateJavaObjectWithObject("doubles/EchoDispatch", nullptr);
    Portal()->Invoke(echo, 1, stack.Get());  // carried by a pooled thread from the main thread

    std::vector<uint8_t> expected = {0, 7, 0, 0, 0,                       // int
                                     1, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F,     // 1.5
                                     2, 6, 4, 0, 0, 0, 'a', 0, 'b', 0,    // "ab" as UTF-16
                                     2, 6, 10, 0, 0, 0, 'R', 0, 'E', 0, 'S', 0, 'E', 0, 'T', 0,  // Java writes UTF-16
                                     6, 3, 0, 0, 0, 1, 2, 3, 6, 3, 0, 0, 0, 4, 5, 6,
                                     5, 0, 0, 0, 0, 0, 0, 0, 0};  // the null object
    std::vector<uint8_t> results = Tail(s, argEnd);
    // Besides the expected bytes there must be room for one more object item, a tag and 8 bytes.
    ASSERT_GE(results.size(), expected.size() + 9);
    EXPECT_EQ(std::vector<uint8_t>(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    // Only the tag is compared, because the handles in this item differ from run to run. The
    // identity of the object is checked after it is popped.
    EXPECT_EQ(results[expected.size()], kTagObject);  // the dispatcher itself, by two handles

    EXPECT_EQ(s.PopInt(), 7);
    EXPECT_EQ(s.PopDouble(), 1.5);
    EXPECT_EQ(s.PopWideString(), u"ab");
    EXPECT_STREQ(s.PopString(), "RESET");
    uint8_t back[3];
    s.PopBytes(back, 3);
    EXPECT_EQ(back[2], 3);
    s.PopBytes(back, 3);
    EXPECT_EQ(back[0], 4);
    EXPECT_EQ(s.PopObject(), nullptr);
    jobject self = s.PopObject();
    JNIEnv* env = nullptr;
    TestVM()->EnsureAttached(env);
    // Two references to one object may have different values, so comparing the pointers would
    // prove nothing.
    EXPECT_TRUE(env->IsSameObject(self, echo));
    Portal()->ReleaseStack(stack.Get());
    Portal()->DeleteGlobalRef(echo);
}

TEST(Vm, JavaFailuresBecomeFailedCalls) {
    jobject echo = Portal()->CreateJavaObjectWithObject("doubles/EchoDispatch", nullptr);
    struct Case {
        int method;
        const char* text;
    };
    // A Java exception does not leave Invoke as a C++ one: the stack is reduced to the failure
    // tag, followed by the exception's class and message. The last two texts match errors of the
    // native side, which Guarded throws into Java as RuntimeException and which come back here as
    // ordinary failures.
    for (Case c : {Case{2, "java.lang.IllegalStateException: boom \xc3\xbc\nsecond line"},
                   Case{3, "java.lang.RuntimeException: Stream read error"},
                   Case{4, "java.lang.RuntimeException: JavaPort: stale or unknown handle"}}) {
        ComPtr<IJavaCallStack> s = Portal()->GetStack();
        s->PushInt(1);
        Portal()->Invoke(echo, c.method, s.Get());
        // The tag has to be consumed first, since the text lies behind it. The int pushed before
        // the call is gone.
        ASSERT_TRUE(s->IsCallFailed()) << c.method;
        EXPECT_STREQ(s->PopString(), c.text);
        Portal()->ReleaseStack(s.Get());
    }
    // A step that fails in JNI on the pooled thread comes back to the caller; the thread stays usable.
    jobject plain = Portal()->CreateJavaObject("java/lang/Object");
    ComPtr<IJavaCallStack> s = Portal()->GetStack();
    EXPECT_THROW(Portal()->Invoke(plain, 1, s.Get()), JavaException);
    // The same stack is used again, so the refused call must have left it usable.
    Portal()->Invoke(echo, 2, s.Get());
    EXPECT_TRUE(s->IsCallFailed());
    Portal()->ReleaseStack(s.Get());
    Portal()->DeleteGlobalRef(plain);

    // The number returned is the one passed to Invoke; 4 is the method called in the last case
    // above.
    EXPECT_EQ(Portal()->IdOfName(echo, "forged"), 4);
    EXPECT_THROW(Portal()->IdOfName(echo, "Forged"), JavaException);  // names are case-sensitive
    Portal()->DeleteGlobalRef(echo);
}

// ---- the IDE objects a build calls back --------------------------------------------------

struct TestStorage : platform::ComObject<ComStorage> {
    std::string asString() override { return "storage"; }
    int32_t modDate() override { return 1; }
    std::string getName() override { return "A.java"; }
    std::string getPath() override { return "/src/p/A.java"; }
    int32_t getAvailable() override { return 5; }
    int32_t read(int32_t n, uint8_t* data) override {
        // Copies at most the 5 bytes that getAvailable reports, however large the caller's buffer
        // is.
        std::memcpy(data, "class", std::min(n, 5));
        return std::min(n, 5);
    }
    void write(int32_t, const uint8_t*, int32_t) override {}
    void close() override {}
};

struct TestEnv : platform::ComObject<ComIdeEnv> {
    // Records the names asked for, in order, so that a test can check what Java requested.
    std::vector<std::string> asked;
    ComPtr<ComStorage> sourceOf(const std::string& name) override {
        asked.push_back(name);
        return ComPtr<ComStorage>(new TestStorage);
    }
    // Refuses only the path "cancel", which lets a test tell a refusal from a consent.
    bool authorizeCompile(const std::string& path, const std::string&) override { return path != "cancel"; }
    bool authorizeParsing(const std::string&) override { return true; }
    void notifyClassUpToDate(const std::string&) override {}
};

// Carries every error to the main thread with a synchronous call, as the IDE's
// message lines do.
struct TestLog : platform::ComObject<ComLog> {
    std::vector<std::string> lines;
    bool sentOnMain = false;
    std::thread::id callerThread;
    void print(const std::string& t) override { lines.push_back("print " + t); }
    void println(const std::string& t) override { lines.push_back("println " + t); }
    void printError(const std::string& file, int32_t line, int32_t column, int32_t, const std::string& message,
                    const std::string&) override {
        callerThread = std::this_thread::get_id();
        // Send returns only after the main thread has run the lambda. That thread is itself
        // waiting for the Java call that led here, so both would hang if its wait did not serve
        // sent calls. Because of the wait, the lambda may refer to this function's parameters.
        platform::MainDispatcher()->Send([&] {
            sentOnMain = platform::MainDispatcher()->IsMainThread();
            lines.push_back(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message);
        });
    }
    void printWarning(const std::string&, int32_t, int32_t, int32_t, const std::string&, const std::string&) override {}
};

// The main thread calls make, a pooled thread carries it into Java, and Java calls the log object
// on that thread, which sends back to the waiting main thread.
TEST(Vm, JavaCallsBackIdeObjectsThatSendToTheWaitingMainThread) {
    auto build = Create<IdeBuildSystem>("doubles.BuildSystemDouble");
    auto env = platform::MakeComObject<TestEnv>();
    auto log = platform::MakeComObject<TestLog>();
    build->Init(env.Get());
    build->setParameter("RESET", "1");
    std::vector<std::string> cp = {"/a", "b\xc3\xa9"};
    build->setClassPath(&cp);
    // A null list and an empty one must stay distinct on the way to Java: this one is reported
    // back as null, the exclusions below as [].
    build->setSourcePath(nullptr);
    std::vector<std::string> empty;
    build->setExclusions(&empty);
    std::vector<std::string> sources = {"moxet:A.java"};
    build->make(&sources, nullptr, nullptr, nullptr, "/out", log.Get(), true);

    EXPECT_EQ(env->asked, std::vector<std::string>{"moxet:A.java"});
    EXPECT_TRUE(log->sentOnMain);
    EXPECT_NE(log->callerThread, std::this_thread::get_id());  // Java ran on a pooled thread
    // Position and source text come from Java reading TestStorage: it got the path, then 5 bytes
    // with the content "class".
    EXPECT_EQ(log->lines, (std::vector<std::string>{"/src/p/A.java:1:7: read 5: class",
                                                    "println made 1 rebuild=true out=/out"}));
    // The Java double answers this call with a record of the calls it has received so far, in
    // order.
    EXPECT_EQ(build->compileExpression("", "", "", "", 0, nullptr),
              "Init;setParameter(RESET,1);setClassPath[/a|b\xc3\xa9];setSourcePathnull;setExclusions[];"
              "stale refused: JavaPort: stale or unknown handle;make;");
    // Both carried calls of this test reused one pooled thread.
    EXPECT_EQ(static_cast<TJniVMPortal*>(Portal())->IdleCallThreads(), 1u);
    EXPECT_EQ(env->RefCount(), 3u);  // ours, and the dispatch (object and interface) that Java holds since Init
}

// While the main thread serves a sent call during a carried call, that sent call
// makes a Java call of its own: it takes a second pooled thread.
struct NestingLog : TestLog {
    // Not a counted reference; the test keeps the build object alive and sets this before the
    // call.
    IdeBuildSystem* build = nullptr;
    std::string nested;
    void printError(const std::string&, int32_t, int32_t, int32_t, const std::string&, const std::string&) override {
        // The first pooled thread is blocked in this Send while the main thread runs the lambda.
        // The inner call therefore cannot be carried by that thread, and waiting for it to become
        // idle would never end.
        platform::MainDispatcher()->Send([&] { nested = build->compileExpression("", "", "", "", 0, nullptr); });
    }
};

TEST(Vm, ANestedCarriedCallTakesASecondThread) {
    auto build = Create<IdeBuildSystem>("doubles.BuildSystemDouble");
    auto env = platform::MakeComObject<TestEnv>();
    auto log = platform::MakeComObject<NestingLog>();
    log->build = build.Get();
    build->Init(env.Get());
    std::vector<std::string> sources = {"moxet:B.java"};
    build->make(&sources, nullptr, nullptr, nullptr, "/out", log.Get(), false);
    // The inner call is answered while make is still running, before the double has added it to
    // its record.
    EXPECT_EQ(log->nested, "Init;");
    // Both threads are back in the pool once the outer call has returned.
    EXPECT_EQ(static_cast<TJniVMPortal*>(Portal())->IdleCallThreads(), 2u);
}

TEST(Vm, AJavaObjectPassedBackToJavaIsTheObjectItself) {
    auto build = Create<IdeBuildSystem>("doubles.BuildSystemDouble");
    // A C++ proxy for an object that lives in Java. When it is passed to Java again it has to be
    // unwrapped: the double sees the original class, not a proxy around a proxy.
    auto javaEnv = Create<ComIdeEnv>("gendoubles/ComIdeEnv_Double");
    build->Init(javaEnv.Get());
    EXPECT_EQ(build->compileExpression("", "", "", "", 0, nullptr), "Init;got gendoubles.ComIdeEnv_Double;");
}

TEST(Vm, AFailedJavaCallShowsTheDialogOnTheMainThread) {
    auto build = Create<IdeBuildSystem>("doubles.BuildSystemDouble");
    DialogWatch watch;
    // Armed before the call, because clearAll does not return until the dialog is closed.
    watch.ArmOnce(std::string(TW_BRIDGE_BUILD_DIR) + "/ide/bridge/exception_dialog.png");
    // The dialog has already told the user, so the caller is unwound with an exception that
    // carries no second message.
    EXPECT_THROW(build->clearAll(), platform::SilentAbort);
    EXPECT_TRUE(watch.shown);
    EXPECT_EQ(watch.text, "Jnivane for " + TestVM()->DllName() +
                              " reported \n\njava.lang.IllegalStateException: the graph is broken\nat line two");
    EXPECT_EQ(TJavaExceptionDlg::Showing(), nullptr);
    build->doStart();  // the proxy's stack went back to the pool: the next call works

    // From another thread the caller ends silently and the main thread shows the text.
    std::thread t([&] { EXPECT_THROW(build->clearAll(), platform::SilentAbort); });
    // The join returns although no dialog has been closed yet, so a failing call on another thread
    // does not wait for the user.
    t.join();
    DialogWatch later;
    // Posted after the thread has queued its dialog, so the order is dialog first and closing task
    // second. The task then runs inside that dialog's modal loop, which ProcessEvents enters.
    later.ArmOnce();
    ui::ProcessEvents();
    EXPECT_TRUE(later.shown);
    EXPECT_NE(later.text.find("the graph is broken"), std::string::npos);
}

TEST(Vm, DispatchNumbersAndRegistries) {
    jobject obj = Portal()->CreateJavaObject("doubles/BuildSystemDouble");
    ComPtr<IJavaDispatch> d = TJavaDispatchFactory::Create(obj, IdeBuildSystem::IID, Portal());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->IdOfName("make"), 13);
    EXPECT_THROW(d->IdOfName("Make"), JavaException);
    ComPtr<IJavaCallStack> s = Portal()->GetStack();
    // A number without a method is ignored and does not mark the call as failed, so a wrong number
    // shows only by its missing results.
    d->Invoke(18, s.Get());  // above the last method: nothing happens
    EXPECT_FALSE(s->IsCallFailed());
    Portal()->ReleaseStack(s.Get());
    // Released stacks are kept for reuse, so at least the one given back above is in the pool.
    EXPECT_EQ(static_cast<TJniVMPortal*>(Portal())->PooledStacks() > 0, true);

    EXPECT_FALSE(TJavaDispatchFactory::Create(obj, IComDispatch::IID, Portal()));  // unknown: none
    // The two factories differ here: the one for Java objects answers null, while this one throws.
    EXPECT_THROW(TComDispatchFactory::Create(nullptr, IComDispatch::IID, Portal()), BridgeError);
    // The first registration of an identifier wins.
    TJavaDispatchFactory::Register(IdeBuildSystem::IID, "no/such/Dispatch");
    // Had the second registration replaced the first, this would look for a class that does not
    // exist. The second dispatch gets a global reference of its own instead of sharing obj with
    // the first.
    ComPtr<IJavaDispatch> again = TJavaDispatchFactory::Create(Portal()->NewGlobalRef(obj), IdeBuildSystem::IID, Portal());
    EXPECT_TRUE(again);
}

}  // namespace
}  // namespace bridge
