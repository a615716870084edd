/*
 * Builds and queries a local copy of the classes found in a debuggee's 32-bit address space.
 * addClass reads one class body, files it under its source path and lets the JavaMethod11
 * constructor copy each method block's name and line table; later line lookups work on those
 * copies alone. Plain pointers link classes, files and methods, and the registry's containers own
 * the objects, so records must stay in place while it lives. The callbacks and mainClassName have
 * to be set before addClass runs, because it consults them only while a new record is being added.
 */
#include "JavaFiles11.h"

#include <cstring>

#include "DbkHooks.h"
#include "DbkTrace.h"

namespace jvmdbk {

namespace {

// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
// 24 as an int would reach the sign bit. Bytes 78 56 34 12 give 0x12345678.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

std::string tailOf(const std::string& path) {
    size_t at = path.rfind('\\');
    return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

// The value is assigned only after all four bytes arrived, so a failed read leaves the caller's
// variable as it was.
bool VmMemory11::readDword(uint32_t addr, uint32_t& value) {
    uint8_t b[4];
    if (read(addr, b, 4) != 4) return false;
    value = le32(b);
    return true;
}

bool VmMemory11::readString(uint32_t addr, std::string& out, uint32_t max) {
    out.clear();
    if (!addr) return false;
    // In chunks that never cross a page, so that text ending just before an
    // unmapped page still reads.
    while (out.size() < max) {
        uint32_t at = addr + uint32_t(out.size());
        if (at < addr) break;  // wrapped
        // At address 0x1FF0 the page has 4096 - 0xFF0 = 16 bytes left, so this chunk is 16 bytes
        // and the next one starts at 0x2000 with up to 64.
        uint32_t chunk = std::min<uint32_t>(64, 4096 - (at & 4095));
        chunk = std::min<uint32_t>(chunk, max - uint32_t(out.size()));
        char buf[64];
        uint32_t n = read(at, buf, chunk);
        // Text gathered from earlier chunks still counts as a result; only a failure on the very
        // first chunk is reported. A caller cannot tell a string cut off here from a complete one.
        if (n == 0) return !out.empty();
        for (uint32_t i = 0; i < n; i++) {
            if (!buf[i]) return true;
            out += buf[i];
            if (out.size() == max) return true;
        }
        if (n < chunk) return true;
    }
    return true;
}

namespace cvm {

bool isVmLibraryModule(const std::string& moduleName) {
    // The VM library's module name under Windows, and the file the stand-in
    // VM has here; on Linux the kernel records a module by its path.
    static const struct { const char* name; bool fileName; } kNames[] = {
        {"JAVAI.DLL", false},
        {"libjavai.so", true},
    };
    // Only entries marked fileName are compared with the part after the last slash:
    // "/usr/lib/libjavai.so" matches, while JAVAI.DLL has to be the whole module name. Case
    // matters for both.
    std::string file = moduleName;
    size_t slash = file.rfind('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    for (auto& n : kNames)
        if ((n.fileName ? file : moduleName) == n.name) return true;
    return false;
}

}  // namespace cvm

JavaMethod11::JavaMethod11(VmMemory11& mem, const uint8_t* block, uint32_t blockAddr, JavaClass11* owner)
    : methodBlock(blockAddr), cls(owner) {
    mem.readString(le32(block + cvm::kMethodName), name, cvm::kMaxMethodName);
    code = le32(block + cvm::kMethodCode);
    variableCount = std::min(le32(block + cvm::kMethodLocalCount), cvm::kMaxLocalEntries);
    uint32_t count = le32(block + cvm::kMethodLineCount);
    // A static initializer gets no lines, so findLineCode passes over it and pc2line answers false
    // for it.
    if (name == "<clinit>") count = 0;
    if (count > cvm::kMaxLineEntries) {
        // More entries than a method's code can have: the block is not
        // believed, the method gets no lines.
        DBK_LOG("line number count %u of %s is beyond %u", count, name.c_str(), cvm::kMaxLineEntries);
        count = 0;
    }
    uint32_t tableAddr = le32(block + cvm::kMethodLines);
    if (count && tableAddr) {
        std::vector<uint8_t> raw(size_t(count) * cvm::kLineEntrySize);
        uint32_t n = mem.read(tableAddr, raw.data(), uint32_t(raw.size()));
        // The table is taken whole or not at all: after a short read the method is treated like
        // one without line information.
        if (n != raw.size()) {
            DBK_LOG("could not read line number table nread %u nLineInfo %u", n, count);
        } else {
            lines.resize(count);
            for (uint32_t i = 0; i < count; i++) {
                lines[i].pc = le32(&raw[i * 8]);
                lines[i].line = int32_t(le32(&raw[i * 8 + 4]));
            }
        }
    }
    uint32_t lowPc = 0, highPc = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const JavaLineEntry11& e = lines[i];
        if (i == 0) {
            lowPc = highPc = e.pc;
            firstLine = lastLine = lowestLine = highestLine = e.line;
            continue;
        }
        // The comparisons are strict, so among entries with the same offset the first one supplies
        // the line.
        if (e.pc < lowPc) { lowPc = e.pc; firstLine = e.line; }
        if (e.pc > highPc) { highPc = e.pc; lastLine = e.line; }
        if (e.line < highestLine && !(i + 1 == lines.size() && e.line <= lowestLine)) irregular = 1;
        // Field initializers are compiled into constructors, so a constructor's line range can
        // enclose other methods. The mark keeps findLineCode from ending its search there. A table
        // with a single entry never gets this far and stays regular.
        if (name == "<init>") irregular = 1;
        if (e.line > highestLine) highestLine = e.line;
        if (e.line < lowestLine) lowestLine = e.line;
    }
    DBK_LOG("JavaMethod11 ctor %s lowest %d highest %d", name.c_str(), firstLine, lastLine);
}

bool JavaMethod11::pc2line(uint32_t codeAddr, int32_t* line) const {
    if (lines.empty()) return false;
    uint32_t offset = codeAddr - code;
    bool found = false;
    for (auto& e : lines)
        if (e.pc <= offset) { *line = e.line; found = true; }
    return found;
}

int JavaMethod11::findLocalVar(const std::string& n, uint32_t pc) const {
    if (!localCache) return -1;
    for (size_t i = 0; i < localCache->vars.size(); i++) {
        // One name can occur in several scopes, so the live range decides which entry is meant.
        // Subtracting start first avoids the overflow that start + length could have.
        auto [start, length] = localCache->ranges[i];
        if (localCache->vars[i].name == n && length > 0 && pc >= start && pc - start < length) return int(i);
    }
    return -1;
}

// Overloads share a name; the first in the VM's order is returned.
JavaMethod11* JavaClass11::findMethod(const std::string& n) {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

uint32_t JavaSourceFile11::findLineCode(int32_t line, JavaClass11** outCls, JavaMethod11** outMethod,
                                        bool* inexact) const {
    if (outCls) *outCls = nullptr;
    if (outMethod) *outMethod = nullptr;
    if (inexact) *inexact = false;
    // The bound ends the walk even if the nextInFile chain should form a ring.
    size_t guard = 0;
    for (JavaClass11* c = firstClass; c && guard < (1u << 20); c = c->nextInFile, guard++) {
        for (auto& m : c->methods) {
            if (m.lines.empty() || line < m.lowestLine || line > m.highestLine) continue;
            if (outCls) *outCls = c;
            if (outMethod) *outMethod = &m;
            if (inexact) *inexact = true;
            for (auto& e : m.lines)
                if (e.line == line) {
                    if (inexact) *inexact = false;
                    return m.code + e.pc;
                }
            // In a regular method a line within the range but without an entry has no code, so the
            // search ends with 0 and the outputs name this method. An irregular method may merely
            // surround the line, so later methods get their chance and may overwrite the outputs.
            if (!m.irregular) return 0;
        }
    }
    return 0;
}

JavaClass11* JavaFiles11::addClass(uint32_t bodyAddr) {
    if (!bodyAddr) return nullptr;
    // Zeroed so that fields beyond a short read decode as 0, which the code below takes as no
    // handle, no methods or no flags.
    uint8_t body[cvm::kClassBodySize] = {};
    uint32_t nRead = mem_.read(bodyAddr, body, sizeof body);
    if (nRead != sizeof body) DBK_COMMON_FAIL("(nRead == sizeof( JVM_java_lang_Class ) )");
    if (nRead < cvm::kClassFlags) return nullptr;  // not even its counts arrived

    uint32_t handle = le32(body + cvm::kClassHandle);
    // A known handle ends the call here, so neither callback fires twice for one class. A body
    // with handle 0 cannot be recognised this way and gets a new record.
    if (handle && classByHandle(handle)) return classByHandle(handle);

    std::string name;
    if (!mem_.readString(le32(body + cvm::kClassName), name, cvm::kMaxClassName)) return nullptr;
    for (char& ch : name)
        if (ch == '/') ch = '.';
    std::string source;
    mem_.readString(le32(body + cvm::kClassSource), source, cvm::kMaxPath);
    std::string path;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        path = name.substr(0, dot);
        for (char& ch : path)
            if (ch == '.') ch = '\\';
        path += '\\';
    }
    path += source;
    if (path.size() > cvm::kMaxPath) path.resize(cvm::kMaxPath);
    DBK_LOG("addClass  %s %s", name.c_str(), path.c_str());

    JavaSourceFile11* file = findFile(path);
    bool fileExisted = file != nullptr;
    if (!file) {
        auto f = std::make_unique<JavaSourceFile11>();
        f->path = path;
        f->name = tailOf(path);
        file = f.get();
        files_.push_back(std::move(f));
        byPath_[path] = file;
    }

    auto rec = std::make_unique<JavaClass11>();
    JavaClass11* cls = rec.get();
    cls->body = bodyAddr;
    cls->handle = handle;
    cls->superHandle = le32(body + cvm::kClassSuper);
    cls->name = name;
    cls->file = file;
    cls->access = le16(body + cvm::kClassAccess);
    cls->hasInterfaces = le16(body + cvm::kClassInterfaceCount) != 0;
    // The body is believed only when it was read whole and its own handle
    // leads back to it.
    uint32_t back = 0;
    cls->validated = nRead == sizeof body && handle && mem_.readDword(handle, back) && back == bodyAddr;
    cls->nextInFile = fileExisted ? file->firstClass : nullptr;
    file->firstClass = cls;
    classes_.push_back(std::move(rec));

    uint32_t count = std::min<uint32_t>(le16(body + cvm::kClassMethodCount), cvm::kMaxMethods);
    uint32_t methods = le32(body + cvm::kClassMethods);
    if (!methods) count = 0;
    for (uint32_t i = 0; i < count; i++) {
        // Computed in 64 bits, since a 32-bit sum would wrap to low memory and pass the check
        // below.
        uint64_t at = uint64_t(methods) + uint64_t(i) * cvm::kMethodBlockSize;
        if (at + cvm::kMethodBlockSize > 0x100000000ull) break;  // past the end of the address space
        uint8_t block[cvm::kMethodBlockSize] = {};
        if (mem_.read(uint32_t(at), block, sizeof block) != sizeof block) {
            DBK_LOG("method block %u of %s could not be read", i, name.c_str());
            break;
        }
        // A deque keeps its elements in place when it grows at the end, so the pointers stored in
        // byBlock_ stay valid.
        cls->methods.emplace_back(mem_, block, uint32_t(at), cls);
        byBlock_[uint32_t(at)] = &cls->methods.back();
    }

    // The record is already in classes_, so the size is its 1-based index, the same number
    // classIndexByHandle gives.
    if (!(cls->access & cvm::kAccInterface) && announce && announce(int(classes_.size()), cls->name))
        cls->isUserClass = 1;
    if (!mainClassName.empty() && !mainClass && cls->name == mainClassName) {
        mainClass = cls;
        if (cls->findMethod("main")) cls->isUserClass = 1;
    }
    if (cls->isUserClass) markUserClass(cls);
    if (cls == mainClass && onMainClass)
        if (JavaMethod11* m = cls->findMethod("main")) onMainClass(cls, m);
    return cls;
}

void JavaFiles11::markUserClass(JavaClass11* cls) {
    DBK_LOG("isUserClass %s", cls->name.c_str());
    // Only a body that was read whole and points back to itself is written.
    if (!cls->validated) {
        DBK_LOG("class %s not marked: its body was not validated", cls->name.c_str());
        return;
    }
    // The flags are read afresh and only the first byte is altered, so the VM's other bits are
    // written back as they were just found.
    uint8_t flags[2];
    if (mem_.read(cls->body + cvm::kClassFlags, flags, 2) != 2) return;
    flags[0] |= uint8_t(cvm::kUserClassFlag);
    mem_.write(cls->body + cvm::kClassFlags, flags, 2);
}

JavaSourceFile11* JavaFiles11::findFile(const std::string& path) const {
    auto it = byPath_.find(path);
    return it == byPath_.end() ? nullptr : it->second;
}

int JavaFiles11::fileIndexOf(const JavaSourceFile11* f) const {
    for (size_t i = 0; i < files_.size(); i++)
        if (files_[i].get() == f) return int(i);
    return -1;
}

int JavaFiles11::classIndexByHandle(uint32_t handle) const {
    for (size_t i = 0; i < classes_.size(); i++)
        if (classes_[i]->handle == handle) return int(i + 1);
    return -1;
}

JavaClass11* JavaFiles11::classByHandle(uint32_t handle) const {
    // Records may carry handle 0, so 0 is refused here rather than matched with one of them.
    int i = handle ? classIndexByHandle(handle) : -1;
    return i > 0 ? classes_[size_t(i - 1)].get() : nullptr;
}

JavaClass11* JavaFiles11::classByName(const std::string& dotted) const {
    for (auto& c : classes_)
        if (c->name == dotted) return c.get();
    return nullptr;
}

JavaClass11* JavaFiles11::superClass(JavaClass11* cls) {
    // Only a found superclass is kept; a null result is looked up again, so a superclass added
    // later is still found.
    if (!cls->superCache) cls->superCache = classByHandle(cls->superHandle);
    return cls->superCache;
}

JavaMethod11* JavaFiles11::methodByBlock(uint32_t methodBlock) const {
    auto it = byBlock_.find(methodBlock);
    return it == byBlock_.end() ? nullptr : it->second;
}

}  // namespace jvmdbk
