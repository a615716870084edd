#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "JavaBase.h"
#include "JavaClassFile.h"
#include "JavaEvaluator12.h"

using namespace jvmdbk;

namespace {

std::string classes(const std::string& rel) { return std::string(TW_JAVA_TEST_CLASSES) + "/" + rel; }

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
    EXPECT_EQ(javaCodeAddress(1, 0x10000), 0u);
    JavaLinkUnit lu;
    EXPECT_STREQ(lu.moduleName(), "JVM_SYMBOL_TABLE");
    EXPECT_EQ(lu.entryPoint(), 0u);
}

TEST(JavaClassFile, ModernClassFilesFromJavac) {
    JavaClassFile hello(classes("hello/Hello.class"));
    ASSERT_EQ(hello.loaded(), 1);
    EXPECT_EQ(hello.className(), "hello/Hello") << hello.error();
    EXPECT_EQ(hello.magic(), 0xCAFEBABEu);
    EXPECT_EQ(hello.majorVersion(), 61);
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
    ASSERT_GT(bytes.size(), 100u);
    // Every cut of the file is refused without reading past its end.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        JavaClassFile cf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        EXPECT_TRUE(cf.className().empty()) << cut;
    }
    auto badTag = bytes;
    badTag[10] = 99;  // the first pool entry's tag
    JavaClassFile bad(badTag);
    EXPECT_TRUE(bad.className().empty());
    EXPECT_NE(bad.error().find("tag 99"), std::string::npos) << bad.error();
    JavaClassFile missing("/nonexistent/X.class");
    EXPECT_EQ(missing.loaded(), 0);
}

TEST(JavaEvaluator12, CheckPathArgsBuildsTheVmArguments) {
    std::string err;
    JavaLaunchOptions o;
    o.launcherPath = "/usr/bin/java";
    o.vmParams = "-classic -Xmx64m \"-Dname=a b\"";
    o.agentPath = "/opt/libvmprobe42.so";
    auto ev = JavaEvaluator12::create(nullptr, o, err);
    ASSERT_TRUE(ev) << err;
    EXPECT_EQ(ev->evalTy(), EvaluatorKind::Jdk12);
    EXPECT_TRUE(ev->isJava());
    EXPECT_TRUE(ev->isJavaProgram());

    JavaLaunch l;
    // Capitals in the extension count; the class name comes from the file.
    std::string upper = std::string(TW_JAVA_TEST_CLASSES) + "/upper/Hello.CLASS";
    ASSERT_TRUE(ev->checkPathArgs(upper, "one \"two three\"", l, err)) << err;
    EXPECT_EQ(l.program, "/usr/bin/java");
    std::vector<std::string> want = {"-Djava.compiler=NONE", "-Xdebug", "-Xnoagent", "-Xmx64m", "-Dname=a b",
                                     "hello.Hello", "one", "two three"};
    EXPECT_EQ(l.arguments, want);
    EXPECT_EQ(ev->mainClassName(), "hello.Hello");
    EXPECT_TRUE(ev->hasMain());

    EXPECT_FALSE(ev->checkPathArgs("/x/readme.txt", "", l, err));
    EXPECT_TRUE(err.empty()) << "not a Java program: no error";
    EXPECT_FALSE(ev->checkPathArgs("/x/page.htm", "", l, err));
    EXPECT_NE(err.find("applet viewer"), std::string::npos) << err;
    // A class file that cannot be read is an error, never a run without the agent.
    EXPECT_FALSE(ev->checkPathArgs("/nonexistent/Foo.class", "", l, err));
    EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;

    JavaLaunchOptions none;
    none.launcherPath = "";
    EXPECT_EQ(splitArgumentText("  a  \"\" b "), (std::vector<std::string>{"a", "", "b"}));
}
