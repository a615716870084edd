// Java debugging on the classic VM: the kernel's readers over a crafted
// memory image (hostile counts, cyclic chains, bodies that do not point back),
// and the whole road under qemu-i386 with the stand-in VM of
// dbgkernel/classicvm running a twcomp-compiled program: the host loads the
// VM, the first event arrives, the classes read from the debuggee's memory
// equal `javap -l -p` of the same class files, a second thread's start and
// end are reported on its own thread id, and console lines reach the log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "JavaEvaluator11.h"
#include "JavaInspector11.h"
#include "JavaValueText11.h"
#include "JavaFiles11.h"
#include "platform/Process.h"
#include "vmhost11/JavaVmHost11.h"
#include "DbkHooks.h"

namespace jvmdbk {
namespace {

// Collects the kernel's internal-check reports while it lives.
std::vector<std::string> g_reports;
struct ReportCapture {
    ReportCapture() {
        g_reports.clear();
        dbk::CommonHooks hooks;
        hooks.assertFailed = [](const char* expr, const char*, int) { g_reports.push_back(expr); };
        dbk::setCommonHooks(hooks);
    }
    ~ReportCapture() { dbk::setCommonHooks(dbk::CommonHooks{}); }
};

// Debuggee memory as a flat image from a base address; the smallest
// counterpart of the process's memory access (short reads at its end).
class MemoryImage : public VmMemory11 {
public:
    static constexpr uint32_t kBase = 0x10000;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x8000);
    uint32_t writes = 0;

    uint32_t read(uint32_t addr, void* buf, uint32_t n) override {
        if (addr < kBase || addr - kBase >= bytes.size()) return 0;
        uint32_t k = std::min<uint32_t>(n, uint32_t(bytes.size()) - (addr - kBase));
        std::memcpy(buf, &bytes[addr - kBase], k);
        return k;
    }
    uint32_t write(uint32_t addr, const void* buf, uint32_t n) override {
        if (addr < kBase || addr - kBase + n > bytes.size()) return 0;
        std::memcpy(&bytes[addr - kBase], buf, n);
        writes++;
        return n;
    }
    void put32(uint32_t addr, uint32_t v) { std::memcpy(&bytes[addr - kBase], &v, 4); }
    void put16(uint32_t addr, uint16_t v) { std::memcpy(&bytes[addr - kBase], &v, 2); }
    uint16_t get16(uint32_t addr) {
        uint16_t v;
        std::memcpy(&v, &bytes[addr - kBase], 2);
        return v;
    }
    void putText(uint32_t addr, const char* s) { std::memcpy(&bytes[addr - kBase], s, std::strlen(s) + 1); }
};

// A class "p/Hello" from Hello.java with one method "main" whose line table
// has the given entries; its body at 0x11000, its handle at 0x10F00.
struct ImageClass {
    static constexpr uint32_t body = 0x11000, handle = 0x10F00, methods = 0x11100, lines = 0x11400;
    static void build(MemoryImage& m, const std::vector<std::pair<uint32_t, uint32_t>>& table,
                      uint32_t lineCount, bool pointBack = true) {
        m.putText(0x10100, "p/Hello");
        m.putText(0x10120, "Hello.java");
        m.putText(0x10140, "main");
        m.put32(handle, pointBack ? body : 0x12345);
        m.put32(body + cvm::kClassName, 0x10100);
        m.put32(body + cvm::kClassSource, 0x10120);
        m.put32(body + cvm::kClassHandle, handle);
        m.put32(body + cvm::kClassMethods, methods);
        m.put16(body + cvm::kClassMethodCount, 1);
        m.put32(methods + cvm::kMethodName, 0x10140);
        m.put32(methods + cvm::kMethodCode, 0x13000);
        m.put32(methods + cvm::kMethodLines, lines);
        m.put32(methods + cvm::kMethodLineCount, lineCount);
        for (size_t i = 0; i < table.size(); i++) {
            m.put32(lines + uint32_t(i) * 8, table[i].first);
            m.put32(lines + uint32_t(i) * 8 + 4, table[i].second);
        }
    }
};

TEST(Java11MemoryModel, LineTablesAndTheirIrregularity) {
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> table;
        uint32_t irregular;
        int32_t first, last, lowest, highest;
    };
    const Case cases[] = {
        {{{0, 10}, {4, 12}, {8, 11}, {12, 13}}, 1, 10, 13, 10, 13},
        {{{0, 10}, {4, 12}, {8, 9}}, 0, 10, 9, 9, 12},  // a final entry at or below the lowest line
        {{{0, 10}, {4, 12}, {8, 11}}, 1, 10, 11, 10, 12},
        {{{6, 20}, {0, 19}, {9, 21}}, 1, 19, 21, 19, 21},  // table order, not pc order, decides
    };
    for (const Case& c : cases) {
        MemoryImage m;
        ImageClass::build(m, c.table, uint32_t(c.table.size()));
        JavaFiles11 files(m);
        JavaClass11* cls = files.addClass(ImageClass::body);
        ASSERT_TRUE(cls);
        ASSERT_EQ(cls->methods.size(), 1u);
        const JavaMethod11& meth = cls->methods.front();
        EXPECT_EQ(meth.irregular, c.irregular) << c.table.size();
        EXPECT_EQ(meth.firstLine, c.first);
        EXPECT_EQ(meth.lastLine, c.last);
        EXPECT_EQ(meth.lowestLine, c.lowest);
        EXPECT_EQ(meth.highestLine, c.highest);
    }
    MemoryImage m;
    ImageClass::build(m, {{0, 10}, {4, 12}, {8, 14}}, 3);
    JavaFiles11 files(m);
    JavaClass11* cls = files.addClass(ImageClass::body);
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->name, "p.Hello");
    EXPECT_EQ(cls->file->path, "p\\Hello.java");
    EXPECT_EQ(cls->file->name, "Hello.java");
    int32_t line = 0;
    EXPECT_TRUE(cls->methods.front().pc2line(0x13000 + 5, &line));
    EXPECT_EQ(line, 12);
    bool inexact = true;
    EXPECT_EQ(cls->file->findLineCode(14, nullptr, nullptr, &inexact), 0x13000u + 8);
    EXPECT_FALSE(inexact);
    EXPECT_EQ(cls->file->findLineCode(13, nullptr, nullptr, &inexact), 0u);  // a regular method ends the search
    EXPECT_EQ(files.methodByBlock(ImageClass::methods), &cls->methods.front());
}

TEST(Java11MemoryModel, HostileCountsAreCapped) {
    ReportCapture reports;
    // A line count whose byte size overflows 32 bits is not believed; a count
    // whose table runs past readable memory leaves the method without lines.
    for (uint32_t count : {0x20000001u, 0x10000u, 0xFFFu}) {
        MemoryImage m;
        ImageClass::build(m, {{0, 10}}, count);
        JavaFiles11 files(m);
        JavaClass11* cls = files.addClass(ImageClass::body);
        ASSERT_TRUE(cls);
        EXPECT_TRUE(cls->methods.front().lines.empty()) << count;
    }
    // A method count beyond the readable blocks stops at the first that is not.
    MemoryImage m;
    ImageClass::build(m, {{0, 10}}, 1);
    m.put16(ImageClass::body + cvm::kClassMethodCount, 0xFFFF);
    JavaFiles11 files(m);
    JavaClass11* cls = files.addClass(ImageClass::body);
    ASSERT_TRUE(cls);
    EXPECT_LT(cls->methods.size(), 0x8000u / cvm::kMethodBlockSize);
    // A name pointer to nowhere, and a body beyond memory.
    MemoryImage bad;
    ImageClass::build(bad, {{0, 10}}, 1);
    bad.put32(ImageClass::body + cvm::kClassName, 0xFFFFFFF0);
    JavaFiles11 badFiles(bad);
    EXPECT_EQ(badFiles.addClass(ImageClass::body), nullptr);
    EXPECT_EQ(badFiles.addClass(0xFFFFFF00), nullptr);
    EXPECT_EQ(badFiles.addClass(0), nullptr);
    EXPECT_EQ(g_reports, std::vector<std::string>{"(nRead == sizeof( JVM_java_lang_Class ) )"});
}

TEST(Java11MemoryModel, TheUserClassFlagGoesOnlyIntoValidatedBodies) {
    ReportCapture reports;
    for (bool pointBack : {true, false}) {
        MemoryImage m;
        ImageClass::build(m, {{0, 10}}, 1, pointBack);
        JavaFiles11 files(m);
        files.mainClassName = "p.Hello";
        JavaClass11* cls = files.addClass(ImageClass::body);
        ASSERT_TRUE(cls);
        EXPECT_EQ(files.mainClass, cls);
        EXPECT_EQ(cls->isUserClass, 1u);
        EXPECT_EQ(cls->validated, pointBack);
        EXPECT_EQ(m.get16(ImageClass::body + cvm::kClassFlags), pointBack ? 0x80 : 0) << pointBack;
        EXPECT_EQ(m.writes, pointBack ? 1u : 0u);
    }
    // A body cut short by the end of memory is never written either.
    MemoryImage m;
    ImageClass::build(m, {{0, 10}}, 1);
    m.bytes.resize(0x1000 + 0x5C);  // the body's last bytes are missing
    JavaFiles11 files(m);
    files.announce = [](int, const std::string&) { return true; };  // the IDE takes it as the user's
    JavaClass11* cls = files.addClass(ImageClass::body);
    ASSERT_TRUE(cls);
    EXPECT_FALSE(cls->validated);
    EXPECT_EQ(cls->isUserClass, 1u);
    EXPECT_EQ(m.writes, 0u);
    EXPECT_EQ(g_reports, std::vector<std::string>{"(nRead == sizeof( JVM_java_lang_Class ) )"});
}

// A host over the memory image, for the event handler.
class ImageHost : public JavaHost11 {
public:
    MemoryImage mem;
    std::vector<std::string> console;
    VmMemory11& memory() override { return mem; }
    bool hasThread(uint32_t osId) override { return osId == 77 || osId == 78; }
    void consoleOutput(bool, uint32_t, const std::string& text) override { console.push_back(text); }
};

TEST(Java11EventHandler, TheThreadChainWalkIsBounded) {
    ImageHost host;
    JavaEvaluator11 ev("/host", "");
    ev.attach(&host);
    MemoryImage& m = host.mem;
    const uint32_t rec = 0x10000 + 0x3000, a = 0x14000, b = 0x14100;
    // Two thread records pointing at each other; an INIT with a class count
    // that would overflow any table.
    m.put32(a + cvm::kSysThreadOsId, 77);
    m.put32(a + cvm::kSysThreadNext, b);
    m.put32(b + cvm::kSysThreadOsId, 78);
    m.put32(b + cvm::kSysThreadNext, a);
    m.put32(rec + cvm::kEventKind, cvm::JVMEvent_INIT);
    m.put32(rec + cvm::kEventArgs + 0, 0x15000);
    m.put32(rec + cvm::kEventArgs + 4, 0x17FF0);  // the handle array runs off memory
    m.put32(rec + cvm::kEventArgs + 8, 0xFFFFFFFF);
    m.put32(rec + cvm::kEventArgs + 12, a);
    JavaEvReader11 h(ev, rec);
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.advance(77), JavaEvReader11::Decision::Continue);
    EXPECT_EQ(ev.singleStepWordAddr, 0x15000u);
    ASSERT_EQ(ev.threads().size(), 2u);
    EXPECT_EQ(ev.threads()[0]->osId, 77u);
    EXPECT_EQ(ev.threads()[1]->osId, 78u);

    // A frame chain that loops: each frame once.
    const uint32_t object = 0x14200, data = 0x14300, env = 0x14400, f1 = 0x14500, f2 = 0x14600;
    JavaThreadRec11 t = *ev.threads()[0];
    std::memset(t.sysThread, 0, sizeof t.sysThread);
    std::memcpy(t.sysThread + cvm::kSysThreadObject, &object, 4);
    m.put32(object, data);
    m.put32(data + cvm::kThreadExecEnv, env);
    m.put32(env + cvm::kExecEnvFrame, f1);
    m.put32(f1 + cvm::kFrameMethod, 0x1234);
    m.put32(f1 + cvm::kFramePrev, f2);
    m.put32(f2 + cvm::kFrameMethod, 0x5678);
    m.put32(f2 + cvm::kFramePrev, f1);
    auto frames = ev.readFrames(t);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].methodBlock, 0x1234u);
    EXPECT_EQ(frames[1].methodBlock, 0x5678u);
    EXPECT_EQ(ev.frameCodeAddr(frames[0]), kJavaAddrBit);  // a method the tables do not know

    // A length beyond what memory holds (and one that would overflow when
    // the terminating byte is added) gives the text that is there.
    m.putText(0x16000, "hello\n");
    m.put32(rec + cvm::kEventKind, cvm::JVMEvent_OUTPUT);
    m.put32(rec + cvm::kEventArgs + 0, 0);
    m.put32(rec + cvm::kEventArgs + 4, 0x16000);
    m.put32(rec + cvm::kEventArgs + 8, 0xFFFFFFFF);
    h.advance(77);
    ASSERT_EQ(host.console.size(), 1u);
    EXPECT_EQ(host.console[0], "hello\n");

    // A breakpoint event where no breakpoint lies runs on and writes nothing;
    // an opcode change at a breakpoint is what its removal writes back.
    m.putText(0x17000, "\x10\x05");
    ASSERT_TRUE(ev.plantBreak(0x17000, false));
    EXPECT_EQ(m.bytes[0x7000], 0xCA);
    uint32_t writes = m.writes;
    m.put32(rec + cvm::kEventKind, cvm::JVMEvent_BREAK);
    m.put32(rec + cvm::kEventArgs + 0, 0x17001);
    EXPECT_EQ(h.advance(77), JavaEvReader11::Decision::Continue);
    EXPECT_EQ(m.writes, writes);
    m.put32(rec + cvm::kEventKind, cvm::JVMEvent_OPCODE_CHANGE);
    m.put32(rec + cvm::kEventArgs + 0, 0x17000);
    m.put32(rec + cvm::kEventArgs + 4, 0x111);
    h.advance(77);
    m.put32(rec + cvm::kEventKind, cvm::JVMEvent_BREAK);
    m.put32(rec + cvm::kEventArgs + 0, 0x17000);
    EXPECT_EQ(h.advance(77), JavaEvReader11::Decision::Stop);
    EXPECT_EQ(m.bytes[rec - MemoryImage::kBase + cvm::kEventArgs + 4], 0x11);  // the answer
    EXPECT_EQ(ev.threadOf(77)->whyStopped, 4u);
    EXPECT_TRUE(ev.removeBreak(0x17000));
    EXPECT_EQ(m.bytes[0x7000], 0x11);

    // The single-step word is written on 0 -> 1 and 1 -> 0 only.
    uint32_t before = m.writes;
    ev.setJVMSingleStepFlag();
    ev.setJVMSingleStepFlag();
    ev.clearJVMSingleStepFlag();
    EXPECT_EQ(m.writes, before + 1);
    ev.clearJVMSingleStepFlag();
    EXPECT_EQ(m.writes, before + 2);
    ev.clearJVMSingleStepFlag();  // not below 0
    EXPECT_EQ(ev.singleStepCount(), 0);
    EXPECT_EQ(m.writes, before + 2);
}

TEST(Java11Evaluator, PathsAndAddresses) {
    JavaEvaluator11 ev("/opt/tw/crvdbkjv", "-classpath /cls");
    JavaLaunch launch;
    std::string error;
    EXPECT_FALSE(ev.checkPathArgs("/x/page.html", "", launch, error));
    EXPECT_NE(error.find("applet"), std::string::npos) << error;
    EXPECT_FALSE(ev.checkPathArgs("/x/page.htm", "", launch, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ev.checkPathArgs("/x/Hello.CLASS", "", launch, error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(ev.checkPathArgs("/x.d/Hello", "", launch, error));
    EXPECT_TRUE(error.empty());
    // An unreadable class file: the name from the file, no main method.
    ASSERT_TRUE(ev.checkPathArgs("/nowhere/Gone.class", "a b", launch, error));
    EXPECT_EQ(launch.program, "/opt/tw/crvdbkjv");
    EXPECT_EQ(launch.arguments, (std::vector<std::string>{"-classpath", "/cls", "Gone", "a", "b"}));
    EXPECT_FALSE(ev.hasMainMethod());
    EXPECT_TRUE(ev.isJavaProgram());

    JavaSourcePos11 pos = ev.findSourceLine(0x80030014);
    EXPECT_EQ(pos.fileIndex, 3u);
    EXPECT_EQ(pos.line, 20u);
    EXPECT_EQ(pos.symtab, 1u);
    EXPECT_EQ(javaCodeAddr(3, 20), 0x80030014u);

    EXPECT_TRUE(cvm::isVmLibraryModule("JAVAI.DLL"));
    EXPECT_TRUE(cvm::isVmLibraryModule("/opt/vm/libjavai.so"));
    EXPECT_FALSE(cvm::isVmLibraryModule("javai.dll"));
    EXPECT_FALSE(cvm::isVmLibraryModule("/opt/vm/libjavai.so.old"));
}

TEST(Java11MemoryModel, StringsArraysAndLocals) {
    ReportCapture reports;
    ImageHost host;
    JavaEvaluator11 ev("/host", "");
    ev.attach(&host);
    MemoryImage& m = host.mem;
    // A char array "abcdefg" and a String over it with offset 3, count 2.
    const uint32_t arr = 0x15000, arrBody = 0x15010, str = 0x15100, strBody = 0x15110;
    m.put32(arr, arrBody);
    m.put32(arr + 4, (7u << 5) | 5);
    for (uint32_t i = 0; i < 7; i++) m.put16(arrBody + i * 2, uint16_t('a' + i));
    m.put32(str, strBody);
    m.put32(strBody, arr);
    m.put32(strBody + 4, 3);
    m.put32(strBody + 8, 2);
    std::string text;
    EXPECT_TRUE(ev.readStringObject(str, text));
    EXPECT_EQ(text, "de");
    EXPECT_EQ(ev.readCharArray(arr), "abcdefg");
    // Offset and count beyond the array, an array of another type, a length
    // whose byte size would overflow.
    m.put32(strBody + 4, 0xFFFFFFFE);
    EXPECT_FALSE(ev.readStringObject(str, text));
    m.put32(arr + 4, (7u << 5) | 10);
    EXPECT_EQ(ev.readCharArray(arr), "");
    m.put32(arr + 4, (0x7FFFFFFu << 5) | 5);
    EXPECT_EQ(ev.readCharArray(arr), "");
    EXPECT_FALSE(ev.readUnicodeText(arrBody, 0x80000001u, text));
    EXPECT_TRUE(g_reports.empty());

    // Locals: "x" twice in different scopes, counted once, both findable.
    ImageClass::build(m, {{0, 10}}, 1);
    const uint32_t cp = 0x16000, vars = 0x16100;
    m.put32(ImageClass::body + cvm::kClassConstPool, cp);
    m.putText(0x16200, "x");
    m.putText(0x16210, "I");
    m.putText(0x16220, "s");
    m.putText(0x16230, "Ljava/lang/String;");
    m.put32(cp + 4 * 1, 0x16200);
    m.put32(cp + 4 * 2, 0x16210);
    m.put32(cp + 4 * 3, 0x16220);
    m.put32(cp + 4 * 4, 0x16230);
    const struct { uint32_t start, length; int16_t name, sig; uint32_t slot; } entries[] = {
        {0, 10, 1, 2, 1}, {0, 30, 3, 4, 0}, {12, 8, 1, 2, 2}};
    for (uint32_t i = 0; i < 3; i++) {
        m.put32(vars + i * 16, entries[i].start);
        m.put32(vars + i * 16 + 4, entries[i].length);
        m.put16(vars + i * 16 + 8, uint16_t(entries[i].name));
        m.put16(vars + i * 16 + 10, uint16_t(entries[i].sig));
        m.put32(vars + i * 16 + 12, entries[i].slot);
    }
    m.put32(ImageClass::methods + cvm::kMethodLocals, vars);
    m.put32(ImageClass::methods + cvm::kMethodLocalCount, 3);
    JavaClass11* cls = ev.files().addClass(ImageClass::body);
    ASSERT_TRUE(cls);
    JavaMethod11* meth = &cls->methods.front();
    ASSERT_TRUE(ev.readLocalVars(meth));
    EXPECT_EQ(meth->variableCount, 2u);
    ASSERT_EQ(meth->localCache->vars.size(), 3u);
    EXPECT_EQ(meth->localCache->vars[1].name, "s");
    EXPECT_EQ(meth->localCache->vars[1].signature, "Ljava.lang.String");
    EXPECT_EQ(meth->localCache->vars[1].flags, kVarLocal | kVarReference);
    EXPECT_EQ(meth->localCache->vars[0].flags, kVarLocal | kVarDuplicate);
    EXPECT_EQ(meth->localCache->vars[2].flags, kVarLocal | kVarDuplicate);
    EXPECT_EQ(meth->findLocalVar("x", 0x13000 + 3), 0);
    EXPECT_EQ(meth->findLocalVar("x", 0x13000 + 14), 2);
    EXPECT_EQ(meth->findLocalVar("x", 0x13000 + 10), -1);
    ev.dropLocalVarCaches();
    EXPECT_EQ(meth->localCache, nullptr);
    EXPECT_EQ(meth->findLocalVar("x", 0x13000 + 3), -1);
    // A local count far beyond the table's memory: refused, reported.
    m.put32(ImageClass::methods + cvm::kMethodLocalCount, 0x10000000);
    EXPECT_FALSE(ev.readLocalVars(meth));
    EXPECT_EQ(g_reports, std::vector<std::string>{"(nRead == size)"});
}

#if CLASSICVM_HAVE

// One class as javap shows it: source file and methods with their lines.
struct JavapLocal {
    uint32_t start, length, slot;
    std::string name, signature;
    bool operator==(const JavapLocal&) const = default;
};
struct JavapClass {
    std::string source;
    std::vector<std::pair<std::string, std::vector<std::pair<uint32_t, int32_t>>>> methods;
    std::vector<std::vector<JavapLocal>> locals;  // per method
};

std::map<std::string, JavapClass> javap(const std::vector<std::string>& classFiles) {
    platform::ProcessOptions o;
    o.program = TW_JAVAP;
    o.arguments = {"-l", "-p"};
    o.arguments.insert(o.arguments.end(), classFiles.begin(), classFiles.end());
    o.stdoutMode = platform::StreamMode::Pipe;
    std::string error;
    auto p = platform::Process::Start(o, error);
    EXPECT_TRUE(p) << error;
    std::map<std::string, JavapClass> out;
    if (!p) return out;
    std::istringstream text(p->ReadAll(platform::ProcessStream::Stdout));
    std::string line, source, cls;
    JavapClass* current = nullptr;
    bool inLines = false;
    while (std::getline(text, line)) {
        if (line.rfind("Compiled from \"", 0) == 0) {
            source = line.substr(15, line.size() - 16);
            continue;
        }
        if (!line.empty() && line[0] != ' ' && line.back() == '{') {
            std::istringstream words(line);
            std::string w, prev;
            while (words >> w) {
                if (prev == "class" || prev == "interface") cls = w;
                prev = w;
            }
            current = &out[cls];
            current->source = source;
            continue;
        }
        if (!current) continue;
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ' && line.back() == ';') {
            inLines = false;
            if (line.find("static {}") != std::string::npos) {
                current->methods.push_back({"<clinit>", {}});
                current->locals.emplace_back();
                continue;
            }
            size_t paren = line.find('(');
            if (paren == std::string::npos) continue;  // a field
            std::string head = line.substr(0, paren);
            std::string name = head.substr(head.rfind(' ') + 1);
            if (name == cls) name = "<init>";
            current->methods.push_back({name, {}});
            current->locals.emplace_back();
            continue;
        }
        if (line.find("LineNumberTable:") != std::string::npos) { inLines = true; continue; }
        if (line.find("LocalVariableTable:") != std::string::npos) { inLines = false; continue; }
        unsigned ln = 0, pc = 0, len = 0, slot = 0;
        char name[256], sig[256];
        if (inLines && !current->methods.empty() && std::sscanf(line.c_str(), " line %u: %u", &ln, &pc) == 2)
            current->methods.back().second.push_back({pc, int32_t(ln)});
        else if (!inLines && !current->locals.empty() &&
                 std::sscanf(line.c_str(), " %u %u %u %255s %255s", &pc, &len, &slot, name, sig) == 5)
            current->locals.back().push_back({pc, len, slot, name, sig});
    }
    p->Wait();
    return out;
}

// The 1-based line of the first line of a file holding text.
uint32_t sourceLineOf(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::string line;
    for (uint32_t n = 1; std::getline(in, line); n++)
        if (line.find(text) != std::string::npos) return n;
    return 0;
}

TEST(Java11StandInVm, TheKernelReadsTheRunningProgram) {
    JavaEvaluator11 ev(std::string(CLASSICVM_DIR) + "/crvdbkjv", std::string("-classpath ") + CLASSICVM_CLASSES);
    JavaLaunch launch;
    std::string error;
    const std::string mainClass = std::string(CLASSICVM_CLASSES) + "/jdk11/Counter.class";
    ASSERT_TRUE(ev.checkPathArgs(mainClass, "one", launch, error)) << error;
    EXPECT_TRUE(ev.hasMainMethod());
    EXPECT_EQ(ev.mainClassName(), "jdk11.Counter");
    EXPECT_EQ(launch.arguments.back(), "one");

    JavaVmHost11 host(ev);
    // When the program prints its last line, its statics are read from the
    // stopped VM.
    uint64_t total = 0, big = 0;
    std::vector<std::string> counterFields;
    std::vector<std::string> throwFrames, mainFrames;
    uint32_t throwAddr = 0, mainAddr = 0, mainThreadId = 0;
    uint64_t step = 0;
    std::string objectClass, letters;
    host.onEvent = [&](uint32_t kind, uint32_t osId) {
        if (kind == cvm::JVMEvent_BREAK) {
            mainThreadId = osId;
            auto frames = ev.readFrames(*ev.threadOf(osId));
            for (auto& f : frames) mainFrames.push_back(f.method ? f.method->name : "?");
            if (!frames.empty()) mainAddr = ev.frameCodeAddr(frames.front());
        }
        if (kind == cvm::JVMEvent_EXCEPTION && throwFrames.empty()) {
            // The frames of the thread that threw, innermost first.
            auto frames = ev.readFrames(*ev.threadOf(osId));
            for (auto& f : frames) throwFrames.push_back(f.method ? f.method->name : "?");
            if (!frames.empty()) throwAddr = ev.frameCodeAddr(frames.front());
        }
        auto log = host.consoleLog();
        if (kind != cvm::JVMEvent_OUTPUT || log.empty() || log.back().second != "counter done\n") return;
        JavaClass11* counter = ev.files().classByName("jdk11.Counter");
        if (!counter || !ev.readClassFields(counter)) return;
        for (auto& f : counter->fields) {
            counterFields.push_back(f.name + " " + f.signature);
            if (f.name == "total") ev.readValue(f, total);
            if (f.name == "big") ev.readValue(f, big);
        }
        for (size_t c = 0; c < ev.files().classCount(); c++)
            for (auto& m : ev.files().classAt(c)->methods) ev.readLocalVars(&m);
        // main's local c: the Counter object, its fields through its body.
        auto frames = ev.readFrames(*ev.threadOf(mainThreadId));
        if (frames.empty() || !frames[0].method) return;
        int ci = frames[0].method->findLocalVar("c", frames[0].lastPc);
        JavaVarInfo11 local;
        uint64_t handle = 0;
        JavaEvaluator11::ObjectHeader obj;
        if (ci < 0 || !ev.localVarInFrame(frames[0], uint32_t(ci), local) || !ev.readValue(local, handle) ||
            !ev.readObjectHeader(uint32_t(handle), obj) || !obj.cls)
            return;
        objectClass = obj.cls->name;
        for (auto& f : ev.getFields(obj.cls, obj.body)) {
            uint64_t v = 0;
            ev.readValue(f, v);
            if (f.name == "step") step = v;
            if (f.name == "letters") letters = ev.readCharArray(uint32_t(v));
        }
    };
    ASSERT_TRUE(host.start(launch, error)) << error;
    ASSERT_TRUE(host.runToEnd(60000));
    EXPECT_EQ(counterFields, (std::vector<std::string>{"step I", "letters [C", "total I", "big J"}));
    EXPECT_EQ(total, 15u);
    EXPECT_EQ(big, 5000000000u);
    EXPECT_EQ(objectClass, "jdk11.Counter");
    EXPECT_EQ(step, 3u);
    EXPECT_EQ(letters, std::string("ok\0", 3));
    EXPECT_EQ(throwFrames, (std::vector<std::string>{"guarded", "main"}));
    JavaSourcePos11 at = ev.findSourceLine(throwAddr);
    EXPECT_STREQ(ev.getFileName(at.fileIndex), "jdk11\\Counter.java");
    EXPECT_EQ(at.line, sourceLineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Counter.java", "throw new Oops(n);"));
    EXPECT_EQ(host.exitCode(), 0u);
    ASSERT_TRUE(host.vmLibraryLoaded());
    ASSERT_TRUE(host.eventsActive());

    // The first event, then the classes as they load.
    const auto& seen = host.events();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().kind, cvm::JVMEvent_INIT);
    EXPECT_NE(ev.singleStepWordAddr, 0u);

    // Two threads with the ids the emulator's stub reports; the second one
    // announced its start and its end on itself.
    ASSERT_EQ(ev.threads().size(), 2u);
    const JavaThreadRec11& mainThread = *ev.threads()[0];
    const JavaThreadRec11& worker = *ev.threads()[1];
    EXPECT_EQ(mainThread.name, "main");
    EXPECT_EQ(worker.name, "worker");
    EXPECT_EQ(worker.group, "main");
    // The caught exception: its class and where it is caught; the program ran on.
    EXPECT_EQ(mainThread.exceptionClass, "jdk11.Oops");
    EXPECT_NE(mainThread.catchAddr, 0u);
    // One stop: the internal breakpoint at main's first line, then gone.
    ASSERT_EQ(host.stops().size(), 1u);
    EXPECT_EQ(host.stops()[0].kind, cvm::JVMEvent_BREAK);
    EXPECT_EQ(host.stops()[0].osId, mainThread.osId);
    EXPECT_EQ(ev.pendingStop, 0u);
    EXPECT_TRUE(ev.breaks().empty());
    EXPECT_EQ(mainFrames, (std::vector<std::string>{"main"}));
    JavaSourcePos11 mainAt = ev.findSourceLine(mainAddr);
    EXPECT_EQ(mainAt.line, sourceLineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Counter.java", "Counter c = new Counter(3);"));
    EXPECT_TRUE(host.stubThreads().count(mainThread.osId));
    EXPECT_TRUE(host.stubThreads().count(worker.osId));
    EXPECT_NE(mainThread.osId, worker.osId);
    EXPECT_TRUE(worker.ended);
    std::vector<uint32_t> workerEvents;
    for (auto& s : seen)
        if (s.osId == worker.osId) workerEvents.push_back(s.kind);
    ASSERT_GE(workerEvents.size(), 3u);
    EXPECT_EQ(workerEvents.front(), cvm::JVMEvent_THREAD_DELTA);
    EXPECT_EQ(workerEvents.back(), cvm::JVMEvent_THREAD_DELTA);

    // Console lines in the event log, in order.
    std::vector<std::string> lines;
    for (auto& [kind, text] : host.consoleLog()) {
        EXPECT_EQ(kind, JavaVmHost11::kLogStdout);
        lines.push_back(text);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"counter start\n", "26\n", "-7\n", "10000000001\n", "worker ran 3\n",
                                               "counter done\n"}));

    // The main class was marked as the user's in the VM's memory.
    JavaFiles11& files = ev.files();
    ASSERT_TRUE(files.mainClass);
    EXPECT_EQ(files.mainClass->name, "jdk11.Counter");
    EXPECT_EQ(files.mainClass->isUserClass, 1u);
    EXPECT_TRUE(files.mainClass->validated);

    // Classes, source files, methods and line tables as javap reads the files.
    const std::string dir = std::string(CLASSICVM_CLASSES) + "/jdk11/";
    auto expected = javap({dir + "Counter.class", dir + "Oops.class", dir + "Worker.class"});
    ASSERT_EQ(expected.size(), 3u);
    for (auto& [name, jc] : expected) {
        SCOPED_TRACE(name);
        JavaClass11* cls = files.classByName(name);
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls->file->name, jc.source);
        EXPECT_EQ(cls->file->path, "jdk11\\" + jc.source);
        ASSERT_EQ(cls->methods.size(), jc.methods.size());
        size_t i = 0;
        for (auto& m : cls->methods) {
            EXPECT_EQ(m.name, jc.methods[i].first);
            std::vector<std::pair<uint32_t, int32_t>> got;
            for (auto& e : m.lines) got.push_back({e.pc, e.line});
            if (m.name != "<clinit>") EXPECT_EQ(got, jc.methods[i].second) << m.name;
            else EXPECT_TRUE(got.empty());
            // The local variable tables, read while the program was stopped
            // at its last line.
            std::vector<JavapLocal> locals;
            if (m.localCache)
                for (size_t k = 0; k < m.localCache->vars.size(); k++) {
                    auto& v = m.localCache->vars[k];
                    auto [start, length] = m.localCache->ranges[k];
                    locals.push_back({start - m.code, length, v.location, v.name, v.signature});
                }
            std::vector<JavapLocal> want = jc.locals[i];
            for (auto& w : want) {
                for (char& ch : w.signature)
                    if (ch == '/') ch = '.';
                if (!w.signature.empty() && w.signature.back() == ';') w.signature.pop_back();
            }
            EXPECT_EQ(locals, want) << m.name;
            i++;
        }
    }
    // Two classes of one source file share its record, the later one first.
    JavaClass11* counter = files.classByName("jdk11.Counter");
    JavaClass11* oops = files.classByName("jdk11.Oops");
    ASSERT_TRUE(counter && oops);
    EXPECT_EQ(counter->file, oops->file);
    EXPECT_EQ(counter->file->firstClass, oops);
    EXPECT_EQ(oops->nextInFile, counter);
    // The source-position questions over the tables.
    int counterFile = files.fileIndexOf(counter->file) + 1;
    EXPECT_STREQ(ev.getFileName(uint32_t(counterFile)), "jdk11\\Counter.java");
    EXPECT_EQ(ev.getFileName(0), nullptr);
    EXPECT_EQ(ev.getFileName(ev.getFileCnt() + 1), nullptr);
    EXPECT_EQ(ev.getCompUnitCnt(), files.classCount());
    size_t entries = 0;
    for (JavaClass11* c = counter->file->firstClass; c; c = c->nextInFile)
        for (auto& m : c->methods) entries += m.lines.size();
    std::vector<int32_t> listed;
    EXPECT_EQ(ev.getSrcLines(uint32_t(counterFile), 1, [&](int32_t l) { listed.push_back(l); return true; }), entries);
    EXPECT_EQ(listed.size(), entries);
    EXPECT_EQ(ev.getSrcLines(uint32_t(counterFile), 1, [](int32_t) { return false; }), 1u);
    EXPECT_EQ(ev.getSrcLines(0, 1, [](int32_t) { return true; }), 0u);
    JavaClass11* where = nullptr;
    JavaMethod11* meth = nullptr;
    JavaMethod11* sum = counter->findMethod("sum");
    ASSERT_TRUE(sum && !sum->lines.empty());
    ASSERT_TRUE(ev.findLineCodes(uint32_t(counterFile), sum->lines[1].line, 1, &where, &meth));
    EXPECT_EQ(where, counter);
    EXPECT_EQ(meth, sum);
    EXPECT_EQ(counter->file->findLineCode(sum->lines[1].line, nullptr, nullptr, nullptr), sum->code + sum->lines[1].pc);
    EXPECT_FALSE(ev.findLineCodes(uint32_t(ev.getFileCnt() + 1), 1, 1, &where, &meth));
    EXPECT_EQ(ev.isClassDerived("java.lang.Thread", "jdk11.Worker"), 2u);
    EXPECT_EQ(ev.isClassDerived("java.lang.Object", "jdk11.Oops"), 2u);
    EXPECT_EQ(ev.isClassDerived("jdk11.Worker", "java.lang.Thread"), 1u);
    EXPECT_EQ(ev.isClassDerived("jdk11.Worker", "jdk11.Worker"), 1u);
    EXPECT_EQ(ev.isClassDerived("no.Such", "jdk11.Worker"), 4u);
    EXPECT_EQ(ev.isClassDerived("jdk11.Worker", "no.Such"), 8u);
    EXPECT_EQ(ev.isClassDerived("no.Such", "no.Other"), 12u);
    // The built-in classes came with the first event.
    ASSERT_TRUE(files.classByName("java.lang.Thread"));
    EXPECT_EQ(files.superClass(files.classByName("jdk11.Worker")), files.classByName("java.lang.Thread"));
}

TEST(Java11StandInVm, AnUncaughtExceptionStops) {
    JavaEvaluator11 ev(std::string(CLASSICVM_DIR) + "/crvdbkjv", std::string("-classpath ") + CLASSICVM_CLASSES);
    JavaLaunch launch;
    std::string error;
    ASSERT_TRUE(ev.checkPathArgs(std::string(CLASSICVM_CLASSES) + "/jdk11/Fails.class", "", launch, error)) << error;
    JavaVmHost11 host(ev);
    ASSERT_TRUE(host.start(launch, error)) << error;
    ASSERT_TRUE(host.runToEnd(60000));
    EXPECT_EQ(host.exitCode(), 1u);
    // The stop at main's first line, then the exception's.
    ASSERT_EQ(host.stops().size(), 2u);
    EXPECT_EQ(host.stops()[0].kind, cvm::JVMEvent_BREAK);
    EXPECT_EQ(host.stops()[1].kind, cvm::JVMEvent_EXCEPTION);
    ASSERT_EQ(ev.threads().size(), 1u);
    const JavaThreadRec11& t = *ev.threads()[0];
    EXPECT_EQ(host.stops()[1].osId, t.osId);
    EXPECT_EQ(t.whyStopped, 8u);
    EXPECT_EQ(t.exceptionClass, "jdk11.Oops");
    EXPECT_EQ(t.catchAddr, 0u);
    auto log = host.consoleLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].second, "failing\n");
}

#endif

// Values over memory that the VM's program could not have made: a java.lang
// object whose "value" is the object itself, and an array whose length runs
// past the end of the address space.
TEST(Java11Values, HostileValuesEnd) {
    ReportCapture reports;
    ImageHost host;
    JavaEvaluator11 ev("/host", "");
    ev.attach(&host);
    MemoryImage& m = host.mem;
    ImageClass::build(m, {{0, 10}}, 1);
    m.putText(0x10100, "java/lang/Loop");
    m.putText(0x10160, "value");
    m.putText(0x10170, "Ljava/lang/Loop;");
    const uint32_t fields = 0x11800;
    m.put32(ImageClass::body + cvm::kClassFields, fields);
    m.put16(ImageClass::body + cvm::kClassFieldCount, 1);
    m.put32(fields + 0x04, 0x10170);
    m.put32(fields + 0x08, 0x10160);
    m.put32(fields + 0x14, 0);  // at the body's start
    ASSERT_TRUE(ev.files().addClass(ImageClass::body));
    const uint32_t obj = 0x17000, objBody = 0x17010, clsPtr = 0x17020, var = 0x17100;
    m.put32(obj, objBody);
    m.put32(obj + 4, clsPtr);
    m.put32(clsPtr, ImageClass::handle);
    m.put32(objBody, obj);  // value: itself
    m.put32(var, obj);
    std::string text;
    JavaVarInfo11 v{"x", "Ljava.lang.Loop", var, kVarReference};
    ASSERT_TRUE(values11::valueText(ev, v, false, text));
    EXPECT_EQ(text, "{...}");
    EXPECT_EQ(values11::members(ev, v, true).size(), 1u);
    EXPECT_EQ(values11::typeName(ev, v), "Loop");

    // An int array of 2^27-1 elements near the top of the address space:
    // only the elements inside it are members, and they do not read.
    const uint32_t arr = 0x17200;
    m.put32(arr, 0xFFFFFF00u);
    m.put32(arr + 4, (0x7FFFFFFu << 5) | 10);
    m.put32(var, arr);
    JavaVarInfo11 a{"a", "[I", var, kVarReference};
    const MemberList11 ms = values11::members(ev, a, true);
    EXPECT_EQ(ms.size(), 0x40u);
    EXPECT_EQ(ms[0x3F].location, 0xFFFFFFFCu);
    EXPECT_FALSE(values11::valueText(ev, ms[0x3F], false, text));
    EXPECT_EQ(values11::typeName(ev, a), "int[134217727]");
}

}  // namespace
}  // namespace jvmdbk

namespace {

uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}
uint64_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

}  // namespace

TEST(Java11Values, ValueTextsByType) {
    struct Case {
        char key;
        uint64_t value;
        bool hex;
        const char* text;
    } cases[] = {
        {'I', uint32_t(-5), false, "-5"},        {'I', uint32_t(-5), true, "0xfffffffb"},
        {'B', 0xFF, false, "-1"},                {'S', 0x8000, true, "0xffff8000"},
        {'J', 10000000001ull, false, "10000000001"}, {'J', 0x123456789ull, true, "0x123456789"},
        {'C', 'k', false, "'k'"},                {'C', 'k', true, "\\u006B"},
        {'Z', 1, false, "true"},                 {'Z', 0, true, "false"},
        {'D', bitsOf(3.0), false, "3.0"},        {'D', bitsOf(2.5), false, "2.5"},
        {'F', bitsOf(-2.0f), false, "-2.0"},
        // An exponent, a NaN or an infinity keeps its own text.
        {'D', bitsOf(1e20), false, "1e+20"},     {'D', bitsOf(std::nan("")), false, "nan"},
        {'D', bitsOf(HUGE_VAL), false, "inf"},   {'F', bitsOf(-HUGE_VALF), false, "-inf"},
        {'L', 0, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(jvmdbk::valueText11(c.key, c.value, c.hex), c.text) << c.key << " " << c.text;
}

TEST(Java11Values, TypedTextsAreReadStrictly) {
    struct Case {
        const char* text;
        char key;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"41", 'I', true, 41},
        {"-0x10", 'I', true, uint32_t(-16)},
        {"2147483647", 'I', true, 0x7FFFFFFF},
        {"4000000000", 'I', false, 0},  // beyond an int: refused, never clamped
        {"2147483648", 'I', false, 0},
        {"128", 'B', false, 0},
        {"-129", 'B', false, 0},
        {"32767", 'S', true, 32767},
        {"4000000000", 'J', true, 4000000000ull},
        {"12abc", 'I', false, 0},
        {"1.5", 'I', false, 0},
        {"", 'I', false, 0},
        {"65", 'C', true, 65},
        {"x", 'C', true, 'x'},
        {"'y'", 'C', true, 'y'},
        {"70000", 'C', false, 0},
        {"yes", 'Z', true, 1},
        {"FALSE", 'Z', true, 0},
        {"maybe", 'Z', false, 0},
        {"2.5", 'D', true, bitsOf(2.5)},
        {"\"s\"", 'L', false, 0},
    };
    for (const Case& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(jvmdbk::parseValueText11(c.text, c.key, &v), c.ok) << c.text << " " << c.key;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    }
}
