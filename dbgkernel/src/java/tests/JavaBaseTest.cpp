/*
 * Checks the building blocks of Java debugging without starting a VM, from plain helpers up to
 * objects attached to a session. The first tests pack and unpack code addresses and parse class
 * files from disk or from damaged byte copies. The session tests then build a JavaProc on the
 * kernel fixture, add an evaluator or threads to it by hand, and read the results back through the
 * objects and the recording IDE's log. Order matters there: the evaluator is created for the
 * process, added to it and announced before its agent is reported as loaded.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "JavaBase.h"
#include "JavaClassFile.h"
#include "JavaEvaluator12.h"
#include "JavaProc.h"
#include "KernelFixture.h"

using namespace jvmdbk;

namespace {

std::string classes(const std::string& rel) { return std::string(TW_JAVA_TEST_CLASSES) + "/" + rel; }

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector and no
// error, so callers check the size.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(JavaBase, AlignAndCodeAddresses) {
    EXPECT_EQ(alignToMultiple(8, 4), 8);
    EXPECT_EQ(alignToMultiple(9, 4), 12);
    EXPECT_EQ(alignToMultiple(0, 4), 0);
    uint32_t a = javaCodeAddress(3, 120);
    EXPECT_TRUE(isJavaCodeAddress(a));
    EXPECT_EQ(javaAddressFile(a), 3u);
    EXPECT_EQ(javaAddressLine(a), 120u);
    // Numbers that do not fit their bits give no address rather than another one.
    EXPECT_EQ(javaCodeAddress(0x8000, 1), 0u);
    // The file number has 15 bits and the line number 16, so 0x8000 and 0x10000 are the first
    // values too large.
    EXPECT_EQ(javaCodeAddress(1, 0x10000), 0u);
}

TEST(JavaClassFile, ModernClassFilesFromJavac) {
    JavaClassFile hello(classes("hello/Hello.class"));
    ASSERT_EQ(hello.loaded(), 1);
    EXPECT_EQ(hello.className(), "hello/Hello") << hello.error();
    EXPECT_EQ(hello.magic(), 0xCAFEBABEu);
    EXPECT_EQ(hello.majorVersion(), 61);
    // A parser must know the size of these entry kinds too, or it loses its place in the constant
    // pool.
    EXPECT_GT(hello.tagCount(JavaClassFile::InvokeDynamic), 0u);
    EXPECT_GT(hello.tagCount(JavaClassFile::MethodHandle), 0u);
    EXPECT_TRUE(hello.hasMainMethod());
    EXPECT_TRUE(hello.hasMethod("main"));

    JavaClassFile noMain(classes("NoMain.class"));
    EXPECT_EQ(noMain.className(), "NoMain");
    EXPECT_TRUE(noMain.hasMethod("Main"));
    EXPECT_FALSE(noMain.hasMethod("main"));
    EXPECT_FALSE(noMain.hasMainMethod()) << "a method named Main is no entry";
}

TEST(JavaClassFile, TruncatedAndBrokenFilesNameNoClass) {
    auto bytes = readAll(classes("hello/Hello.class"));
    // With an empty read the loop below would run zero times and pass, and badTag[10] would lie
    // outside the vector.
    ASSERT_GT(bytes.size(), 100u);
    // Every cut of the file is refused without reading past its end.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        // The copy holds exactly cut bytes, starting with none at all; the whole file is not among
        // the cuts.
        JavaClassFile cf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        EXPECT_TRUE(cf.className().empty()) << cut;
    }
    auto badTag = bytes;
    // Magic (4 bytes), minor and major version (2 each) and pool count (2) come first, so the tag
    // is at offset 10.
    badTag[10] = 99;  // the first pool entry's tag
    JavaClassFile bad(badTag);
    EXPECT_TRUE(bad.className().empty());
    EXPECT_NE(bad.error().find("tag 99"), std::string::npos) << bad.error();
    JavaClassFile missing("/nonexistent/X.class");
    EXPECT_EQ(missing.loaded(), 0);
}

// A Java process of a session with the recording IDE, given back at the end.
class JavaSessionTest : public dbktest::KernelFixture {
protected:
    void SetUp() override {
        KernelFixture::SetUp();
        jp = new JavaProc(s, 2, &ide.proc);
    }
    void TearDown() override {
        // Released before the base TearDown, the reverse of SetUp, because the process was built
        // on the fixture's session and IDE.
        jp->DbkRelease();
        KernelFixture::TearDown();
    }
    JavaProc* jp = nullptr;
};

TEST_F(JavaSessionTest, TheJavaObjectsAreTheSessionsObjects) {
    std::string err;
    JavaLaunchOptions o;
    o.launcherPath = "/usr/bin/java";
    JavaEvaluator12* ev = JavaEvaluator12::create(jp, o, err);
    ASSERT_TRUE(ev) << err;
    ASSERT_TRUE(jp->addEvaluator(ev));
    ide.proc.ntfyEvaluatorDelta(6, 1, &ev->clntOps);

    // The COM faces: kind 6, no derived classes whatever the classes.
    dbk::IDbkEvaluator* face = nullptr;
    ASSERT_EQ(jp->getEvaluator(dbk::DbkEval_JAVA12, &face), 0);
    ASSERT_EQ(face, static_cast<dbk::IDbkEvaluator*>(ev));
    uint32_t v = 0;
    face->evalTy(&v);
    EXPECT_EQ(v, 6u);
    // Preset to 1 so that the 0 expected below must have been written by the call.
    v = 1;
    face->isClassDerived(1, 2, &v);
    EXPECT_EQ(v, 0u);
    // getEvaluator() hands out a counted reference, which the caller gives back.
    face->Release();
    uint32_t ids[4] = {}, n = 0;
    dbk::DbkRc rc;
    jp->getEvaluatorIds(ids, 4, &n, &rc);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(ids[0], 6u);

    // The agent's load makes the one link unit of all classes; the IDE hears of it.
    ASSERT_TRUE(ev->agentLoaded());
    JavaLinkUnit12* lu = ev->linkUnit();
    ASSERT_TRUE(lu);
    EXPECT_TRUE(ide.log.has(dbktest::fmt("ntfyLinkUnitDelta(0x%x,1,1)", lu->id))) << ide.log.entries().size();
    const char* text = nullptr;
    lu->moduleName(&text);
    EXPECT_STREQ(text, "JVM_SYMBOL_TABLE");
    uint32_t addr = 1, mtime = 1;
    lu->entryPoint(&addr);
    EXPECT_EQ(addr, 0u);
    lu->baseAddress(&addr);
    EXPECT_EQ(addr, 0u);
    lu->pathName(&text, &mtime);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(jp->findLinkUnitById(lu->id), lu);
    // False here means the unit already exists, so the caller cannot read it as a failed first
    // load.
    EXPECT_FALSE(ev->agentLoaded()) << "a second load of the agent makes no second unit";

    // Without a VM there are no native threads to find.
    EXPECT_EQ(jp->findThreadByOsThread(12345), nullptr);
}

TEST_F(JavaSessionTest, AJavaThreadRunsOnItsHostThread) {
    auto* host = new JvmThread(jp, 777);
    host->dbkThreadId_ = s->nextThreadId();
    jp->addThread(host);
    auto* t = new JavaThread(jp, host);
    jp->setInterpThread(host, t);
    EXPECT_EQ(host->interpThread(), t);
    EXPECT_EQ(t->threadType(), 2u);
    EXPECT_EQ(t->osThreadId(), 777u);
    dbk::IDbkThread* h = nullptr;
    t->getInterpHostThread(&h);
    EXPECT_EQ(h, static_cast<dbk::IDbkThread*>(host));
    if (h) h->Release();
    // A non-null marker, never dereferenced: the call must clear the output even though it is not
    // implemented.
    dbk::IDbkInspect* insp = reinterpret_cast<dbk::IDbkInspect*>(1);
    EXPECT_EQ(t->newInspLocals(nullptr, 0, &insp), platform::E_NOTIMPL);
    EXPECT_EQ(insp, nullptr);
    dbk::DbkRc rc;
    t->run(&rc);
    EXPECT_TRUE(rc.isError());
    // A new Java thread on the same OS thread takes the old one's place.
    jp->setInterpThread(host, new JavaThread(jp, host));
    // t is only compared as a pointer here; it is not used as an object once it has been replaced.
    EXPECT_NE(host->interpThread(), t);
}

TEST_F(JavaSessionTest, CheckPathArgsBuildsTheVmArguments) {
    std::string err;
    JavaLaunchOptions o;
    o.launcherPath = "/usr/bin/java";
    o.vmParams = "-classic -Xmx64m \"-Dname=a b\"";
    o.agentPath = "/opt/libvmprobe42.so";
    JavaEvaluator12* ev = JavaEvaluator12::create(jp, o, err);
    ASSERT_TRUE(ev) << err;
    jp->addEvaluator(ev);
    EXPECT_EQ(ev->evalTy(), EvaluatorKind::Jdk12);
    EXPECT_TRUE(ev->isJava());
    EXPECT_TRUE(ev->isJavaProgram());

    JavaLaunch l;
    // Capitals in the extension count; the class name comes from the file.
    std::string upper = std::string(TW_JAVA_TEST_CLASSES) + "/upper/Hello.CLASS";
    ASSERT_TRUE(ev->checkPathArgs(upper, "one \"two three\"", l, err)) << err;
    EXPECT_EQ(l.program, "/usr/bin/java");
    // Fixed options come first, then the user's VM options without -classic and with quotes
    // resolved, then the class, then the program's arguments. The class is hello.Hello although
    // the file lies under upper/.
    std::vector<std::string> want = {"-Djava.compiler=NONE", "-Xdebug", "-Xnoagent", "-Xmx64m", "-Dname=a b",
                                     "hello.Hello", "one", "two three"};
    EXPECT_EQ(l.arguments, want);
    EXPECT_EQ(ev->mainClassName(), "hello.Hello");
    EXPECT_TRUE(ev->hasMain());

    // False has two meanings, and err tells them apart: empty for a file that is no Java program,
    // a message for one that is refused.
    EXPECT_FALSE(ev->checkPathArgs("/x/readme.txt", "", l, err));
    EXPECT_TRUE(err.empty()) << "not a Java program: no error";
    EXPECT_FALSE(ev->checkPathArgs("/x/page.htm", "", l, err));
    EXPECT_NE(err.find("applet viewer"), std::string::npos) << err;
    // A class file that cannot be read is an error, never a run without the agent.
    EXPECT_FALSE(ev->checkPathArgs("/nonexistent/Foo.class", "", l, err));
    EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;

    JavaLaunchOptions none;
    none.launcherPath = "";
    // Runs of blanks separate pieces and make no empty ones, but a quoted empty piece is kept as
    // an argument.
    EXPECT_EQ(splitArgumentText("  a  \"\" b "), (std::vector<std::string>{"a", "", "b"}));
}
