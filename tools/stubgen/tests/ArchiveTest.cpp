// The stub library the build wrote (lib/jdkstubs.jar): a sound archive of
// 45.3 API stubs that javap reads and javac compiles against.
#include "ZipReader.h"

#include "stubgen/ClassInfo.h"
#include "stubgen/Jdk.h"
#include "stubgen/StubWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

namespace stubgen::test {
namespace {

namespace fs = std::filesystem;

// An unset variable becomes an empty path, since a std::string can't be built from a null pointer.
std::string archivePath() {
    const char* p = std::getenv("TW_JDK_STUBS");
    return p ? p : "";
}

// The tests share one open archive and one temporary directory, made before the first test and
// removed after the last. The two tests that write files use subdirectories of their own, javap
// and hello.
class StubArchive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(makeTempDir());
        // A failed assertion returns from this function, so zip_ stays null and no reader is built
        // on an empty path.
        ASSERT_FALSE(archivePath().empty()) << "TW_JDK_STUBS names no archive (run the tests through ctest)";
        zip_ = new ZipReader(archivePath());
    }
    static void TearDownTestSuite() {
        delete zip_;
        zip_ = nullptr;
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
    }
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests may use zip_
        // unchecked.
        if (!zip_) GTEST_FAIL() << "no stub archive";
    }
    static ZipReader* zip_;
    static std::string* dir_;
};
ZipReader* StubArchive::zip_;
std::string* StubArchive::dir_;

// Works in two passes: the first gathers the entry names, the second parses each class and can
// then look up supertypes and member classes wherever they lie in the archive. ASSERT stops at the
// first bad class, with SCOPED_TRACE naming it.
TEST_F(StubArchive, EveryEntryIsASound45_3Stub) {
    const auto& entries = zip_->entries();
    EXPECT_TRUE(std::is_sorted(zip_->order().begin(), zip_->order().end()));
    // A digit right after the dollar marks a local or anonymous class: Api$1 and Api$1Local match,
    // Map$Entry doesn't.
    std::regex localOrAnonymous(R"(\$[0-9])");
    std::set<std::string> names;
    for (const auto& [entry, info] : entries) {
        // More than six characters, so the subtraction below can't wrap around and a bare .class
        // is refused.
        ASSERT_GT(entry.size(), 6u);
        ASSERT_EQ(entry.substr(entry.size() - 6), ".class") << entry;
        names.insert(entry.substr(0, entry.size() - 6));
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(std::regex_search(name, localOrAnonymous));
        ClassInfo c = parseClass(zip_->read(name + ".class"));
        ASSERT_EQ(c.name, name);
        ASSERT_EQ(c.major, 45);
        ASSERT_EQ(c.minor, 3);
        // Masking out the permitted bits leaves the forbidden ones, so one stray bit makes this
        // nonzero. Members and inner class entries are checked the same way with their own masks.
        ASSERT_EQ(c.flags & ~stubflags::CLASS, 0);
        for (const std::string& a : c.attributeNames) ASSERT_TRUE(a == "InnerClasses" || a == "Deprecated") << a;
        // Supertypes resolve inside the archive.
        if (name != "java/lang/Object") {
            ASSERT_TRUE(names.count(c.superName)) << c.superName;
        }
        for (const std::string& i : c.interfaces) ASSERT_TRUE(names.count(i)) << i;
        for (const MemberInfo& f : c.fields) ASSERT_EQ(f.flags & ~stubflags::FIELD, 0) << f.name;
        std::set<std::string> signatures;  // no two methods of one name and parameter list
        for (const MemberInfo& m : c.methods) {
            ASSERT_TRUE(signatures.insert(m.name + m.descriptor.substr(0, m.descriptor.find(')'))).second)
                << m.name << m.descriptor;
            ASSERT_FALSE(m.hasCode) << m.name;
            ASSERT_EQ(m.flags & ~stubflags::METHOD, 0) << m.name;
            ASSERT_TRUE(m.flags & (acc::PUBLIC | acc::PROTECTED)) << m.name;
            if (c.flags & acc::INTERFACE) {
                // Of the two bits exactly ABSTRACT must be set, which rules out both static
                // methods and methods with a default body.
                ASSERT_EQ(m.flags & (acc::STATIC | acc::ABSTRACT), acc::ABSTRACT) << m.name;
            }
        }
        for (const InnerEntry& e : c.innerClasses) {
            // Class files leave the outer name empty for local and anonymous classes, and the
            // simple name for anonymous ones, so these two checks refuse such entries.
            ASSERT_FALSE(e.outer.empty());
            ASSERT_FALSE(e.simpleName.empty());
            ASSERT_EQ(e.flags & ~stubflags::INNER, 0);
            // An entry may also describe this class itself or a class nested elsewhere; then the
            // outer name differs and the lookup is skipped.
            if (e.outer == name) {
                ASSERT_TRUE(names.count(e.inner)) << e.inner;  // member classes have stubs
            }
        }
    }
    // Spot checks in both directions: the true rows catch a selection that drops too much, the
    // false rows one that lets in nonpublic nested classes, internal packages or the info files.
    struct Case {
        const char* cls;
        bool present;
    } cases[] = {
        {"java/lang/Object", true}, {"java/lang/String", true}, {"java/util/Hashtable", true},
        {"java/util/Map$Entry", true}, {"java/awt/Frame", true}, {"java/applet/Applet", true},
        {"java/awt/datatransfer/Clipboard", true}, {"javax/swing/JFrame", true}, {"java/sql/Connection", true},
        {"java/rmi/Remote", true}, {"java/beans/PropertyChangeListener", true}, {"java/math/BigInteger", true},
        {"java/text/SimpleDateFormat", true}, {"java/security/MessageDigest", true},
        {"java/lang/AbstractStringBuilder", true},  // package-private superclass of StringBuffer
        {"java/util/HashMap$Node", false}, {"jdk/internal/misc/Unsafe", false}, {"module-info", false},
        {"java/lang/package-info", false}, {"sun/misc/Unsafe", false},
    };
    for (const Case& k : cases) EXPECT_EQ(names.count(k.cls) != 0, k.present) << k.cls;
}

// Unpacks a few stubs and compares javap's text with fixed strings. Generic types appear raw,
// since a stub has no Signature attribute to print them from.
TEST_F(StubArchive, JavapShowsTheStubs) {
    const char* classes[] = {"java/lang/String", "java/util/Hashtable", "java/awt/Frame", "java/lang/Runnable",
                             "java/util/Map$Entry", "java/lang/Integer", "java/lang/StringBuilder"};
    Jdk jdk = locateJdk(javaHome());
    for (const char* cls : classes) {
        SCOPED_TRACE(cls);
        std::string file = *dir_ + "/javap/" + cls + ".class";
        fs::create_directories(fs::path(file).parent_path());
        std::vector<uint8_t> bytes = zip_->read(std::string(cls) + ".class");
        writeText(file, std::string(bytes.begin(), bytes.end()));
        std::string log = file + ".txt";
        // -p asks for private members as well, so finding none below means that the stub has none;
        // -v adds flags, constants and attributes.
        ASSERT_EQ(runProgram({jdk.tool("javap"), "-v", "-p", file}, log), 0) << readText(log);
        std::string out = readText(log);
        EXPECT_NE(out.find("minor version: 3\n  major version: 45\n"), std::string::npos) << out;
        // The verbose listing includes the constant pool, so even an unused leftover name would be
        // found.
        for (const char* absent : {"Code:", "Signature", "private ", "SourceFile", "default ", "bridge"})
            EXPECT_EQ(out.find(absent), std::string::npos) << absent;
        std::string name = cls;
        auto has = [&](const char* text) { EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out; };
        auto lacks = [&](const char* text) { EXPECT_EQ(out.find(text), std::string::npos) << text << "\n" << out; };
        if (name == "java/lang/String") {
            has("public final class java.lang.String implements java.io.Serializable,java.lang.Comparable,java.lang.CharSequence,");
            has("public java.lang.String(byte[], java.lang.String) throws java.io.UnsupportedEncodingException;");
            has("public int compareTo(java.lang.String);");
            has("public int compareTo(java.lang.Object);");  // a bridge, kept for its parameter
            has("public static java.lang.String valueOf(int);");
            has("public static final java.util.Comparator CASE_INSENSITIVE_ORDER;");
            lacks("CaseInsensitiveComparator");  // a private member class: no entry
        } else if (name == "java/util/Hashtable") {
            // The line break at the end pins the list: no interface may follow Serializable.
            has("public class java.util.Hashtable extends java.util.Dictionary implements java.util.Map,java.lang.Cloneable,java.io.Serializable\n");
            has("public synchronized java.lang.Object put(java.lang.Object, java.lang.Object);");
            has("public synchronized java.util.Enumeration keys();");
            has("protected void rehash();");
        } else if (name == "java/awt/Frame") {
            has("public class java.awt.Frame extends java.awt.Window implements java.awt.MenuContainer");
            has("public java.awt.Frame(java.lang.String) throws java.awt.HeadlessException;");
            has("public static final int NORMAL;");
            has("ConstantValue: int 0");
            has("public void setTitle(java.lang.String);");
            has("Deprecated: true");  // Frame.CROSSHAIR_CURSOR and friends
            has("// AccessibleAWTFrame=class java/awt/Frame$AccessibleAWTFrame of class java/awt/Frame");
        } else if (name == "java/lang/Runnable") {
            has("public interface java.lang.Runnable");
            has("public abstract void run();");
            has("flags: (0x0601) ACC_PUBLIC, ACC_INTERFACE, ACC_ABSTRACT");
        } else if (name == "java/util/Map$Entry") {
            has("public interface java.util.Map$Entry");
            has("public abstract java.lang.Object getKey();");
            has("public abstract java.lang.Object setValue(java.lang.Object);");
            lacks("comparingByKey");  // a static interface method
            has("InnerClasses:");
            has("public static #");  // its own entry: public static interface Entry of Map
        } else if (name == "java/lang/Integer") {
            has("public static final int MAX_VALUE;");
            has("ConstantValue: int 2147483647");
            has("ConstantValue: int -2147483648");
            has("public static int parseInt(java.lang.String) throws java.lang.NumberFormatException;");
            has("public int compareTo(java.lang.Object);");
        } else if (name == "java/lang/StringBuilder") {
            // The bridges for append's narrower results are dropped.
            has("public java.lang.StringBuilder append(java.lang.String);");
            // These bridges take the same parameters as the method above and differ only in the
            // result, so they'd clash with it in the signature check of the first test.
            // compareTo(Object) has a parameter list of its own and stays.
            lacks("java.lang.AbstractStringBuilder append(");
            lacks("java.lang.Appendable append(");
            has("public int compareTo(java.lang.Object);");
        }
    }
}

// A program in the style of the 1.2 era, compiled with the stubs as its boot
// class path and run on the JVM's own classes.
TEST_F(StubArchive, JavacCompilesAnOldStyleProgramAgainstTheStubs) {
    // Compiling this needs more than matching names: the case label needs MAX_VALUE's
    // ConstantValue, and the catch of FileNotFoundException needs the exceptions that FileReader's
    // constructor declares. frame and open are compiled but not called.
    std::string src = *dir_ + "/hello/Hello.java";
    writeText(src, R"(import java.applet.Applet;
import java.awt.*;
import java.awt.event.*;
import java.beans.*;
import java.io.*;
import java.math.BigInteger;
import java.net.URL;
import java.rmi.Remote;
import java.rmi.RemoteException;
import java.security.MessageDigest;
import java.sql.*;
import java.text.SimpleDateFormat;
import java.util.*;
import javax.swing.*;

public class Hello extends Applet implements Runnable, ActionListener {
    interface Service extends Remote { String call() throws RemoteException; }
    public void run() {}
    public void actionPerformed(ActionEvent e) {}
    static Frame frame(String title) {
        Frame f = new Frame(title);
        f.add(new Button("ok"), BorderLayout.SOUTH);
        f.addWindowListener(new WindowAdapter() { public void windowClosing(WindowEvent e) { e.getWindow().dispose(); } });
        JFrame j = new JFrame();
        j.getContentPane().add(new JLabel("x"));
        return f;
    }
    static Connection open(String url) throws SQLException { return DriverManager.getConnection(url); }
    public static void main(String[] args) throws Exception {
        Vector v = new Vector();
        v.addElement("b");
        v.addElement("a");
        Hashtable h = new Hashtable();
        for (Enumeration e = v.elements(); e.hasMoreElements();) {
            String s = (String) e.nextElement();
            h.put(s, new Integer(s.length()));
        }
        Map m = new TreeMap(h);
        StringBuffer out = new StringBuffer();
        for (Iterator it = m.entrySet().iterator(); it.hasNext();) {
            Map.Entry en = (Map.Entry) it.next();
            out.append(en.getKey()).append('=').append(en.getValue()).append(' ');
        }
        Iterator drop = new Vector(v).iterator();  // remove() was abstract in the old API
        drop.next();
        drop.remove();
        switch (args.length) {
            case Integer.MAX_VALUE: out.append("max"); break;
            default: out.append(Math.max(1, 2));
        }
        BigInteger big = BigInteger.valueOf(2).pow(70);
        out.append(' ').append(big.toString());
        MessageDigest md = MessageDigest.getInstance("MD5");
        out.append(' ').append(md.digest(new byte[0]).length);
        PropertyChangeSupport pcs = new PropertyChangeSupport(v);
        pcs.firePropertyChange("p", null, "x");
        new SimpleDateFormat("yyyy");
        try {
            new FileReader("/nonexistent/file");
        } catch (FileNotFoundException ex) {
            out.append(" nofile");
        }
        Thread t = new Thread(new Runnable() { public void run() { Thread.yield(); } });
        t.start();
        t.join();
        System.out.println(out.toString());
    }
}
)");
    Jdk jdk = locateJdk(javaHome());
    std::string log = *dir_ + "/hello/javac.log";
    // javac takes -bootclasspath only for targets up to 8, hence the two 8s; -Xlint:-options
    // silences the warning about such old settings. With the stubs in that place, platform names
    // resolve in the archive instead of the JDK's library.
    int rc = runProgram({jdk.tool("javac"), "-source", "8", "-target", "8", "-Xlint:-options", "-bootclasspath",
                         archivePath(), "-d", *dir_ + "/hello/out", src},
                        log);
    ASSERT_EQ(rc, 0) << readText(log);
    // No boot class path this time: the compiled references link against the JVM's real classes,
    // so a call compiled to a descriptor that doesn't exist there would fail when it runs.
    rc = runProgram({jdk.tool("java"), "-Djava.awt.headless=true", "-cp", *dir_ + "/hello/out", "Hello"}, log);
    EXPECT_EQ(rc, 0) << readText(log);
    // TreeMap puts a before b, each with length 1; no arguments take the default branch, giving
    // max(1, 2) = 2; then come 2 to the 70th, the 16 bytes of an MD5 digest, and nofile from the
    // catch.
    EXPECT_EQ(readText(log), "a=1 b=1 2 1180591620717411303424 16 nofile\n");
}

}  // namespace
}  // namespace stubgen::test
