// Native include files written with the include switch: the JNI form's
// prototypes (types, escaped names, overloads, nested classes) checked as
// text and for real: the header compiles with gcc against the JDK's jni.h,
// a library implementing the natives is loaded by a Java program compiled
// by us, and the JVM binds and calls every native. The ZNI form is checked
// line by line.
#include <fstream>
#include <sstream>

#include "AttrTestSupport.h"
#include "JvmProgram.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/storage/plain/PlainFile.h"

namespace compiler::test {

namespace fs = std::filesystem;

// Gives each test a temporary tree: sources go to src, class files to out and include files to
// native. A test calls compile, which writes and compiles the sources, and then reads the headers
// back with lines or hands the tree to gcc and java.
class JniIncludeTest : public AttrFixture {
protected:
    // Stays empty until mkdtemp has succeeded. TearDown also runs after a skipped or failed SetUp
    // and relies on this to remove nothing in that case.
    fs::path tmp;

    void SetUp() override {
        AttrFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before going on.
        if (IsSkipped()) return;
        std::string pattern = (fs::temp_directory_path() / "tw_jniinc_XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so pattern holds the real
        // directory name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        tmp = pattern;
        fs::create_directories(tmp / "out");
        fs::create_directories(tmp / "native");
        proj->switches->quiet = true;
        proj->nativeOutdir = Name::fromString((tmp / "native").string());
        // The switch is static and outlives the fixture; TearDown turns it off so that later tests
        // do not write include files.
        Switches::genInclude = true;
    }
    void TearDown() override {
        Switches::genInclude = false;
        AttrFixture::TearDown();
        std::error_code ec;
        if (!tmp.empty()) fs::remove_all(tmp, ec);
    }

    // Compiles the files together in one run and returns the logged messages joined, so an empty
    // string means that nothing was reported. With jni true the include files take the JNI form,
    // otherwise the ZNI form.
    std::string compile(const std::vector<std::pair<std::string, std::string>>& files, bool jni) {
        proj->switches->jni = jni;
        std::vector<Storage*> sources;
        for (const auto& [file, text] : files) {
            fs::path p = tmp / "src" / file;
            fs::create_directories(p.parent_path());
            // The temporary stream is closed at the end of the statement, so the text is on disk
            // before the compiler opens the file.
            std::ofstream(p, std::ios::binary) << text;
            sources.push_back(make<PlainFile>(p.string()));
        }
        make<JavaCompiler>()->compile(sources, make<PlainFile>((tmp / "out").string()), &log);
        return join(log.lines);
    }
    // The include file's lines (CR LF checked and taken off), after the
    // three comment lines.
    std::vector<std::string> lines(const std::string& file) {
        std::ifstream in(tmp / "native" / file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        std::vector<std::string> r;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "line without CR LF in " << file;
            if (end == std::string::npos) break;
            r.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        // The first LF must directly follow the first CR, which catches a bare LF that the loop
        // would leave inside a line. A missing or empty file fails here as well: find gives npos
        // on the left, while npos + 1 wraps to 0 on the right.
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << file;
        if (r.size() >= 3) r.erase(r.begin(), r.begin() + 3);
        return r;
    }
    static std::string jdkHome() {
        std::string java = javaTool("java");
        // Cuts the tool's path back by two levels, so /x/jdk/bin/java gives /x/jdk, below which
        // the include directory lies.
        return java.substr(0, java.size() - std::string("/bin/java").size());
    }
};

const char* kJniFrameTop[] = {"#include <stdlib.h>", "#include \"jni.h\"", "#ifdef __cplusplus", "extern \"C\" {",
                              "#endif"};
const char* kJniFrameEnd[] = {"#ifdef __cplusplus", "}", "#endif"};

// Builds the whole expected header from its prototypes alone; an empty list gives the bare frame,
// which is what a class without natives gets.
std::vector<std::string> framed(const std::vector<std::string>& protos) {
    std::vector<std::string> r(std::begin(kJniFrameTop), std::end(kJniFrameTop));
    for (const std::string& p : protos) r.push_back("    " + p);
    r.insert(r.end(), std::begin(kJniFrameEnd), std::end(kJniFrameEnd));
    return r;
}

TEST_F(JniIncludeTest, JniPrototypes) {
    ASSERT_EQ(compile({{"p/A.java",
                        "package p; public class A {\n"
                        "  static native int f(String s, int[] a);\n"
                        "  native void g(String[] s, Object o, java.util.Vector v, int[][] m, Class c);\n"
                        "  native long over(int i);\n"
                        "  native long over(String s, double[] d);\n"
                        "  native boolean under_score();\n"
                        "  void plain() {}\n"
                        "  A() {}\n"
                        "}\n"},
                       {"p/O.java", "package p; class O { class I { native char m(byte b); } }\n"},
                       {"p/None.java", "package p; class None { int x; }\n"}},
                      true),
              "");
    // Only the overloaded natives carry their parameter signature after a double underscore. For
    // (String, double[]) that is Ljava/lang/String;[D, where / becomes _, ; becomes _2 and [
    // becomes _3; an underscore in a name becomes _1. Static natives receive a jclass and the
    // others a jobject. Arrays of objects and of arrays are both plain jarray, and the method with
    // a body and the constructor get no line.
    EXPECT_EQ(lines("p_A.h"),
              framed({"JNIEXPORT jint JNICALL Java_p_A_f(JNIEnv *, jclass, jstring, jintArray);",
                      "JNIEXPORT void JNICALL Java_p_A_g(JNIEnv *, jobject, jarray, jobject, jobject, jarray, jclass);",
                      "JNIEXPORT jlong JNICALL Java_p_A_over__I(JNIEnv *, jobject, jint);",
                      "JNIEXPORT jlong JNICALL Java_p_A_over__Ljava_lang_String_2_3D(JNIEnv *, jobject, jstring, "
                      "jdoubleArray);",
                      "JNIEXPORT jboolean JNICALL Java_p_A_under_1score(JNIEnv *, jobject);"}));
    EXPECT_EQ(lines("p_O_I.h"), framed({"JNIEXPORT jchar JNICALL Java_p_O_00024I_m(JNIEnv *, jobject, jbyte);"}));
    EXPECT_EQ(lines("p_None.h"), framed({}));
    std::ifstream head(tmp / "native" / "p_A.h", std::ios::binary);
    std::string first;
    std::getline(head, first);
    // getline stops at the LF and leaves the CR, so the expected line ends in \r.
    EXPECT_EQ(first, "/* This File was generated from " + (tmp / "src" / "p" / "A.java").string() + ".\r");
    EXPECT_TRUE(fs::exists(tmp / "out" / "p" / "A.class"));
}

// The header compiles with gcc against the JDK's own jni.h, a library built
// from it is loaded by a program compiled by us, and each native (static,
// instance, overloaded, nested, escaped name, arrays and strings) runs.
TEST_F(JniIncludeTest, NativesBindOnTheJvm) {
    ASSERT_EQ(compile({{"n/Lib.java",
                        "package n; public class Lib {\n"
                        "  static native int sum(int[] a);\n"
                        "  native String greet(String who);\n"
                        "  static native long over(int i);\n"
                        "  static native long over(long l, double[] d);\n"
                        "  static native int the_answer();\n"
                        "  public static class In { native int twice(int x); }\n"
                        "  public static void main(String[] args) {\n"
                        "    System.loadLibrary(\"lib\");\n"
                        "    System.out.println(sum(new int[] {1, 2, 3, 4}));\n"
                        "    System.out.println(new Lib().greet(\"jvm\"));\n"
                        "    System.out.println(over(20) + \" \" + over(1L, new double[] {2.5}));\n"
                        "    System.out.println(the_answer() + \" \" + new In().twice(21));\n"
                        "  }\n"
                        "}\n"}},
                       true),
              "");
    // Including the generated headers makes gcc compare each definition with its prototype, so a
    // wrong type there stops the build. The functions return values that depend on their
    // arguments, to show that these arrive intact: over(1, {2.5}) is 1 + 5 = 6. In greet the limit
    // of 50 characters keeps the last write at index 56 of the 64-byte buffer.
    std::ofstream(tmp / "native" / "lib.c") << R"(#include "n_Lib.h"
#include "n_Lib_In.h"
JNIEXPORT jint JNICALL Java_n_Lib_sum(JNIEnv *env, jclass c, jintArray a) {
    jsize n = (*env)->GetArrayLength(env, a);
    jint *e = (*env)->GetIntArrayElements(env, a, 0), s = 0;
    for (jsize i = 0; i < n; i++) s += e[i];
    (*env)->ReleaseIntArrayElements(env, a, e, JNI_ABORT);
    return s;
}
JNIEXPORT jstring JNICALL Java_n_Lib_greet(JNIEnv *env, jobject self, jstring who) {
    const char *w = (*env)->GetStringUTFChars(env, who, 0);
    char buf[64] = "hello ";
    for (int i = 0; w[i] && i < 50; i++) buf[6 + i] = w[i], buf[7 + i] = 0;
    (*env)->ReleaseStringUTFChars(env, who, w);
    return (*env)->NewStringUTF(env, buf);
}
JNIEXPORT jlong JNICALL Java_n_Lib_over__I(JNIEnv *env, jclass c, jint i) { return i * 2; }
JNIEXPORT jlong JNICALL Java_n_Lib_over__J_3D(JNIEnv *env, jclass c, jlong l, jdoubleArray d) {
    jdouble v;
    (*env)->GetDoubleArrayRegion(env, d, 0, 1, &v);
    return l + (jlong)(v * 2);
}
JNIEXPORT jint JNICALL Java_n_Lib_the_1answer(JNIEnv *env, jclass c) { return 42; }
JNIEXPORT jint JNICALL Java_n_Lib_00024In_twice(JNIEnv *env, jobject self, jint x) { return 2 * x; }
)";
    std::string home = jdkHome();
    std::string out;
    // -Werror turns a warning about the generated headers into a failure. jni.h includes a
    // platform header from include/linux, hence the second directory. The library must be called
    // liblib.so because System.loadLibrary("lib") adds the prefix and suffix on Linux.
    std::string gcc = "gcc -std=c99 -Wall -Werror -shared -fPIC -I" + home + "/include -I" + home + "/include/linux -I" +
                      (tmp / "native").string() + " -o " + (tmp / "native" / "liblib.so").string() + " " +
                      (tmp / "native" / "lib.c").string();
    ASSERT_EQ(runCommand(gcc, out), 0) << out;
    // -Xverify:all has the JVM verify our class files and -Xcheck:jni adds checks to the JNI
    // calls. The natives are bound by name at their first call, so a wrongly escaped name would
    // end the program with an UnsatisfiedLinkError.
    ASSERT_EQ(runCommand(javaTool("java") + " -Xverify:all -Xcheck:jni -Djava.library.path=" + (tmp / "native").string() +
                             " -cp " + (tmp / "out").string() + " n.Lib",
                         out),
              0)
        << out;
    EXPECT_EQ(out, "10\nhello jvm\n40 6\n42 42\n");
}

TEST_F(JniIncludeTest, ZniForm) {
    ASSERT_EQ(compile({{"p/A.java",
                        "package p; public class A {\n"
                        "  static final int MAX = 10;\n"
                        "  static final String S = \"s\";\n"
                        "  java.util.Vector v;\n"
                        "  int[] a;\n"
                        "  static native synchronized int f(String s, Object o);\n"
                        "  void g() {}\n"
                        "  static { }\n"
                        "}\n"},
                       {"p/B.java", "package p; abstract class B extends A { abstract void h(long l); B(int i) {} }\n"}},
                      false),
              "");
    std::vector<std::string> a = lines("p_A.h");
    std::vector<std::string> head(a.begin(), a.begin() + 3);
    EXPECT_EQ(head, (std::vector<std::string>{"#ifndef P_A_H", "#define P_A_H", "#include \"zni.h\""}));
    std::vector<std::string> rest(a.begin() + 3, a.end());
    // Types used by fields are declared ahead, and the superclass comes in through its own header
    // because the struct derives from it. The int constant becomes a #define, but the String
    // constant stays a static field. native and synchronized survive only as comments, instance
    // methods are virtual while static ones and constructors are not, and the static initializer
    // leaves no line.
    EXPECT_EQ(rest, (std::vector<std::string>{"struct java_util_Vector;",
                                              "struct jint1Array;",
                                              "#include \"java_lang_Object.h\"",
                                              "struct p_A:java_lang_Object {",
                                              "    static jclass _ClassObject;",
                                              "#define p_A_MAX ((jint)10)",
                                              "    static jstring S;",
                                              "    java_util_Vector* v;",
                                              "    jint1Array* a;",
                                              "",
                                              // The implicit constructor is entered ahead of the declared members.
                                              "    void ZNICALL _init_(void);",
                                              "    static /*native*/ /*synchronized*/ jint ZNICALL f(jstring, jobject);",
                                              "    virtual void ZNICALL g(void);",
                                              "};",
                                              "",
                                              "#pragma link \"p_A.obj\"",
                                              "#endif /* P_A_H */"}));
    std::vector<std::string> b = lines("p_B.h");
    // B's header has to include that of its superclass A. These checks look for single lines
    // anywhere in the file, so they say nothing about order; an abstract method is expected as a
    // pure virtual one.
    EXPECT_NE(std::find(b.begin(), b.end(), "#include \"p_A.h\""), b.end());
    EXPECT_NE(std::find(b.begin(), b.end(), "struct p_B:p_A {"), b.end());
    EXPECT_NE(std::find(b.begin(), b.end(), "    /*abstract*/ virtual void ZNICALL h(jlong) = 0;"), b.end());
    EXPECT_NE(std::find(b.begin(), b.end(), "    void ZNICALL _init_(jint);"), b.end());
}

// An include file that cannot be created keeps the class file from being
// written, with the reason.
TEST_F(JniIncludeTest, UncreatableIncludeFile) {
    // A regular file in place of the output directory makes creation fail, since no path can exist
    // below it. This replaces the directory chosen in SetUp.
    std::ofstream(tmp / "plain") << "x";
    proj->nativeOutdir = Name::fromString((tmp / "plain").string());
    EXPECT_EQ(compile({{"A.java", "class A { native void n(); }"}}, true),
              "701 error writing class A: cannot create include file @1:1\n");
    EXPECT_FALSE(fs::exists(tmp / "out" / "A.class"));
}

}  // namespace compiler::test
