// The evaluator library over DWARF on real -m32 -g programs: its line tables
// against objdump's decoded lines, expressions at a breakpoint against what
// gdb prints at the same stop (gdb over its own emulator, started the same
// way), the call stack against addr2line, and damaged debug information.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <platform/DynamicLibrary.h>
#include <platform/HostProcess.h>
#include <platform/Process.h>
#include <platform/ReadFile.h>
#include <platform/Time.h>

#include "CEval.h"
#include "DbEval32.h"
#include "DwarfImage.h"
#include "DbkTrace.h"
#include "Eval32.h"
#include "GdbRemote.h"

using namespace dbeval;

namespace {

std::string prog(const char* name) { return std::string(NEVAL_DEBUGGEE_DIR) + "/" + name; }

// Runs a program to its end and gives back what it wrote, stdout and stderr mixed. The pipe is
// read dry before the wait, since a child blocked on a full pipe would not exit. A program that
// can't be started gives "", and the exit status is dropped, so callers have to judge by the text.
std::string run(const std::string& program, const std::vector<std::string>& args) {
    platform::ProcessOptions o;
    o.program = program;
    o.arguments = args;
    o.stdoutMode = platform::StreamMode::Pipe;
    o.stderrMode = platform::StreamMode::MergeIntoStdout;
    o.stdinMode = platform::StreamMode::Null;
    std::string err, out;
    auto p = platform::Process::Start(o, err);
    if (!p) return "";
    out = p->ReadAll(platform::ProcessStream::Stdout);
    p->Wait(30000);
    return out;
}

// An unreadable file gives an empty vector. The buffer is sized from the file first and then cut
// to the count that Read returned, so a short read leaves no zero bytes at the end.
std::vector<uint8_t> fileBytes(const std::string& path) {
    platform::ReadOnlyFile f;
    std::vector<uint8_t> b;
    if (f.Open(path) != 0) return b;
    b.resize(size_t(f.Size()));
    int e = 0;
    b.resize(f.Read(b.data(), b.size(), e));
    return b;
}

// A failed open is recorded as a non-fatal failure and null is returned, so a caller has to assert
// the pointer before using it.
std::unique_ptr<DwarfImage> image(const std::string& path) {
    std::string err;
    auto img = DwarfImage::open(fileBytes(path), 0, err);
    EXPECT_TRUE(img) << path << ": " << err;
    return img;
}

// The line of a marker comment in the test program's source.
uint32_t markerLine(const std::string& marker) {
    // Lines count from 1 as in the debug information, which leaves 0 free to mean that the marker
    // was not found.
    std::ifstream in(std::string(NEVAL_SOURCE_DIR) + "/evalprog.c");
    std::string l;
    for (uint32_t n = 1; std::getline(in, l); ++n)
        if (l.find(marker) != std::string::npos) return n;
    return 0;
}

TEST(NativeEvalLineTest, LineTablesAgreeWithObjdump) {
    for (const char* name : {"evalprog", "evalprog4", "lines2", "recurse"}) {
        SCOPED_TRACE(name);
        auto img = image(prog(name));
        ASSERT_TRUE(img);
        ASSERT_TRUE(img->hasDebugInfo());
        // Pairs of address and line. As sets they ignore row order and repeated rows, so the two
        // tables may differ in both and still compare equal.
        std::set<std::pair<uint32_t, uint32_t>> ours, theirs;
        for (const LineRow& r : img->lines())
            if (!r.endSeq) ours.insert({r.addr, r.line});
        std::istringstream out(run("objdump", {"--dwarf=decodedline", prog(name)}));
        // Matches a file name without blanks, a decimal line and a hex address: "evalprog.c 12
        // 0x8049186 x" gives {0x8049186, 12}. Headings and rows without a line number don't match
        // and drop out, as the endSeq rows do on our side.
        static const std::regex row(R"(^\S+\s+(\d+)\s+(0x[0-9a-f]+)\b.*)");
        std::string l;
        std::smatch m;
        while (std::getline(out, l))
            if (std::regex_match(l, m, row)) theirs.insert({uint32_t(std::stoul(m[2], nullptr, 16)), uint32_t(std::stoul(m[1]))});
        // If objdump can't be started, run returns "" and the set stays empty; this check then
        // shows the cause before the long set comparison does.
        EXPECT_GT(theirs.size(), 5u);
        EXPECT_EQ(ours, theirs);
    }
}

TEST(NativeEvalLineTest, FunctionsFilesAndEntry) {
    auto img = image(prog("evalprog"));
    ASSERT_TRUE(img);
    const Function* sq = img->functionNamed("square");
    ASSERT_TRUE(sq);
    const Symbol* s = img->symbolAt(sq->low);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "square");
    // An address a few bytes into the function has to find the same record as its first byte, so
    // the lookup goes by range and not by exact start.
    EXPECT_EQ(img->functionAt(sq->low + 3), sq);
    EXPECT_NE(img->fileIndex("evalprog.c"), 0);
    EXPECT_NE(img->entryPoint(), 0u);
    // A shared object's header entry is no program entry.
    auto so = image(prog("libshared.so"));
    ASSERT_TRUE(so);
    EXPECT_EQ(so->entryPoint(), 0u);
    EXPECT_FALSE(so->hasDebugInfo());
    bool exported = false;
    for (const Symbol& y : so->symbols()) exported = exported || y.func;
    EXPECT_TRUE(exported);
}

TEST(NativeEvalLineTest, DamagedDebugInfoIsNoDebugInfo) {
    std::vector<uint8_t> bytes = fileBytes(prog("evalprog"));
    ASSERT_FALSE(bytes.empty());
    std::string err;
    // Truncations across the file and overwritten bytes inside the debug
    // sections: the image opens without debug information or with it, never crashes.
    int withInfo = 0, without = 0;
    // The step is a 37th of the file, so the cuts land in headers, code and debug sections alike,
    // whatever the size of the build.
    for (size_t cut = 64; cut < bytes.size(); cut += bytes.size() / 37) {
        std::vector<uint8_t> t(bytes.begin(), bytes.begin() + cut);
        auto img = DwarfImage::open(t, 0, err);
        if (img) (img->hasDebugInfo() ? withInfo : without)++;
    }
    for (uint32_t seed = 1; seed < 60; ++seed) {
        std::vector<uint8_t> t = bytes;
        for (size_t i = 0; i < 16; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The index falls between 4096 and the last byte, so the first 4096 bytes stay intact.
            // This needs a file larger than 4096 bytes, as the modulus is what remains after them.
            t[4096 + (seed >> 8) % (t.size() - 4096)] = uint8_t(seed >> 24);
        }
        auto img = DwarfImage::open(t, 0, err);
        if (img && img->hasDebugInfo()) {
            // The line found is of no interest; the call is there to walk the damaged tables and
            // come back.
            for (const Function& f : img->functions()) (void)img->lineAt(f.low);
        }
    }
    EXPECT_GT(without, 0);
    // Ten zero bytes hold no ELF header, so here the open itself has to fail, unlike a damaged
    // file that may still open without debug information.
    EXPECT_FALSE(DwarfImage::open(std::vector<uint8_t>(10, 0), 0, err));
}

// ---------------------------------------------------------------- at a stop

struct Modules : ModuleSet {
    std::vector<std::unique_ptr<DwarfImage>> imgs;
    // Finds the image that covers an address, first by function range and then by symbol. A symbol
    // of size 0 counts as one byte, so one at 0x8049000 matches that address and not 0x8049001.
    // The first match in imgs order wins, and null means that no image covers the address.
    const DwarfImage* moduleAt(uint32_t a) const override {
        for (const auto& m : imgs) {
            for (const auto& f : m->functions()) if (a >= f.low && a < f.high) return m.get();
            for (const auto& s : m->symbols()) if (a >= s.addr && a < s.addr + std::max<uint32_t>(s.size, 1)) return m.get();
        }
        return nullptr;
    }
    // The pointers are borrowed: imgs keeps the ownership, so the list is good only while the
    // images stay in it.
    std::vector<const DwarfImage*> all() const override {
        std::vector<const DwarfImage*> v;
        for (const auto& m : imgs) v.push_back(m.get());
        return v;
    }
};

// Gives the evaluator the stopped program's memory through the gdb stub. The connection is
// borrowed and has to outlive this object. A write counts as whole or not at all: the stub's yes
// or no becomes n or 0.
struct StubTarget : Target {
    dbk::gdb::GdbRemote* g;
    explicit StubTarget(dbk::gdb::GdbRemote* g) : g(g) {}
    uint32_t read(uint32_t a, void* b, uint32_t n) override { return g->readMemory(a, b, n); }
    uint32_t write(uint32_t a, const void* b, uint32_t n) override { return g->writeMemory(a, b, n) ? n : 0; }
};

// Takes the first matching row in table order, which need not be the lowest address. Rows not
// marked as statement starts are passed over, and 0 means that the line has no code.
uint32_t firstAddrOfLine(const DwarfImage& img, uint32_t line) {
    for (const LineRow& r : img.lines())
        if (r.line == line && r.stmt && !r.endSeq) return r.addr;
    return 0;
}

// The emulator with an empty environment, so that both debuggers see the
// same stack addresses.
std::unique_ptr<dbk::gdb::GdbRemote> launchStopped(const std::string& program, uint32_t bp) {
    dbk::gdb::LaunchOptions o;
    o.program = program;
    o.environment = platform::Environment();
    o.emulator = DBK_QEMU_PATH;
    o.stdoutMode = platform::StreamMode::Null;
    std::string err;
    auto g = dbk::gdb::GdbRemote::Launch(o, err);
    EXPECT_TRUE(g) << err;
    // Null goes back to the caller after the recorded failure, so that the steps below don't use
    // it; the tests assert the result.
    if (!g) return g;
    EXPECT_TRUE(g->insertBreak(bp));
    EXPECT_TRUE(g->resume(false));
    dbk::gdb::Stop st;
    EXPECT_TRUE(g->waitStop(st, 20000));
    EXPECT_EQ(st.kind, dbk::gdb::Stop::SIGNAL);
    // Taken out once it has been hit, so that memory holds the program's own bytes again and a
    // later resume runs on from this address.
    g->removeBreak(bp);
    return g;
}

// Builds the innermost frame from the live registers. All of them are known here, and the pc for
// lookups is EIP itself because the thread is stopped at that instruction.
Frame frameOf(dbk::gdb::GdbRemote& g) {
    uint32_t r[dbk::gdb::kRegCount] = {};
    EXPECT_TRUE(g.readRegisters(r));
    Frame f;
    for (int i = 0; i < R_COUNT; ++i) { f.regs[i] = r[i]; f.known[i] = true; }   // same order up to EIP
    f.lookupPc = f.regs[R_EIP];
    return f;
}

// What gdb prints for each expression at the breakpoint, over its own emulator.
std::vector<std::string> gdbPrints(const std::string& program, uint32_t line, const std::vector<std::string>& exprs) {
    // One socket per program and test process: the cases may run side by side.
    const std::string base = program.substr(program.rfind('/') + 1);
    std::string sock = std::string(NEVAL_WORK_DIR) + "/gdb-" + base + "-" +
                       std::to_string(platform::CurrentProcessId()) + ".sock";
    // A socket left behind by an earlier process with the same id would stand in the way of the
    // emulator creating its own.
    std::remove(sock.c_str());
    platform::ProcessOptions q;
    q.program = DBK_QEMU_PATH;
    q.arguments = {"-g", sock, program};
    // The same empty environment as in launchStopped; otherwise the stack would start elsewhere
    // and printed pointers to locals would differ between the two debuggers.
    q.environmentLines = std::vector<std::string>{};
    q.stdoutMode = platform::StreamMode::Null;
    std::string err;
    auto emu = platform::Process::Start(q, err);
    if (!emu) return {};
    for (int i = 0; i < 100 && !std::ifstream(sock).good(); ++i) platform::SleepMs(20);
    // With -nx no user init file can change how values are printed, and -batch ends gdb after the
    // last command. The -ex commands run in the order given, so the program has reached the
    // breakpoint before the first expression is printed.
    std::vector<std::string> args = {"-nx", "-batch", program, "-ex", "target remote " + sock, "-ex",
                                     "break evalprog.c:" + std::to_string(line), "-ex", "continue"};
    // "output" prints the bare value, without the "$1 = " of "print" and without a newline. The
    // echo therefore starts its marker on a new line; the doubled backslash leaves the \n for gdb
    // to interpret.
    for (const auto& e : exprs) { args.push_back("-ex"); args.push_back("output " + e); args.push_back("-ex"); args.push_back("echo \\n@@\\n"); }
    args.push_back("-ex");
    args.push_back("kill");
    std::string out = run(DBK_GDB_PATH, args);
    emu->Terminate(9);
    emu->Wait(5000);
    std::remove(sock.c_str());
    // Each answer stands between the previous marker and the next.
    std::vector<std::string> res;
    // The comma tells the stop message from the earlier "Breakpoint 1 at" line. Two line ends are
    // skipped, that of the stop message and that of the source line under it, and the first answer
    // begins there.
    size_t at = out.find("\n", out.find("Breakpoint 1, "));
    at = out.find("\n", at + 1) + 1;   // past the source line
    for (size_t i = 0; i < exprs.size(); ++i) {
        size_t e = out.find("\n@@\n", at);
        // A missing marker ends the list early; the caller compares the sizes and so notices.
        if (e == std::string::npos) break;
        // An error message reaches this text through the merged stderr and ends with its own
        // newline, which a value does not have. Trailing newlines are dropped so that both kinds
        // compare alike.
        std::string a = out.substr(at, e - at);
        while (!a.empty() && a.back() == '\n') a.pop_back();
        res.push_back(a);
        // Steps over the four characters of the marker, "\n@@\n".
        at = e + 4;
    }
    return res;
}

// DWARF 5 and DWARF 4 builds of the same program.
class NativeEvalStopGdbTest : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Dwarf, NativeEvalStopGdbTest, ::testing::Values("evalprog", "evalprog4"));

TEST_P(NativeEvalStopGdbTest, ExpressionsAgreeWithGdb) {
    if (!DBK_HAVE_QEMU_GDB) GTEST_SKIP() << "no qemu-i386 or gdb";
    const std::string program = prog(GetParam());
    Modules mods;
    mods.imgs.push_back(image(program));
    ASSERT_TRUE(mods.imgs[0]);
    uint32_t line = markerLine("stop here");
    uint32_t bp = firstAddrOfLine(*mods.imgs[0], line);
    ASSERT_NE(bp, 0u);
    auto g = launchStopped(program, bp);
    ASSERT_TRUE(g);
    StubTarget t(g.get());
    Frame f = frameOf(*g);
    // The stop has to be exactly at the chosen address, or our values and those of gdb would
    // belong to different moments.
    ASSERT_EQ(f.regs[R_EIP], bp);

    // None of these assigns or calls, since the two debuggers work on separate processes and a
    // change in one would not show in the other. Some have to fail, such as "nosuch" and "a[", and
    // their error text is compared too. In "x > 100 || *(int *)0" x is 120, so the null pointer on
    // the right must not be read.
    const std::vector<std::string> exprs = {
        "local", "x", "p->next->value", "a[3] + 1", "*s", "&g", "sizeof(struct node)", "(char)x", "*p", "gw",
        "gc", "greeting", "square", "gs", "u", "g", "p->next", "*p->next->next", "a[1]*a[2]-g", "gw > 5",
        "-gs", "~g", "&a[2]", "s[1]", "head.next->value", "(unsigned char)gs", "g / 5 % 3", "p", "tail",
        "(struct node *)p", "sizeof(a)", "sizeof g", "u.c[1]", "g == 42 && x != 0", "(long long)g * 100000000",
        "nosuch", "a[", "tail.nosuch", "gc == GREEN", "BLUE", "(enum colour)1", "sizeof(union both)",
        "&a[1] - &a[0]", "(long)&g", "-x / 7", "x % 7", "gw / 3", "!p", "p == 0", "(word)-1", "a",
        "*a", "u.c", "s", "(unsigned short)-1", "1 ? 2 : 3", "head.next == &tail", "tail.next",
        "x > 100 || *(int *)0", "local - 3 * (x + 1)"};
    std::vector<std::string> want = gdbPrints(program, line, exprs);
    ASSERT_EQ(want.size(), exprs.size());
    CEvaluator ev(mods, t, f);
    for (size_t i = 0; i < exprs.size(); ++i) {
        std::string got;
        // The success flag is ignored on purpose: for failing expressions the message in got is
        // the answer to compare.
        ev.evaluate(exprs[i], got);
        EXPECT_EQ(got, want[i]) << exprs[i];
    }
}

TEST(NativeEvalStopTest, ModifyAndCallStack) {
    if (!DBK_HAVE_QEMU_GDB) GTEST_SKIP() << "no qemu-i386 or gdb";
    const std::string program = prog("evalprog");
    Modules mods;
    mods.imgs.push_back(image(program));
    ASSERT_TRUE(mods.imgs[0]);
    uint32_t bp = firstAddrOfLine(*mods.imgs[0], markerLine("stop here"));
    auto g = launchStopped(program, bp);
    ASSERT_TRUE(g);
    StubTarget t(g.get());
    Frame f = frameOf(*g);
    CEvaluator ev(mods, t, f);
    std::string out;
    EXPECT_TRUE(ev.evaluate("local = 1000", out)) << out;
    EXPECT_EQ(out, "1000");
    // Read back by a second evaluation, which shows that the value arrived in the program and not
    // just in the answer to the assignment.
    EXPECT_TRUE(ev.evaluate("local", out));
    EXPECT_EQ(out, "1000");
    // The node holds 1 at this stop, so the sum is 10.
    EXPECT_TRUE(ev.evaluate("p->value = p->value + 9", out)) << out;
    EXPECT_TRUE(ev.evaluate("p->value", out));
    EXPECT_EQ(out, "10");
    EXPECT_FALSE(ev.evaluate("square(7)", out));   // no host to call through here

    // main -> f -> g_fn, each frame's line as addr2line gives it.
    std::vector<Frame> frames = unwind(mods, t, f);
    ASSERT_GE(frames.size(), 3u);
    const char* names[] = {"g_fn", "f", "main"};
    for (int i = 0; i < 3; ++i) {
        const Function* fn = mods.imgs[0]->functionAt(frames[i].lookupPc);
        ASSERT_TRUE(fn) << i;
        EXPECT_EQ(fn->name, names[i]);
        // Our line table and addr2line are both asked about lookupPc, so a difference can come
        // only from the lookup and not from the address chosen for a caller's frame.
        const LineRow* r = mods.imgs[0]->lineAt(frames[i].lookupPc);
        ASSERT_TRUE(r);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", frames[i].lookupPc);
        std::string a2l = run("addr2line", {"-e", program, hex});
        EXPECT_NE(a2l.find(":" + std::to_string(r->line)), std::string::npos) << a2l;
    }
    // Locals of an outer frame.
    CEvaluator outer(mods, t, frames[1]);
    EXPECT_TRUE(outer.evaluate("a[4]", out)) << out;
    EXPECT_EQ(out, "50");
    CEvaluator top(mods, t, frames[2]);
    EXPECT_TRUE(top.evaluate("x", out)) << out;
    EXPECT_EQ(out, "120");
}

// ---------------------------------------------------------------- the library

TEST(NativeEvalLibraryTest, EntryAndVersion) {
    std::string err;
    auto lib = platform::DynamicLibrary::Load(NEVAL_LIBRARY, err);
    ASSERT_TRUE(lib) << err;
    auto init = lib->Function<dbk::DbEval32*(dbk::DbEval32ClntOps*, int)>("DbEval32InitProc", err);
    ASSERT_TRUE(init) << err;
    // No client operations are passed, so this part of the test does without a host for memory,
    // registers or calls.
    dbk::DbEval32* o = init(nullptr, 1);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->version(), dbk::kDbEval32Version);
    uint32_t entry = 0;
    // Starts as 1 so that the check for 0 passes only if the library itself clears it.
    int noInfo = 1;
    std::string path = prog("evalprog");
    int ix = o->addSymTab(path.c_str(), 0, nullptr, &entry, 0, nullptr, &noInfo);
    ASSERT_GE(ix, 0);
    EXPECT_EQ(noInfo, 0);
    EXPECT_NE(entry, 0u);
    EXPECT_GE(o->getFileCnt(ix), 1);
    EXPECT_LT(o->addSymTab("/nonexistent/file", 0, nullptr, &entry, 0, nullptr, &noInfo), 0);
    // The constant evaluator has no registers: plain arithmetic works.
    char res[64];
    // 6 * 7 is 42, and struct node takes 8 bytes in a 32-bit program, which makes 50. The type
    // comes from the symbol table added above.
    EXPECT_TRUE(o->evaluate("6 * 7 + sizeof(struct node)", res, sizeof res, nullptr, 0, {}, 0, nullptr, nullptr).isOk());
    EXPECT_STREQ(res, "50");
    // Outside input: deep nesting, a division by zero, stray characters.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    // On failure res holds the error text, so out is either the value or the message.
    struct Row { std::string text; bool ok; const char* out; };
    // 300 cut to a byte is 300 - 256 = 44, the code of a comma. -7 / 2 truncates to -3, so the
    // fifth row is -6 + -1 = -7. 0x7fffffff + 1 wraps to the lowest int, and the u suffix keeps
    // 4000000000 positive in the comparison.
    const Row rows[] = {{deep, false, "Expression too deeply nested."},
                        {"1 / 0", false, "Division by zero"},
                        {"3 @ 4", false, "Invalid character '@' in expression."},
                        {"(unsigned char)300", true, "44 ','"},
                        {"-7 / 2 * 2 + -7 % 2", true, "-7"},
                        {"0x7fffffff + 1", true, "-2147483648"},
                        {"4000000000u > 5", true, "1"},
                        {"1.5 * 4", true, "6"}};
    for (const Row& r : rows) {
        dbk::DbkRc rc = o->evaluate(r.text.c_str(), res, sizeof res, nullptr, 0, {}, 0, nullptr, nullptr);
        EXPECT_EQ(rc.isOk(), r.ok) << r.text.substr(0, 20);
        EXPECT_STREQ(res, r.out) << r.text.substr(0, 20);
    }
    // Has to come before lib goes out of scope, because the object's code lives in the loaded
    // library.
    o->release();
}

// ---------------------------------------------------------------- the host

// The host's view of a thread stopped at the stub: registers read once and
// written back before the thread runs, calls run to the return trap.
struct StubSite : dbk::NativeEvalSite {
    dbk::gdb::GdbRemote* g;
    dbk::DbkRegs r{};
    uint32_t trap, page;
    // The registers are loaded first, as the scratch page is derived from ESP. The page lies
    // 0x8000 below it, rounded down to 4096: ESP 0xffffd12c gives 0xffff5000. It is fixed here, so
    // later loads with another ESP don't move it.
    StubSite(dbk::gdb::GdbRemote* g, uint32_t trap) : g(g), trap(trap) {
        load();
        page = (r.ESP - 0x8000) & ~0xFFFu;
    }
    void load() {
        uint32_t w[dbk::gdb::kRegCount] = {};
        g->readRegisters(w);
        r.EAX = w[dbk::gdb::EAX]; r.ECX = w[dbk::gdb::ECX]; r.EDX = w[dbk::gdb::EDX]; r.EBX = w[dbk::gdb::EBX];
        r.ESP = w[dbk::gdb::ESP]; r.EBP = w[dbk::gdb::EBP]; r.ESI = w[dbk::gdb::ESI]; r.EDI = w[dbk::gdb::EDI];
        r.EIP = w[dbk::gdb::EIP]; r.EFLAGS = w[dbk::gdb::EFLAGS];
    }
    // Writes back the ten registers that load copies; others that the stub knows are left alone.
    void store() {
        using namespace dbk::gdb;
        const std::pair<Reg, uint32_t> v[] = {{EAX, r.EAX}, {ECX, r.ECX}, {EDX, r.EDX}, {EBX, r.EBX}, {ESP, r.ESP},
                                              {EBP, r.EBP}, {ESI, r.ESI}, {EDI, r.EDI}, {EIP, r.EIP}, {EFLAGS, r.EFLAGS}};
        for (auto [reg, val] : v) g->writeRegister(reg, val);
    }
    dbk::DbkRegs& regs() override { return r; }
    uint32_t read(uint32_t a, void* b, uint32_t n) override { return g->readMemory(a, b, n); }
    uint32_t write(uint32_t a, const void* b, uint32_t n) override { return g->writeMemory(a, b, n) ? n : 0; }
    uint32_t scratchPage() override { return page; }
    uint32_t returnTrap() override { return trap; }
    // Runs the thread with the registers the host has set up until it reaches the trap. The order
    // matters: registers go out before the resume, and the breakpoint is taken out before the
    // result is judged. They are reloaded even after a failure, so r shows where the thread
    // stopped. Success needs signal 5, SIGTRAP, with EIP at the trap; a fault inside the call
    // brings another signal and gives false.
    bool runToReturn(uint32_t timeoutMs) override {
        store();
        g->insertBreak(trap);
        g->resume(false);
        dbk::gdb::Stop st;
        bool stopped = g->waitStop(st, timeoutMs);
        g->removeBreak(trap);
        load();
        return stopped && st.kind == dbk::gdb::Stop::SIGNAL && st.signal == 5 && r.EIP == trap;
    }
};

std::vector<std::string> gBoxes;
// Stands in for the message box: it keeps the text for the test and answers yes, so that a
// question does not hold up the load.
int recordBox(const char* text, const char*, uint32_t) {
    gBoxes.push_back(text);
    return dbk::DBK_IDYES;
}

TEST(NativeEvalHostTest, CallsIntoTheDebuggeeAndAFaultingCall) {
    if (!DBK_HAVE_QEMU_GDB) GTEST_SKIP() << "no qemu-i386";
    const std::string program = prog("evalprog");
    auto img = image(program);
    ASSERT_TRUE(img);
    uint32_t bp = firstAddrOfLine(*img, markerLine("stop here"));
    auto g = launchStopped(program, bp);
    ASSERT_TRUE(g);
    // The entry point serves as return trap: the program ran its start code long before this stop
    // and won't come back to it, so a breakpoint there is hit by the return of a call.
    StubSite site(g.get(), img->entryPoint());
    ASSERT_TRUE(dbk::Eval32::setLibraryPath(NEVAL_LIBRARY));
    dbk::Eval32 host(dbk::DbkEval_QCC, &site);
    ASSERT_TRUE(host.load().isOk());
    uint32_t entry = 0;
    int noInfo = 1;
    ASSERT_GE(host.compEvalApi()->addSymTab(program.c_str(), 0, nullptr, &entry, 0, nullptr, &noInfo), 0);
    // A copy of the registers at the stop. After a call, good or faulting, site.r has to match it
    // byte for byte, or the program would go on from a wrong state.
    const dbk::DbkRegs before = site.r;

    std::string out;
    EXPECT_TRUE(host.evaluate("square(7)", out).isOk()) << out;
    EXPECT_EQ(out, "49");
    // Two calls in one expression: a[1] is 20, so 400 + 4.
    EXPECT_TRUE(host.evaluate("square(a[1]) + square(2)", out).isOk()) << out;
    EXPECT_EQ(out, "404");
    EXPECT_EQ(std::memcmp(&site.r, &before, sizeof before), 0);
    // A call that faults: an error, and the debuggee goes on as before.
    dbk::DbkRc rc = host.evaluate("crash(0)", out);
    EXPECT_TRUE(rc.isError());
    EXPECT_NE(out.find("faulted"), std::string::npos) << out;
    EXPECT_EQ(std::memcmp(&site.r, &before, sizeof before), 0);
    EXPECT_TRUE(host.evaluate("square(x)", out).isOk()) << out;
    EXPECT_EQ(out, "14400");
    // The stack blocks reserved for the calls have to be given back, those of the faulting call
    // included.
    EXPECT_EQ(host.nAlloc(), 0u);
    // A modified local reaches the program's result.
    EXPECT_TRUE(host.modify("local = 1000", out).isOk()) << out;
    EXPECT_TRUE(host.evalCondition("local == 1000 && p->value == 1", out).isOk());
    EXPECT_EQ(out, "1");
    // The host works on the copy in site.r, so it has to reach the thread before the resume.
    site.store();
    ASSERT_TRUE(g->resume(false));
    dbk::gdb::Stop st;
    ASSERT_TRUE(g->waitStop(st, 20000));
    EXPECT_EQ(st.kind, dbk::gdb::Stop::EXITED);
    // The sum is 1116 and the remainder 116. The modulus keeps the result within the 8 bits of an
    // exit status.
    EXPECT_EQ(st.exitCode, (1000 + 1 + 10 + 104 + 1) % 200);
}

TEST(NativeEvalHostTest, VersionsOfTheLibrary) {
    dbk::setDbkBoxHandler(recordBox);
    struct Case { const char* file; bool ok; bool warn; uint32_t compat; };
    // The host expects 50002. An older version with the same leading 5 loads with a warning, and
    // 50000 also turns on a compat flag; the later 5000A loads silently. A different leading
    // digit, older or newer, is refused.
    const Case cases[] = {{"libtwdbeval32_v50000.so", true, true, 1}, {"libtwdbeval32_v50001.so", true, true, 0},
                          {"libtwdbeval32_v5000A.so", true, false, 0}, {"libtwdbeval32_v40002.so", false, false, 0},
                          {"libtwdbeval32_v60002.so", false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        gBoxes.clear();
        ASSERT_TRUE(dbk::Eval32::setLibraryPath(std::string(NEVAL_VERSION_DIR) + "/" + c.file));
        dbk::Eval32 host(dbk::DbkEval_VANTOR, nullptr);
        dbk::DbkRc rc = host.load();
        EXPECT_EQ(rc.isOk(), c.ok);
        // A refused library gives error 6 and a single box naming both versions, and no interface
        // is left to call.
        if (!c.ok) {
            EXPECT_EQ(rc.code(), 6u);
            ASSERT_EQ(gBoxes.size(), 1u);
            EXPECT_NE(gBoxes[0].find("VANTOR version error! expected: 50002 actual: "), std::string::npos) << gBoxes[0];
            EXPECT_EQ(host.compEvalApi(), nullptr);
        }
        bool warned = !gBoxes.empty() && gBoxes[0].find("loading obsolete evaluator: enabling compat hacks") != std::string::npos;
        EXPECT_EQ(warned, c.warn);
        EXPECT_EQ(host.compatFlags, c.compat);
    }
    // The path is a static setting shared by the tests of this process, so the real library is put
    // back after the loop.
    ASSERT_TRUE(dbk::Eval32::setLibraryPath(NEVAL_LIBRARY));
    dbk::Eval32 good(dbk::DbkEval_QCC, nullptr);
    EXPECT_TRUE(good.load().isOk());
    // Only absolute paths are taken as the setting.
    EXPECT_FALSE(dbk::Eval32::setLibraryPath("libtwdbeval32.so"));
    EXPECT_FALSE(dbk::Eval32::setLibraryPath("./lib/libtwdbeval32.so"));
    EXPECT_EQ(dbk::Eval32::libraryPath(), NEVAL_LIBRARY);
    dbk::setDbkBoxHandler(nullptr);
}

// A library that does not answer: the request is given up with its error,
// the host refuses others while the library is busy, and takes requests
// again once it is back; ending the host waits for its thread.
TEST(NativeEvalHostTest, AHungLibraryIsGivenUp) {
    ASSERT_TRUE(dbk::Eval32::setLibraryPath(std::string(NEVAL_VERSION_DIR) + "/libtwdbeval32_v5000A.so"));
    // A short wait keeps the test quick. It is static like the library path, and both are put back
    // at the end for the tests that follow.
    dbk::Eval32::setRequestWaitMs(300);
    {
        dbk::Eval32 host(dbk::DbkEval_QCC, nullptr);
        ASSERT_TRUE(host.load().isOk());
        std::string out;
        dbk::DbkRc rc = host.evaluate("hang", out);
        EXPECT_TRUE(rc.isError());
        EXPECT_EQ(out, "evaluator did not answer");
        // The library is still inside the first request, so this one is turned away with a thread
        // state error and not queued.
        rc = host.evaluate("1 + 1", out);
        EXPECT_EQ(rc.code(), uint32_t(dbk::DBKERR_THREAD_STATE));
        // Waits at most 100 times 50 ms, five seconds, for the library to come back.
        for (int i = 0; i < 100 && host.busy(); ++i) platform::SleepMs(50);
        EXPECT_TRUE(host.evaluate("1 + 1", out).isOk());
        EXPECT_EQ(out, "2");
        // Left hanging on purpose, so that the host is destroyed at the end of the block while its
        // library is still busy.
        EXPECT_TRUE(host.evaluate("hang", out).isError());
    }   // the thread is waited for while the library finishes
    dbk::Eval32::setRequestWaitMs(dbk::Eval32::kRequestWaitMs);
    ASSERT_TRUE(dbk::Eval32::setLibraryPath(NEVAL_LIBRARY));
}

TEST(NativeEvalHostTest, StackBlocksOfTheCallPage) {
    // A site without a program behind it: reads and writes move nothing, so the test sees just the
    // bookkeeping of the page at 0x10000.
    struct PageSite : dbk::NativeEvalSite {
        dbk::DbkRegs r{};
        dbk::DbkRegs& regs() override { return r; }
        uint32_t read(uint32_t, void*, uint32_t) override { return 0; }
        uint32_t write(uint32_t, const void*, uint32_t) override { return 0; }
        uint32_t scratchPage() override { return 0x10000; }
        uint32_t returnTrap() override { return 0x8049000; }
        bool runToReturn(uint32_t) override { return false; }
    } site;
    dbk::Eval32 host(dbk::DbkEval_QCC, &site);
    // Starting a call twice gives the same return trap, that of the site.
    EXPECT_EQ(host.startFuncCall(), 0x8049000u);
    EXPECT_EQ(host.startFuncCall(), 0x8049000u);
    // Blocks are handed out from the top of the page downwards, and the address returned is that
    // of a block's highest byte. The first 100 bytes end at offset 4095, so the next block ends at
    // 4095 - 100 = 3995.
    EXPECT_EQ(host.reserveStackSpace(100), 0x10000u + 4095);
    EXPECT_EQ(host.reserveStackSpace(20), 0x10000u + 3995);
    EXPECT_EQ(host.nAlloc(), 120u);
    // Releasing the first block also frees the later one below it, so the count falls from 120 to
    // 0 in one step.
    host.releaseStackSpace(0x10000 + 4095);
    EXPECT_EQ(host.nAlloc(), 0u);
    // A block of exactly one page still fits; one byte more gives 0.
    EXPECT_NE(host.reserveStackSpace(4096), 0u);
    host.releaseStackSpace(0x10000 + 4095);
    EXPECT_EQ(host.reserveStackSpace(4097), 0u);
    EXPECT_EQ(host.clntOpsVersion(), 0x50002u);
}

// COMPILERDLL is read once per process, so a child run of this program with
// a relative name in it checks that the name is not used.
TEST(NativeEvalHostTest, ARelativeCompilerDllIsNotSearchedFor) {
    // This variable marks the child run. It makes its checks and returns here, which also keeps it
    // from starting a child of its own.
    if (auto child = platform::Environment::Current().Get("NEVAL_CHILD")) {
        // rfind with position 0 looks only at the start, so 0 means that the path begins with a
        // slash.
        EXPECT_EQ(dbk::Eval32::libraryPath().rfind('/', 0), 0u);
        EXPECT_NE(dbk::Eval32::libraryPath(), "libtwdbeval32.so");
        return;
    }
    platform::ProcessOptions o;
    o.program = platform::HostProgramPath();
    o.arguments = {"--gtest_filter=NativeEvalHostTest.ARelativeCompilerDllIsNotSearchedFor"};
    // Starts from the parent's environment so that the child keeps settings such as library search
    // paths; the two variables are added to it.
    platform::Environment env = platform::Environment::Current();
    env.Set("NEVAL_CHILD", "1");
    env.Set("COMPILERDLL", "libtwdbeval32.so");
    o.environment = env;
    o.stdoutMode = platform::StreamMode::Pipe;
    o.stderrMode = platform::StreamMode::MergeIntoStdout;
    std::string err;
    auto p = platform::Process::Start(o, err);
    ASSERT_TRUE(p) << err;
    std::string out = p->ReadAll(platform::ProcessStream::Stdout);
    auto st = p->Wait(60000);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->Code(), 0) << out;
    // A filter that matches no test also ends with exit code 0, so the output has to show that one
    // test did run and pass.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
