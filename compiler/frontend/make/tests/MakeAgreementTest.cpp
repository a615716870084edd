// Incremental makes against fresh builds: after each edit of a project, the
// make over the tree built before must end as a build of the same sources
// into an empty directory ends: the same exit status, its errors among the
// fresh build's (a make stops at its first failing batch), and the same
// class files, byte for byte.
//
// The edits are those that change how a user binds (the changes that
// binary compatibility of Java classes is about): methods added,
// removed, overloaded and overridden (also methods inherited from library
// classes and from other packages), access changed, static made instance
// and back, parameter types widened and narrowed, fields hidden and
// unhidden, constants changed, interfaces and superclasses changed, classes
// made abstract or final; users in the same package, in another, and through
// library superclasses. Edits come in random sequences that also undo
// earlier ones. ctest runs a short sequence; TW_MAKE_AGREE_EDITS and
// TW_MAKE_AGREE_SEED (a first seed) with TW_MAKE_AGREE_SEEDS (how many) run
// long ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compiler/frontend/make/tests/MakeTestSupport.h"

#ifndef TW_SAMPLES_DIR
#define TW_SAMPLES_DIR ""
#endif

namespace compiler::maketest {
namespace {

using Files = std::map<std::string, std::string>;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The class files below a directory, by relative path.
Files classFiles(const fs::path& dir) {
    Files r;
    if (!fs::exists(dir)) return r;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().extension() == ".class")
            r[fs::relative(e.path(), dir).string()] = readAll(e.path());
    }
    return r;
}

std::string messagesOf(const MakeResult& r) {
    std::string t;
    for (const Reported& m : r.messages) t += "\n  #" + std::to_string(m.number) + (m.error ? " error " : " ") + m.text;
    return t;
}

// Compares the make just run over `tree` with a build of `sources` into an
// empty directory; empty when they agree, else what differs.
std::string disagreement(SourceTree& tree, const MakeResult& made, const Files& sources) {
    SourceTree fresh;
    for (const auto& [rel, text] : sources) fresh.write(rel, text);
    MakeOptions options;
    options.sync = true;
    MakeResult built = fresh.make(options);
    std::string why;
    if ((made.errors > 0) != (built.errors > 0)) why += "\nexit status differs";
    std::multiset<std::string> freshErrors;
    for (const Reported& m : built.messages) {
        if (m.error) freshErrors.insert(std::to_string(m.number) + " " + m.text);
    }
    for (const Reported& m : made.messages) {
        if (m.error && freshErrors.count(std::to_string(m.number) + " " + m.text) == 0)
            why += "\nerror not in the fresh build: #" + std::to_string(m.number) + " " + m.text;
    }
    if (made.errors == 0 && built.errors == 0) {
        Files a = classFiles(tree.out()), b = classFiles(fresh.out());
        for (const auto& [rel, bytes] : b) {
            auto at = a.find(rel);
            if (at == a.end()) why += "\nmissing: " + rel;
            else if (at->second != bytes) {
                why += "\nbytes differ: " + rel;
                if (const char* keep = std::getenv("TW_MAKE_AGREE_KEEP")) {
                    std::string flat = rel;
                    std::replace(flat.begin(), flat.end(), '/', '_');
                    std::ofstream(fs::path(keep) / ("inc_" + flat), std::ios::binary) << at->second;
                    std::ofstream(fs::path(keep) / ("fresh_" + flat), std::ios::binary) << bytes;
                }
            }
        }
        for (const auto& [rel, bytes] : a) {
            if (b.count(rel) == 0) why += "\nnot in the fresh build: " + rel;
        }
    }
    if (!why.empty())
        why += "\nincremental:" + messagesOf(made) + "\n  compiled: " + [&] {
            std::string c;
            for (const auto& n : made.compiled()) c += n + " ";
            return c;
        }() + "\nfresh:" + messagesOf(built);
    return why;
}

// A project whose classes are lists of member slots, each slot one of its
// variants ("" for absent). Users call, read and convert through every
// class, in the same package and another.
struct Slot {
    std::string cls;
    std::string name;
    std::vector<std::string> variants;
};

const std::vector<Slot>& slots() {
    static const std::vector<Slot> all = {
        // p.Base: its header, then members.
        {"Base", "extends", {"", " extends java.util.Vector"}},
        {"Base", "mods", {"public", "public abstract", "public final"}},
        {"Base", "m_obj",
         {"public int m(Object o) { return 1; }", "public static int m(Object o) { return 2; }",
          "protected int m(Object o) { return 3; }", "int m(Object o) { return 4; }"}},
        {"Base", "m_str", {"", "public int m(String s) { return 5; }", "int m(String s) { return 6; }"}},
        {"Base", "m_num", {"", "public int m(long x) { return 7; }", "public int m(int x) { return 8; }"}},
        {"Base", "f", {"public int f = 1;", "public String f = \"b\";", "public static int f = 2;", ""}},
        {"Base", "C",
         {"public static final int C = 1;", "public static final int C = 2;", "public static final String C = \"k\";",
          "public static int C = 3;"}},
        {"Base", "ts", {"", "public String toString() { return \"base\"; }"}},
        {"Base", "hc", {"", "public int hashCode() { return 1; }", "public int hashcode() { return 1; }"}},
        {"Base", "eq", {"", "public boolean equals(Base o) { return true; }"}},
        {"Base", "s", {"public static int s() { return 1; }", "public int s() { return 2; }"}},
        // p.A
        {"A", "extends", {" extends Base", "", " extends java.util.Vector"}},
        {"A", "implements", {" implements I", ""}},
        {"A", "mods", {"public", "public abstract", "public final"}},
        {"A", "ctor", {"", "public A() { }", "protected A() { }", "public A(int x) { } public A() { this(1); }"}},
        {"A", "m_str",
         {"", "public int m(String s) { return 10; }", "private int m(String s) { return 11; }",
          "public static int m(String s) { return 12; }", "public int m(Object s) { return 13; }",
          "public int m(CharSequence s) { return 14; }"}},
        {"A", "m_num", {"", "public int m(int x) { return 15; }", "public int m(long x) { return 16; }"}},
        {"A", "f", {"", "public long f = 3;", "private int f = 4;", "public static final int f = 5;"}},
        {"A", "C", {"", "public static final int C = 5;", "public static final long C = 6L;"}},
        {"A", "K", {"", "public static final int K = 7;", "public int K = 8;"}},
        {"A", "ts", {"", "public String toString() { return \"a\"; }", "public String toStrin() { return \"a\"; }"}},
        {"A", "hc", {"", "public int hashCode() { return 2; }"}},
        {"A", "eq",
         {"", "public boolean equals(A o) { return false; }", "public boolean equals(Object o) { return false; }"}},
        {"A", "s", {"", "public static int s() { return 3; }"}},
        // p.I
        {"I", "K", {"int K = 8;", "int K = 9;", "String K = \"i\";"}},
        {"I", "hc", {"", "int hashCode();"}},
        {"I", "m", {"", "int m(String s);"}},
        {"I", "extends", {"", " extends J"}},
        {"J", "m", {"", "int m(Object o);", "boolean equals(J j);"}},
        // q.B, a subclass in another package that also uses what it inherits.
        {"B", "m_str", {"", "public int m(String s) { return 20; }", "protected int m(String s) { return 21; }"}},
        {"B", "ts", {"", "public String toString() { return \"b\"; }"}},
        {"B", "eq", {"", "public boolean equals(B o) { return true; }"}},
        {"B", "f", {"", "public int f = 7;"}},
        {"B", "hc", {"", "public int hashCode() { return 3; }"}},
    };
    return all;
}

class Project {
public:
    Project() : values_(slots().size(), 0) {}

    std::string get(const std::string& cls, const std::string& name) const {
        for (size_t i = 0; i < slots().size(); i++) {
            if (slots()[i].cls == cls && slots()[i].name == name) return slots()[i].variants[values_[i]];
        }
        return "";
    }
    std::string members(const std::string& cls) const {
        std::string r;
        for (size_t i = 0; i < slots().size(); i++) {
            const Slot& s = slots()[i];
            if (s.cls == cls && s.name != "extends" && s.name != "implements" && s.name != "mods" &&
                !s.variants[values_[i]].empty())
                r += "    " + s.variants[values_[i]] + "\n";
        }
        return r;
    }
    Files files() const {
        Files f;
        f["p/Base.java"] = "package p;\n" + get("Base", "mods") + " class Base" + get("Base", "extends") + " {\n" +
                           "    public int m(double d) { return 0; }\n" + members("Base") + "}\n";
        f["p/A.java"] = "package p;\n" + get("A", "mods") + " class A" + get("A", "extends") + get("A", "implements") +
                        " {\n" + members("A") + "}\n";
        f["p/I.java"] = "package p;\npublic interface I" + get("I", "extends") + " {\n" + members("I") + "}\n";
        f["p/J.java"] = "package p;\npublic interface J {\n" + members("J") + "}\n";
        f["q/B.java"] = "package q;\nimport p.*;\npublic class B extends A {\n" + members("B") +
                        "    public String own() { return \"\" + m(\"x\") + super.m(this) + m(2) + f + K + hashCode()\n"
                        "        + super.hashCode() + toString() + super.toString() + equals(this) + s(); }\n}\n";
        f["p/U.java"] =
            "package p;\n"
            "public class U {\n"
            "    static int take(Object o) { return 1; }\n"
            "    static int take(I i) { return 2; }\n"
            "    public String run(A a, Base b, I i, J j, Object o) {\n"
            "        return \"\" + a.m(\"s\") + a.m(o) + a.m(a) + a.m(1) + a.m(2L) + b.m(\"s\") + b.m(3) + a.f + b.f\n"
            "            + A.K + A.C + Base.C + I.K + a.hashCode() + b.hashCode() + i.hashCode() + j.hashCode()\n"
            "            + a.toString() + b.toString() + i.toString() + a.equals(a) + b.equals(b) + a.equals(o)\n"
            "            + j.equals(j) + a.s() + take(a) + new A().hashCode() + new Base().toString();\n"
            "    }\n"
            "}\n";
        f["q/V.java"] =
            "package q;\n"
            "import p.*;\n"
            "public class V {\n"
            "    static int take(Object o) { return 1; }\n"
            "    static int take(I i) { return 2; }\n"
            "    public String run(A a, B bb, I i, Object o) {\n"
            "        return \"\" + a.m(\"s\") + a.m(o) + a.m(1) + bb.m(\"s\") + bb.m(o) + bb.m(4) + a.f + bb.f + A.K\n"
            "            + B.K + B.C + A.C + I.K + a.hashCode() + bb.hashCode() + i.hashCode() + a.toString() + bb.toString()\n"
            "            + a.equals(a) + bb.equals(bb) + bb.equals(a) + a.s() + take(bb) + new B().own()\n"
            "            + new A().toString();\n"
            "    }\n"
            "}\n";
        // A user through a library superclass: what it inherits from the
        // library binds against what the project's classes declare.
        f["q/W.java"] =
            "package q;\n"
            "public class W extends java.util.Vector {\n"
            "    public String run(p.A a, B b) {\n"
            "        return \"\" + size() + hashCode() + a.equals(b) + a.hashCode() + b.toString() + super.toString();\n"
            "    }\n"
            "}\n";
        return f;
    }
    size_t value(size_t slot) const { return values_[slot]; }
    void set(size_t slot, size_t v) { values_[slot] = v; }

private:
    std::vector<size_t> values_;
};

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// Writes the files that differ from what the tree holds.
void writeChanged(SourceTree& tree, Files& held, const Files& now) {
    for (const auto& [rel, text] : now) {
        auto at = held.find(rel);
        if (at == held.end() || at->second != text) tree.write(rel, text);
    }
    held = now;
}

struct Counts {
    int edits = 0;
    int failing = 0;
    int disagreements = 0;
};

Counts runSequence(unsigned seed, int edits) {
    Counts counts;
    std::mt19937 rng(seed);
    Project project;
    SourceTree tree;
    Files held;
    writeChanged(tree, held, project.files());
    MakeOptions options;
    options.sync = true;
    MakeResult first = tree.make(options);
    EXPECT_EQ(first.errors, 0) << messagesOf(first);
    // Earlier edits, to be undone: (slot, the value before the edit).
    std::vector<std::pair<size_t, size_t>> history;
    bool failed = false;
    Project good = project;
    for (int n = 0; n < edits; n++) {
        std::string what;
        // A failing state is mostly mended next, so that most makes have
        // class files to compare.
        if (failed && rng() % 4 != 0) {
            what = "back to the last state that built";
            project = good;
        } else if (!history.empty() && rng() % 5 == 0) {
            auto [slot, before] = history[rng() % history.size()];
            what = "undo " + slots()[slot].cls + "." + slots()[slot].name;
            history.emplace_back(slot, project.value(slot));
            project.set(slot, before);
        } else {
            size_t slot = rng() % slots().size();
            size_t count = slots()[slot].variants.size();
            size_t v = (project.value(slot) + 1 + rng() % (count - 1)) % count;
            what = slots()[slot].cls + "." + slots()[slot].name + " -> \"" + slots()[slot].variants[v] + "\"";
            history.emplace_back(slot, project.value(slot));
            project.set(slot, v);
        }
        writeChanged(tree, held, project.files());
        MakeResult made = tree.make(options);
        counts.edits++;
        failed = made.errors > 0;
        if (!failed) good = project;
        if (failed) counts.failing++;
        if (std::getenv("TW_MAKE_AGREE_TRACE") != nullptr)
            std::printf("%d %s%s\n", n, what.c_str(), failed ? messagesOf(made).c_str() : "");
        std::string why = disagreement(tree, made, held);
        if (!why.empty()) {
            counts.disagreements++;
            ADD_FAILURE() << "seed " << seed << ", edit " << n << ": " << what << why;
            // Later edits start from a fresh build again.
            SourceTree* reset = &tree;
            std::error_code ec;
            fs::remove_all(reset->out(), ec);
            reset->make(options);
        }
    }
    return counts;
}

TEST(MakeAgreement, RandomEditSequencesAgreeWithFreshBuilds) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    int edits = envInt("TW_MAKE_AGREE_EDITS", 24);
    unsigned first = static_cast<unsigned>(envInt("TW_MAKE_AGREE_SEED", 1));
    int seeds = envInt("TW_MAKE_AGREE_SEEDS", 1);
    Counts total;
    for (int s = 0; s < seeds; s++) {
        Counts c = runSequence(first + static_cast<unsigned>(s), edits);
        total.edits += c.edits;
        total.failing += c.failing;
        total.disagreements += c.disagreements;
    }
    std::printf("agreement: %d edits over %d seeds from %u, %d makes with errors, %d disagreements\n", total.edits,
                seeds, first, total.failing, total.disagreements);
}

// Edits in a fixed order, each one a case the random sequences may take long
// to reach: what a user binds to changes with a method named like one of a
// library class, and the make after each edit must agree with a fresh build.
TEST(MakeAgreement, MethodsNamedLikeThoseOfLibraryClassesRebindTheirUsers) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    const std::string user =
        "package q; public class U { public String run(p.A a, p.A b, p.I i) {\n"
        " return \"\" + a.hashCode() + a.toString() + a.equals(b) + i.hashCode(); } }\n";
    const std::vector<std::pair<const char*, std::string>> states = {
        {"no method of its own", "package p; public class A implements I { }\n"},
        {"hashCode added", "package p; public class A implements I {\n public int hashCode() { return 1; } }\n"},
        {"toString added", "package p; public class A implements I {\n"
                           " public int hashCode() { return 1; } public String toString() { return \"a\"; } }\n"},
        {"both removed", "package p; public class A implements I { }\n"},
        {"equals overloaded", "package p; public class A implements I {\n public boolean equals(A o) { return true; } }\n"},
        {"the overload renamed", "package p; public class A implements I {\n public boolean equal(A o) { return true; } }\n"},
        {"the rename undone", "package p; public class A implements I {\n public boolean equals(A o) { return true; } }\n"},
        {"the interface declares hashCode", "package p; public class A implements I { }\n"},
        {"a library superclass that declares them", "package p; public class A extends java.util.Vector implements I { }\n"},
        {"back to Object", "package p; public class A implements I { }\n"},
    };
    SourceTree tree;
    Files held;
    MakeOptions options;
    options.sync = true;
    for (const auto& [name, a] : states) {
        SCOPED_TRACE(name);
        Files now = {{"p/A.java", a},
                     {"p/I.java", std::string(name) == std::string("the interface declares hashCode")
                                      ? "package p; public interface I { int hashCode(); }\n"
                                      : "package p; public interface I { }\n"},
                     {"q/U.java", user}};
        writeChanged(tree, held, now);
        MakeResult made = tree.make(options);
        EXPECT_EQ(made.errors, 0) << messagesOf(made);
        EXPECT_EQ(disagreement(tree, made, held), "");
    }
}


// The sample program copied afresh (every source written just now, within
// one 2-second stamp with the class files the first make writes): the
// second make has nothing to do. A source written again within that stamp
// after its class file is compiled; edits that rebind the sample's users
// (methods of Object declared, an equals overload added and taken back)
// agree with fresh builds.
TEST(MakeAgreement, AFreshCopyOfTheSampleIsMadeOnceAndItsEditsAgree) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    fs::path samples = fs::path(TW_SAMPLES_DIR) / "src";
    if (!fs::exists(samples)) GTEST_SKIP() << "no sample at " << samples;
    // A stamp that begins two to four seconds from now: its moments are
    // all in the unit of the makes that follow, or in a later one.
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const int64_t unit = (now.count() / 2 * 2 + 4) * 1000000000LL;
    auto at = [&](int64_t ms) { return unit + ms * 1000000LL; };
    SourceTree tree;
    Files held;
    for (const auto& e : fs::recursive_directory_iterator(samples)) {
        if (!e.is_regular_file() || e.path().extension() != ".java") continue;
        std::string rel = fs::relative(e.path(), samples).string();
        held[rel] = readAll(e.path());
    }
    held["sample/calc/Probe.java"] =
        "package sample.calc;\n"
        "import sample.tree.*;\n"
        "import sample.lang.Token;\n"
        "import sample.util.SortedList;\n"
        "public class Probe {\n"
        "    public static String probe(Name n, Token t, SortedList l) {\n"
        "        return \"\" + n.toString() + n.hashCode() + n.equals(n) + t.hashCode() + t.equals(t)\n"
        "            + l.hashCode() + l.toString();\n"
        "    }\n"
        "}\n";
    auto writeAt = [&](const std::string& rel, const std::string& text, int64_t ms) {
        tree.write(rel, text);
        tree.setTime(rel, at(ms));
        held[rel] = text;
    };
    for (const auto& [rel, text] : Files(held)) writeAt(rel, text, 300);
    MakeOptions options;
    options.sync = true;
    options.classTimeNs = at(800);
    MakeResult first = tree.make(options);
    ASSERT_EQ(first.errors, 0) << messagesOf(first);
    EXPECT_EQ(first.compiled().size(), held.size());
    MakeResult second = tree.make(options);
    EXPECT_EQ(second.compiled(), std::vector<std::string>()) << messagesOf(second);
    EXPECT_EQ(disagreement(tree, second, held), "");

    // Written again after its class file, within the same stamp.
    std::string token = held["sample/lang/Token.java"];
    token.replace(token.find("\"end of line\" : "), 16, "\"end\" : ");
    writeAt("sample/lang/Token.java", token, 1200);
    options.classTimeNs = at(1300);
    MakeResult rewritten = tree.make(options);
    EXPECT_EQ(rewritten.compiled(), std::vector<std::string>{"Token.java"}) << messagesOf(rewritten);
    EXPECT_EQ(disagreement(tree, rewritten, held), "");
    EXPECT_EQ(tree.make(options).compiled(), std::vector<std::string>());

    std::string name = held["sample/tree/Name.java"];
    name.replace(name.rfind('}'), 1,
                 "    public String toString() { return name; }\n    public int hashCode() { return name.hashCode(); }\n}");
    writeAt("sample/tree/Name.java", name, 1400);
    std::string equal = token;
    equal.replace(equal.rfind('}'), 1, "    public boolean equals(Token o) { return kind == o.kind; }\n}");
    writeAt("sample/lang/Token.java", equal, 1400);
    options.classTimeNs = at(1500);
    MakeResult rebound = tree.make(options);
    EXPECT_EQ(rebound.errors, 0) << messagesOf(rebound);
    std::vector<std::string> compiled = rebound.compiled();
    EXPECT_NE(std::find(compiled.begin(), compiled.end(), "Probe.java"), compiled.end()) << messagesOf(rebound);
    EXPECT_EQ(disagreement(tree, rebound, held), "");

    writeAt("sample/lang/Token.java", token, 1600);
    options.classTimeNs = at(1700);
    MakeResult undone = tree.make(options);
    compiled = undone.compiled();
    EXPECT_NE(std::find(compiled.begin(), compiled.end(), "Probe.java"), compiled.end()) << messagesOf(undone);
    EXPECT_EQ(disagreement(tree, undone, held), "");
}
}  // namespace
}  // namespace compiler::maketest
