// The debug tables written with -g, read back through javap as a debugger
// reads them: at the first instruction of a source line, the locals whose
// table entries cover it are the ones the debugger shows. Each row names a
// line and the locals visible there; every method's table must also keep
// the entries of one slot apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

struct LocalEntry {
    int start = 0;
    int length = 0;
    int slot = 0;
    std::string name;
};

// One method of a javap -l listing: its line table and local-variable table.
struct MethodTables {
    std::multimap<int, int> linePcs;  // line -> pc
    std::vector<LocalEntry> locals;
};

// Splits `javap -p -l` output into its methods' tables, keyed by the
// method's declaration line as javap prints it.
std::map<std::string, MethodTables> readTables(const std::string& listing) {
    std::map<std::string, MethodTables> methods;
    std::istringstream in(listing);
    std::string line;
    MethodTables* cur = nullptr;
    enum { None, Lines, Locals } part = None;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ' && line.find('(') != std::string::npos) {
            cur = &methods[line.substr(2)];
            part = None;
        } else if (line.find("LineNumberTable:") != std::string::npos) {
            part = Lines;
        } else if (line.find("LocalVariableTable:") != std::string::npos) {
            part = Locals;
        } else if (cur != nullptr && part == Lines && line.find("line ") != std::string::npos) {
            int l = 0, pc = 0;
            if (std::sscanf(line.c_str(), " line %d: %d", &l, &pc) == 2) cur->linePcs.emplace(l, pc);
        } else if (cur != nullptr && part == Locals) {
            std::istringstream row(line);
            LocalEntry e;
            std::string sig;
            if (row >> e.start >> e.length >> e.slot >> e.name >> sig) cur->locals.push_back(e);
        }
    }
    return methods;
}

struct Visible {
    const char* name;
    const char* source;  // class A in A.java
    const char* method;  // text the method's javap header contains, e.g. "m(int)"
    int line;
    const char* locals;  // names visible at the line's first instruction, sorted
};

class DebugInfoRulesTest : public rules::RuleTableTest {
protected:
    static void check(const Visible& c) {
        JvmProgram prog;
        prog.write("A.java", c.source);
        std::string out;
        ASSERT_EQ(prog.compileWithOurs(out, {"-g"}), 0) << c.name << "\n" << out;
        std::string listing = prog.javap("A", "-p -l -c");
        std::map<std::string, MethodTables> methods = readTables(listing);
        for (const auto& [header, t] : methods) {
            for (size_t i = 0; i < t.locals.size(); i++) {
                for (size_t j = i + 1; j < t.locals.size(); j++) {
                    const LocalEntry& a = t.locals[i];
                    const LocalEntry& b = t.locals[j];
                    bool overlap = a.slot == b.slot && a.start < b.start + b.length && b.start < a.start + a.length;
                    EXPECT_FALSE(overlap) << c.name << ": " << header << ": " << a.name << " and " << b.name
                                          << " share slot " << a.slot << "\n"
                                          << listing;
                }
            }
        }
        const MethodTables* m = nullptr;
        for (const auto& [header, t] : methods)
            if (header.find(c.method) != std::string::npos) m = &t;
        ASSERT_NE(m, nullptr) << c.name << "\n" << listing;
        auto lines = m->linePcs.equal_range(c.line);
        ASSERT_NE(lines.first, lines.second) << c.name << ": no code at line " << c.line << "\n" << listing;
        int pc = lines.first->second;
        for (auto it = lines.first; it != lines.second; ++it) pc = std::min(pc, it->second);
        std::set<std::string> names;
        for (const LocalEntry& e : m->locals)
            if (e.start <= pc && pc < e.start + e.length) names.insert(e.name);
        std::string shown;
        for (const std::string& n : names) shown += (shown.empty() ? "" : " ") + n;
        EXPECT_EQ(shown, c.locals) << c.name << ": line " << c.line << " (pc " << pc << ")\n" << listing;
    }
};

// A local of a block is shown only inside that block, however the block
// ends: after a finally subroutine returns (where the statement after the
// try joins paths that never saw the finally's locals) and after a switch
// whose group declared a local left unassigned on another path.
TEST_F(DebugInfoRulesTest, ALocalIsShownOnlyInItsBlock) {
    const Visible rows[] = {
        {"a finally local left unassigned on a path, after the subroutine",
         "class A {\n"
         " int m(int k) {\n"
         "  try { k++; } finally {\n"
         "   int f;\n"
         "   if (k > 0) { f = 1; k += f; }\n"
         "  }\n"
         "  int after = k;\n"
         "  return after; } }\n",
         "m(int)", 7, "k this"},
        {"a switch group's local in a finally, after the subroutine",
         "class A {\n"
         " int m(int k) {\n"
         "  try { k++; } finally {\n"
         "   switch (k % 3) { case 0: int q = 1; k += q; break; case 1: q = 2; k += q; default: k++; }\n"
         "  }\n"
         "  int after = k;\n"
         "  return after; } }\n",
         "m(int)", 6, "k this"},
        {"a catch parameter and a finally local, after both",
         "class A {\n"
         " int m(int k) {\n"
         "  try { k++; } catch (RuntimeException e) { k--; } finally {\n"
         "   String s;\n"
         "   if (k > 0) { s = \"x\"; k += s.length(); }\n"
         "  }\n"
         "  long w = k;\n"
         "  return (int) w; } }\n",
         "m(int)", 7, "k this"},
        {"the finally's locals inside the finally",
         "class A {\n"
         " int m(int k) {\n"
         "  try { k++; } finally {\n"
         "   int f = k;\n"
         "   k += f;\n"
         "  }\n"
         "  return k; } }\n",
         "m(int)", 5, "f k this"},
        {"a local assigned in the try, where it is used after the subroutine",
         "class A {\n"
         " int m(int k) {\n"
         "  String s;\n"
         "  try { s = \"x\" + k; } finally { k++; }\n"
         "  k += s.length();\n"
         "  return k; } }\n",
         "m(int)", 5, "k s this"},
        {"a local of a block, after a sibling block reused its slot",
         "class A {\n"
         " int m(int k) {\n"
         "  { long a = k; k += (int) a; }\n"
         "  { String b = \"q\"; k += b.length(); }\n"
         "  int c = k;\n"
         "  return c; } }\n",
         "m(int)", 5, "k this"},
    };
    for (const Visible& c : rows) check(c);
}

// Steps a program instruction by instruction through the JVM's debugger
// interface and reads every local the tables show at each step; prints each
// one the JVM refuses, then the counts.
const char* const kLocalReader = R"(import com.sun.jdi.*;
import com.sun.jdi.connect.*;
import com.sun.jdi.event.*;
import com.sun.jdi.request.*;
import java.util.*;
public class LocalReader {
    public static void main(String[] args) throws Exception {
        LaunchingConnector lc = Bootstrap.virtualMachineManager().defaultConnector();
        Map<String, Connector.Argument> a = lc.defaultArguments();
        a.get("main").setValue(args[1]);
        a.get("options").setValue("-Xverify:all -Xint -cp " + args[0]);
        VirtualMachine vm = lc.launch(a);
        EventRequestManager erm = vm.eventRequestManager();
        MethodEntryRequest me = erm.createMethodEntryRequest();
        me.addClassFilter(args[1]);
        me.enable();
        new Thread(() -> { try { vm.process().getInputStream().transferTo(System.out); } catch (Exception e) { } }).start();
        int steps = 0;
        Set<String> refused = new TreeSet<>();
        boolean stepping = false;
        while (true) {
            EventSet es = vm.eventQueue().remove();
            boolean over = false;
            for (Event e : es) {
                if (e instanceof VMDeathEvent || e instanceof VMDisconnectEvent) over = true;
                if (e instanceof MethodEntryEvent && !stepping) {
                    stepping = true;
                    me.disable();
                    StepRequest sr = erm.createStepRequest(((MethodEntryEvent) e).thread(), StepRequest.STEP_MIN, StepRequest.STEP_INTO);
                    sr.addClassFilter(args[1] + "*");
                    sr.enable();
                }
                if (e instanceof StepEvent) {
                    steps++;
                    StackFrame f = ((StepEvent) e).thread().frame(0);
                    Location loc = f.location();
                    try {
                        for (LocalVariable v : f.visibleVariables()) {
                            try { f.getValue(v); } catch (Exception x) { refused.add(loc.method().name() + " pc " + loc.codeIndex() + ": " + v.name()); }
                        }
                    } catch (AbsentInformationException x) { }
                }
            }
            if (over) break;
            es.resume();
        }
        for (String r : refused) System.out.println("refused " + r);
        System.out.println("stepped " + (steps > 100) + ", refused " + refused.size());
    }
}
)";

// Where finally subroutines return (to a jump, a return or an outer
// subroutine) the JVM joins what every caller left in the registers, the
// catch-all handler's among them: a reference local stored in only some of
// them holds no known reference there, and the debugger could not read it
// if the table showed it. Every local shown is readable, at every step.
TEST_F(DebugInfoRulesTest, EveryLocalShownAcrossFinallySubroutinesIsReadable) {
    JvmProgram prog;
    prog.write("A.java",
               "public class A {\n"
               " static int sink;\n"
               " static String nestedReturns(int n) {\n"
               "  String a = \"a\" + n;\n"
               "  try {\n"
               "   String b = a + \"b\";\n"
               "   try { if (n == 1) return b; String c = b + \"c\"; sink += c.length(); }\n"
               "   finally { String d = a + \"d\"; sink += d.length(); if (n == 2) return d; }\n"
               "   Object e = b; sink += e.hashCode() & 1;\n"
               "  } finally { String g = a + \"g\"; sink += g.length(); }\n"
               "  return a;\n"
               " }\n"
               " static int loopExits(int n) {\n"
               "  int r = 0;\n"
               "  out: for (int i = 0; i < n; i++) {\n"
               "   String s = \"s\" + i;\n"
               "   try {\n"
               "    if (i == 1) continue;\n"
               "    if (i == 4) break out;\n"
               "    Object o = s;\n"
               "    try { r += o.hashCode() & 3; if (i == 2) return r; }\n"
               "    finally { String t = s + o; r += t.length(); if (i == 3) continue out; }\n"
               "   } finally { String u = s + r; r += u.length(); }\n"
               "  }\n"
               "  return r;\n"
               " }\n"
               " static int caught(int n) {\n"
               "  StringBuffer sb = new StringBuffer();\n"
               "  try {\n"
               "   try { sb.append(1); if (n > 0) throw new RuntimeException(\"x\"); }\n"
               "   catch (RuntimeException ex) { String m = ex.getMessage(); sb.append(m); return m.length(); }\n"
               "   finally { String k = sb.toString(); sb.append(k); }\n"
               "  } finally { String last = sb.toString(); sink += last.length(); }\n"
               "  return 0;\n"
               " }\n"
               " static void assignedInTry(int n) {\n"
               "  String m;\n"
               "  try { m = \"m\" + n; if (n > 0) return; sink += m.length(); } finally { sink++; }\n"
               " }\n"
               " static int locked(Object lock, int n) {\n"
               "  String s = \"s\";\n"
               "  synchronized (lock) {\n"
               "   String t = s + n;\n"
               "   try { if (n > 1) return t.length(); } finally { String v = t + s; sink += v.length(); }\n"
               "  }\n"
               "  return s.length();\n"
               " }\n"
               " public static void main(String[] args) {\n"
               "  for (int n = 0; n < 6; n++) {\n"
               "   assignedInTry(n);\n"
               "   System.out.println(nestedReturns(n) + \" \" + loopExits(n) + \" \" + caught(n) + \" \" + locked(args, n));\n"
               "  }\n"
               "  System.out.println(sink);\n"
               " }\n"
               "}\n");
    prog.write("LocalReader.java", kLocalReader);
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out, {"-g"}, {"A.java"}), 0) << out;
    prog.compileWithJavac();
    std::string expected, actual;
    ASSERT_EQ(prog.run("javac", "A", expected), 0) << expected;
    ASSERT_EQ(prog.run("javac", "LocalReader", actual, (prog.dir() / "ours").string() + " A"), 0) << actual;
    EXPECT_EQ(actual, expected + "stepped true, refused 0\n") << prog.javap("A", "-p -l -c");
}

}  // namespace
}  // namespace compiler::test
