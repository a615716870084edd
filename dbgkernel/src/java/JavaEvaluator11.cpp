/*
 * Turns a ".class" launch into a start of the VM host, then reads and changes the VM's state
 * through the host process's memory. checkPathArgs comes first because it records the main class
 * name that attach passes to the class tables; the memory work needs the host that attach stores.
 * When a thread stops at the event stub, advance reads the event record and hands its arguments to
 * a handler, which updates classes, threads and breakpoints in the evaluator and answers Continue
 * or Stop. VM memory is untrusted input throughout: counts are capped or range-checked in 64 bits,
 * linked chains are bounded, and class and method data is stored only once a read has succeeded.
 */
#include "JavaEvaluator11.h"

#include <cstring>
#include <set>

#include "DbkHooks.h"
#include "DbkTrace.h"
#include "JavaClassFile.h"

namespace jvmdbk {

namespace {

// Builds the value byte by byte, so neither alignment nor the kernel's own byte order matters:
// bytes 78 56 34 12 give 0x12345678. The top byte is widened to unsigned before the shift, so a
// set bit 31 stays out of signed arithmetic.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

JavaEvaluator11::JavaEvaluator11(std::string hostPath, std::string vmParams)
    : hostPath_(std::move(hostPath)), vmParams_(std::move(vmParams)) {}

bool JavaEvaluator11::checkPathArgs(const std::string& path, const std::string& args, JavaLaunch& launch,
                                    std::string& error) {
    DBK_LOG("JavaEvaluator11::checkPathArgs path:%s args:%s", path.c_str(), args.c_str());
    error.clear();
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: in "a.d/prog" the dot is at 1 and the
    // slash at 3, so the file has no extension and starts natively.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = path.substr(dot + 1);
    if (ext == "html" || ext == "htm") {
        error = "cannot debug the applet page '" + path + "': JDK 17 has no applet viewer (sun.applet.AppletViewer)";
        return false;
    }
    if (ext != "class") return false;  // the extension compares exactly

    isJavaProgram_ = true;
    // Reset only after the extension is accepted, so on a false answer the caller's launch is left
    // untouched.
    launch = JavaLaunch{};
    launch.program = hostPath_;
    JavaClassFile cf(path);
    std::string name = cf.className();
    if (!name.empty()) {
        hasMain_ = cf.hasMethod("main");
    } else {
        // Unreadable: the class name is the file's name; hasMain stays.
        name = path.substr(0, dot);
        // Only the fallback needs its directory cut: "out/Foo.class" gives "out/Foo", then "Foo".
        // A name from the class file keeps its package, so "a/b/Main" becomes "a.b.Main" in the
        // loop below.
        size_t cut = name.rfind('/');
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    for (char& c : name)
        if (c == '/') c = '.';
    mainClassName_ = name;
    launch.mainClassName = name;
    launch.hasMain = hasMain_;
    // The order matters to the VM host: what stands before the class name is read as VM options,
    // what follows it goes to the program's main.
    for (auto& a : splitArgumentText(vmParams_)) launch.arguments.push_back(a);
    launch.arguments.push_back(name);
    for (auto& a : splitArgumentText(args)) launch.arguments.push_back(a);
    return true;
}

// Starts with fresh class tables for the host, which is borrowed and must outlive its use here.
// checkPathArgs must have run by now, or the main class name is still empty. The callback holds
// this evaluator's address, so the evaluator must not move while the tables exist.
void JavaEvaluator11::attach(JavaHost11* host) {
    host_ = host;
    files_ = std::make_unique<JavaFiles11>(host->memory());
    files_->mainClassName = mainClassName_;
    // Stop at the first line of main once its class has loaded.
    files_->onMainClass = [this](JavaClass11*, JavaMethod11* m) {
        // The code of main's first line: its entry with the lowest pc.
        if (m->lines.empty() || pendingStop) return;
        // The entries are not taken to be sorted by pc: with pcs 8, 0 and 5 the breakpoint goes to
        // 0.
        uint32_t pc = m->lines.front().pc;
        for (auto& e : m->lines) pc = std::min(pc, e.pc);
        // pendingStop is set only when the opcode was really planted; breakpoint() sets it back to
        // 0 at the hit.
        if (plantBreak(m->code + pc, true)) pendingStop = m->code + pc;
    };
}

// The pointer leads into the breaks_ vector, so it is good only until the next plantBreak or
// removeBreak.
JavaCodeBreak11* JavaEvaluator11::breakAt(uint32_t codeAddr) {
    for (auto& b : breaks_)
        if (b.codeAddr == codeAddr) return &b;
    return nullptr;
}

// Keeps one entry per address, made only after both the read and the write have succeeded, so each
// entry in breaks_ has a real saved opcode.
bool JavaEvaluator11::plantBreak(uint32_t codeAddr, bool internal) {
    if (!host_ || !codeAddr || breakAt(codeAddr)) return false;
    uint8_t op = 0;
    // An opcode that already equals kBreakOpcode is refused. Saved as the original, it would later
    // be given to the VM as the instruction to run.
    if (host_->memory().read(codeAddr, &op, 1) != 1 || op == kBreakOpcode) return false;
    if (host_->memory().write(codeAddr, &kBreakOpcode, 1) != 1) return false;
    breaks_.push_back({codeAddr, op, internal});
    return true;
}

// Puts back the saved opcode, which opcodeChange keeps current. The entry goes whether or not the
// write succeeds; the answer tells only about the write. Entries exist only after plantBreak saw a
// host, so host_ needs no test here.
bool JavaEvaluator11::removeBreak(uint32_t codeAddr) {
    for (size_t i = 0; i < breaks_.size(); i++)
        if (breaks_[i].codeAddr == codeAddr) {
            bool ok = host_->memory().write(codeAddr, &breaks_[i].savedOpcode, 1) == 1;
            breaks_.erase(breaks_.begin() + long(i));
            return ok;
        }
    return false;
}

// Counts the requests, so threads can step at the same time: with two calls the count goes 0, 1, 2
// and only the first writes the word. clearJVMSingleStepFlag writes 0 when the count is back at 0,
// so each set needs its own clear.
void JavaEvaluator11::setJVMSingleStepFlag() {
    ++singleStepCount_;
    DBK_LOG("JavaEvaluator11::setJVMSingleStepFlag count %d", singleStepCount_);
    if (singleStepCount_ == 1 && host_ && singleStepWordAddr) {
        const uint8_t one[4] = {1, 0, 0, 0};
        if (host_->memory().write(singleStepWordAddr, one, 4) != 4) DBK_COMMON_FAIL("(nWritten == sizeof(flagVal))");
    }
}

void JavaEvaluator11::clearJVMSingleStepFlag() {
    if (singleStepCount_ == 0) return;  // never below 0: the word stays as it is
    --singleStepCount_;
    DBK_LOG("JavaEvaluator11::clearJVMSingleStepFlag count %d", singleStepCount_);
    if (singleStepCount_ == 0 && host_ && singleStepWordAddr) {
        const uint8_t zero[4] = {};
        if (host_->memory().write(singleStepWordAddr, zero, 4) != 4) DBK_COMMON_FAIL("(nWritten == sizeof(flagVal))");
    }
}

namespace {

// Limits text to 1048576 units, so a wild count read from the VM can ask for a buffer of 2 MiB at
// most.
constexpr uint32_t kMaxTextUnits = 1u << 20;

// Signature text in dotted form without the final ";".
std::string dottedSignature(std::string s) {
    // "Ljava/lang/String;" becomes "Ljava.lang.String": the leading "L" or "[" stays, and
    // valueSize relies on that first character.
    for (char& c : s)
        if (c == '/') c = '.';
    if (!s.empty() && s.back() == ';') s.pop_back();
    return s;
}

// Only long (J) and double (D) take 8 bytes. Smaller types, references and an empty signature
// count as one 4-byte word; "[J" is an array reference and so 4 too.
uint32_t valueSize(const std::string& signature) {
    return !signature.empty() && (signature[0] == 'J' || signature[0] == 'D') ? 8 : 4;
}

}  // namespace

// Reads the field table once per class. A negative fieldCount means not read yet, and it is set
// only near the end, so a failed attempt leaves the class unchanged and the next call tries again.
bool JavaEvaluator11::readClassFields(JavaClass11* cls) {
    if (!cls || !host_) return false;
    if (cls->fieldCount >= 0) return true;
    VmMemory11& mem = host_->memory();
    uint32_t bodyAddr = 0;
    uint8_t body[cvm::kClassBodySize];
    if (!mem.readDword(cls->handle, bodyAddr) || !bodyAddr) return false;
    if (mem.read(bodyAddr, body, sizeof body) != sizeof body) {
        DBK_COMMON_FAIL("(nRead == sizeof(javaClass))");
        return false;
    }
    uint32_t n = body[cvm::kClassFieldCount] | body[cvm::kClassFieldCount + 1] << 8;
    uint32_t array = le32(body + cvm::kClassFields);
    std::vector<JavaVarInfo11> fields, statics;
    if (n > 0) {
        // The end of the table is computed in 64 bits; in 32 bits a large count could wrap round
        // and pass as a valid range.
        if (!array || uint64_t(array) + uint64_t(n) * cvm::kFieldBlockSize > 0x100000000ull) return false;
        std::vector<uint8_t> blocks(size_t(n) * cvm::kFieldBlockSize);
        if (mem.read(array, blocks.data(), uint32_t(blocks.size())) != blocks.size()) {
            DBK_COMMON_FAIL("(nRead == size)");
            return false;
        }
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t* b = &blocks[size_t(i) * cvm::kFieldBlockSize];
            JavaVarInfo11 v;
            std::string sig;
            mem.readString(le32(b + 0x08), v.name, 1024);
            mem.readString(le32(b + 0x04), sig, 1024);
            v.signature = dottedSignature(sig);
            uint16_t access = uint16_t(b[0x10] | b[0x11] << 8);
            // The VM's access bits are kept, but the kVarReference bit is the kernel's own mark:
            // it is cleared first and then set from the signature alone.
            v.flags = uint16_t(access & ~kVarReference);
            if (!sig.empty() && (sig[0] == 'L' || sig[0] == '[')) v.flags |= kVarReference;
            uint32_t word = le32(b + 0x14);
            // The last word of a field block has four meanings. For an instance field it is the
            // offset in the object, which getFields turns into an address. For an 8-byte static it
            // is the address of the value. For a 4-byte static with bits 0x1000 and 0x10 it is the
            // constant itself. For other statics the value sits in this word, so the location is
            // the word's own address: 0x1014 for the first block of a table at 0x1000.
            if (!(access & 0x08)) v.location = word;
            else if (valueSize(sig) > 4) v.location = word;
            else if ((access & 0x1000) && (access & 0x10)) v.location = word;
            else v.location = array + i * cvm::kFieldBlockSize + 0x14;
            (access & 0x08 ? statics : fields).push_back(std::move(v));
        }
    }
    cls->staticCount = int32_t(statics.size());
    // Statics go behind the instance fields; getFields finds the border from staticCount, so this
    // order must hold.
    fields.insert(fields.end(), statics.begin(), statics.end());
    cls->fields = std::move(fields);
    cls->fieldCount = int32_t(n);
    cls->constPool = le32(body + cvm::kClassConstPool);
    return true;
}

// Builds the method's variable list once and keeps it until dropLocalVarCaches. Names and
// signatures that do not resolve stay in the list; only an unreadable method block or table, or an
// empty table, makes the call fail.
bool JavaEvaluator11::readLocalVars(JavaMethod11* m) {
    if (!m || !host_ || m->localCache) return m && m->localCache;
    if (m->variableCount < 1) return false;
    VmMemory11& mem = host_->memory();
    uint8_t mb[cvm::kMethodBlockSize];
    if (mem.read(m->methodBlock, mb, sizeof mb) != sizeof mb) {
        DBK_COMMON_FAIL("( nRead == sizeof(mb) )");
        return false;
    }
    // The count as the block gives it now, capped as at load.
    uint32_t count = std::min(le32(mb + cvm::kMethodLocalCount), cvm::kMaxLocalEntries);
    uint32_t table = le32(mb + cvm::kMethodLocals);
    if (!count || !table) return false;
    std::vector<uint8_t> raw(size_t(count) * cvm::kLocalVarEntrySize);
    if (mem.read(table, raw.data(), uint32_t(raw.size())) != raw.size()) {
        DBK_COMMON_FAIL("(nRead == size)");
        return false;
    }
    // Names through the class's constant pool: the entry holds the text's
    // address. The pool's size is not known from outside: an index is
    // believed when the word at it reads and leads to text.
    uint32_t cpool = 0;
    uint8_t body[cvm::kClassBodySize];
    // A class body that does not read leaves cpool at 0; the variables are then still listed, with
    // empty names and signatures.
    if (mem.read(m->cls->body, body, sizeof body) == sizeof body) cpool = le32(body + cvm::kClassConstPool);
    // Entries are 4-byte words, so index 5 lies at cpool + 20. Index 0 and negative indexes are
    // refused before memory is touched.
    auto cpText = [&](int16_t index, std::string& out) {
        uint32_t at = 0;
        out.clear();
        return cpool && index > 0 && mem.readDword(cpool + uint32_t(index) * 4, at) && mem.readString(at, out, 1024);
    };
    auto cache = std::make_unique<JavaLocalVarCache11>();
    for (uint32_t i = 0; i < count; i++) {
        // Layout of an entry: start pc at 0, length at 4, name index at 8, signature index at 10,
        // slot number at 12.
        const uint8_t* e = &raw[size_t(i) * cvm::kLocalVarEntrySize];
        JavaVarInfo11 v;
        std::string sig;
        cpText(int16_t(e[8] | e[9] << 8), v.name);
        cpText(int16_t(e[10] | e[11] << 8), sig);
        v.signature = dottedSignature(sig);
        // This is a slot number, not yet an address; localVarInFrame works out the address for a
        // given frame.
        v.location = le32(e + 12);
        v.flags = kVarLocal;
        if (!sig.empty() && (sig[0] == 'L' || sig[0] == '[')) v.flags |= kVarReference;
        cache->vars.push_back(std::move(v));
        cache->ranges.push_back({m->code + le32(e), le32(e + 4)});
    }
    // A name met again: both flagged, the later one moved behind.
    size_t visible = cache->vars.size();
    // Entries before pos have distinct names, and those from visible on are moved duplicates not
    // looked at again. Names a, b, a, c: at pos 2 the second a goes to the end, giving a, b, c, a
    // with visible 3; pos stays at 2 because c has moved there.
    for (size_t pos = 1; pos < visible;) {
        bool dup = false;
        for (size_t j = 0; j < pos; j++)
            if (cache->vars[j].name == cache->vars[pos].name) {
                cache->vars[j].flags |= kVarDuplicate;
                dup = true;
            }
        if (!dup) { pos++; continue; }
        cache->vars[pos].flags |= kVarDuplicate;
        // Copied before the erase, which shifts the elements. The same move is made in vars and
        // ranges because localVarInFrame uses one index for both.
        JavaVarInfo11 v = cache->vars[pos];
        auto r = cache->ranges[pos];
        cache->vars.erase(cache->vars.begin() + long(pos));
        cache->ranges.erase(cache->ranges.begin() + long(pos));
        cache->vars.push_back(v);
        cache->ranges.push_back(r);
        visible--;
    }
    if (m->localCache) m->localCache->method = nullptr;
    // caches_ owns the cache and the method holds a plain pointer; this link back lets
    // dropLocalVarCaches clear that pointer.
    cache->method = m;
    m->localCache = cache.get();
    // Counts only the variables with distinct names, at least 1. A later reread takes its count
    // from the VM's method block, so this smaller number does not lose the duplicates at the end.
    m->variableCount = uint32_t(visible);
    caches_.push_back(std::move(cache));
    return true;
}

// Clears the methods' pointers before the caches are freed, since a method left with its pointer
// would lead readLocalVars to freed memory. The methods must therefore still exist when this is
// called.
void JavaEvaluator11::dropLocalVarCaches() {
    for (auto& c : caches_)
        if (c->method) c->method->localCache = nullptr;
    caches_.clear();
}

// A handle is two words: the body address and a word whose low 5 bits tell the kind. Nonzero bits
// mean an array with its length above them: 0x65 is type code 5, length 3. Zero bits mean an
// object, and the word is then the address where its class handle is found.
bool JavaEvaluator11::readObjectHeader(uint32_t handle, ObjectHeader& out) {
    out = ObjectHeader{};
    if (!handle || !host_) return false;
    VmMemory11& mem = host_->memory();
    uint8_t h[8];
    if (mem.read(handle, h, 8) != 8) {
        DBK_COMMON_FAIL("(nRead == 8)");
        return false;
    }
    out.body = le32(h);
    uint32_t word = le32(h + 4);
    out.typeCode = word & 0x1F;
    if (out.typeCode) {
        out.length = word >> 5;
        uint32_t elemHandle = 0;
        // An array of type code 2 keeps its element class handle right behind its 4-byte elements:
        // with the body at 0x1000 and length 3 it is at 0x100C. When it cannot be read, the header
        // still counts as read, with no class.
        uint64_t after = uint64_t(out.body) + uint64_t(out.length) * 4;
        if (out.typeCode == 2 && out.body && after + 4 <= 0x100000000ull &&
            mem.readDword(uint32_t(after), elemHandle))
            out.cls = files_->classByHandle(elemHandle);
        return true;
    }
    uint32_t classHandle = 0;
    if (!word || !mem.readDword(word, classHandle)) return false;
    out.cls = files_->classByHandle(classHandle);
    // cls can be set even when this answers false, because the class was found but its fields did
    // not read; exception() uses it in that case.
    return out.cls && readClassFields(out.cls);
}

bool JavaEvaluator11::readUnicodeText(uint32_t addr, uint32_t count, std::string& out) {
    out.clear();
    if (!host_ || count > kMaxTextUnits) return false;  // count * 2 stays far below 2^32
    if (!count) return true;
    if (!addr || uint64_t(addr) + uint64_t(count) * 2 > 0x100000000ull) return false;
    std::vector<uint8_t> units(size_t(count) * 2);
    if (host_->memory().read(addr, units.data(), uint32_t(units.size())) != units.size()) {
        DBK_COMMON_FAIL("(nRead == 2*arrayLen)");
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint16_t u = uint16_t(units[i * 2] | units[i * 2 + 1] << 8);
        // One character comes out for each UTF-16 unit, so the text has exactly count characters;
        // anything outside ASCII shows as "?", a surrogate pair as two.
        out += u < 0x80 ? char(u) : '?';
    }
    return true;
}

// Needs type code 5, the char array. A failed read and an array of length 0 both give empty text.
std::string JavaEvaluator11::readCharArray(uint32_t handle) {
    ObjectHeader h;
    std::string s;
    if (!readObjectHeader(handle, h) || h.typeCode != 5 || !h.body) return s;
    readUnicodeText(h.body, h.length, s);
    return s;
}

bool JavaEvaluator11::readStringObject(uint32_t handle, std::string& out) {
    out.clear();
    if (!handle || !host_) return false;
    VmMemory11& mem = host_->memory();
    uint32_t body = 0;
    uint8_t rec[12];
    if (!mem.readDword(handle, body) || !body) return false;
    if (mem.read(body, rec, 12) != 12) {
        DBK_COMMON_FAIL("(nRead == 12)");
        return false;
    }
    // The string's body starts with the char array's handle, the offset of the first unit and the
    // count, so a string may cover only part of its array.
    uint32_t value = le32(rec), offset = le32(rec + 4), count = le32(rec + 8);
    ObjectHeader chars;
    if (!readObjectHeader(value, chars) || chars.typeCode != 5 || !chars.body) return false;
    // offset + count must lie inside the array.
    if (uint64_t(offset) + count > chars.length) return false;
    // Two bytes per unit: offset 2 starts 4 bytes into the array. The check above holds offset to
    // the array length, which has 27 bits, so the doubling cannot overflow.
    return readUnicodeText(chars.body + offset * 2, count, out);
}

// Follows group handle, group body, name handle, string body and char array in turn; a null or
// unreadable link gives an empty name.
std::string JavaEvaluator11::threadGroupName(uint32_t groupHandle) {
    if (!groupHandle || !host_) return {};
    VmMemory11& mem = host_->memory();
    uint32_t body = 0, nameHandle = 0, stringBody = 0, chars = 0;
    uint8_t group[40];
    if (!mem.readDword(groupHandle, body) || !body) return {};
    if (mem.read(body, group, sizeof group) != sizeof group) {
        DBK_COMMON_FAIL("(nRead == sizeof( JVMClassjava_lang_ThreadGroup ) )");
        return {};
    }
    nameHandle = le32(group + 4);
    if (!nameHandle || !mem.readDword(nameHandle, stringBody) || !stringBody || !mem.readDword(stringBody, chars))
        return {};
    return readCharArray(chars);
}

bool JavaEvaluator11::readInterfaceIndices(JavaClass11* cls, std::vector<uint16_t>& out) {
    out.clear();
    if (!cls || !host_) return false;
    VmMemory11& mem = host_->memory();
    uint8_t body[cvm::kClassBodySize];
    if (mem.read(cls->body, body, sizeof body) != sizeof body) return false;
    uint32_t n = body[cvm::kClassInterfaceCount] | body[cvm::kClassInterfaceCount + 1] << 8;
    uint32_t at = le32(body + cvm::kClassInterfaces);
    // A class without interfaces is a success with an empty list, which callers can tell from a
    // failed read.
    if (!n) return true;
    if (!at || uint64_t(at) + uint64_t(n) * 2 > 0x100000000ull) return false;
    std::vector<uint8_t> raw(size_t(n) * 2);
    if (mem.read(at, raw.data(), uint32_t(raw.size())) != raw.size()) return false;
    for (uint32_t i = 0; i < n; i++) out.push_back(uint16_t(raw[i * 2] | raw[i * 2 + 1] << 8));
    return true;
}

// Collects the classes aside and stores them only when all have resolved. After a failure
// interfacesRead stays false, so a later call can succeed once the VM has resolved the entries.
bool JavaEvaluator11::readInterfaces(JavaClass11* cls) {
    if (!cls || !host_) return false;
    if (cls->interfacesRead) return true;
    std::vector<uint16_t> indices;
    // readClassFields is called for constPool, which it fills in and the code below needs.
    if (!readInterfaceIndices(cls, indices) || !readClassFields(cls)) return false;
    VmMemory11& mem = host_->memory();
    uint32_t tags = 0;
    // The pool's first word leads to the tag bytes, one per entry: entry i has its tag at tags + i
    // and its word at constPool + i * 4. Without interfaces no pool is needed.
    if (!indices.empty() && (!cls->constPool || !mem.readDword(cls->constPool, tags) || !tags)) return false;
    std::vector<JavaClass11*> found;
    for (uint16_t i : indices) {
        // A resolved class entry: tag 0x87, the entry the class's handle.
        uint8_t tag = 0;
        uint32_t handle = 0, body = 0;
        if (uint64_t(tags) + i >= 0x100000000ull || uint64_t(cls->constPool) + uint64_t(i) * 4 + 4 > 0x100000000ull)
            return false;
        if (mem.read(tags + i, &tag, 1) != 1 || tag != 0x87) return false;
        if (!mem.readDword(cls->constPool + uint32_t(i) * 4, handle) || !handle) return false;
        JavaClass11* ic = files_->classByHandle(handle);
        // An interface the tables do not know yet is added here; addClass takes the body address,
        // so the handle is followed first.
        if (!ic && mem.readDword(handle, body) && body) ic = files_->addClass(body);
        if (!ic) return false;
        found.push_back(ic);
    }
    cls->interfaces = std::move(found);
    cls->interfacesRead = true;
    return true;
}

// Returns copies, so the offsets cached in the class stay as they are. With 5 fields of which 2
// are static, instances is 3: without an object the loop starts at 3, and with a body at 0x2000 an
// instance offset of 8 becomes 0x2008.
std::vector<JavaVarInfo11> JavaEvaluator11::getFields(JavaClass11* cls, uint32_t objectBody) {
    std::vector<JavaVarInfo11> out;
    if (!readClassFields(cls)) return out;
    size_t instances = cls->fields.size() - size_t(cls->staticCount);
    for (size_t i = objectBody ? 0 : instances; i < cls->fields.size(); i++) {
        JavaVarInfo11 v = cls->fields[i];
        if (i < instances) v.location += objectBody;
        out.push_back(std::move(v));
    }
    return out;
}

// Answers true for a variable that is out of its range as well; its location of 0 then makes
// readValue and writeValue refuse it. The index also reaches the duplicates behind the visible
// variables.
bool JavaEvaluator11::localVarInFrame(const Frame11& frame, uint32_t index, JavaVarInfo11& out) {
    if (!frame.method || !readLocalVars(frame.method)) return false;
    JavaLocalVarCache11* c = frame.method->localCache;
    if (index >= c->vars.size()) return false;
    out = c->vars[index];
    auto [start, length] = c->ranges[index];
    // lastPc and start are both absolute code addresses. Start 0x500 with length 4 covers 0x500 to
    // 0x503; the subtraction comes after the >= test, so it cannot go below 0.
    bool live = length >= 1 && frame.lastPc >= start && frame.lastPc - start < length;
    // Slots are 4 bytes wide: slot 3 with locals at 0x8000 lies at 0x800C.
    out.location = live ? frame.locals + out.location * 4 : 0;
    return true;
}

bool JavaEvaluator11::readValue(const JavaVarInfo11& var, uint64_t& value) {
    value = 0;
    if (!host_) return false;
    uint32_t size = valueSize(var.signature);
    // Tested before the null check on location, because a constant of 0 is a valid value and not a
    // missing address.
    if ((var.flags & 0x1000) && (var.flags & 0x10) && size == 4) {
        value = var.location;  // the constant itself
        return true;
    }
    if (!var.location) return false;
    uint8_t b[8] = {};
    if (host_->memory().read(var.location, b, size) != size) return false;
    // The lowest byte comes first, and 4-byte values are not sign-extended: an int of -1 reads as
    // 0xFFFFFFFF, so the caller must apply the type.
    for (uint32_t i = 0; i < size; i++) value |= uint64_t(b[i]) << (8 * i);
    return true;
}

bool JavaEvaluator11::writeValue(const JavaVarInfo11& var, uint64_t value) {
    if (!host_ || !var.location) return false;
    const uint32_t size = valueSize(var.signature);
    // The location of such a field is its value; used as an address it would change unrelated
    // memory.
    if ((var.flags & 0x1000) && (var.flags & 0x10) && size == 4) return false;  // a constant
    uint8_t b[8];
    for (uint32_t i = 0; i < 8; i++) b[i] = uint8_t(value >> (8 * i));
    // For a 4-byte variable only the low half of value is written and the upper half is dropped.
    return host_->memory().write(var.location, b, size) == size;
}

// Finds the record by osId before making one, so a thread reported by both INIT and THREAD_DELTA
// has a single record, and a reused id revives an ended one. sysRecord must hold kSysThreadSize
// bytes, and attach must have set the host. Name and group keep their old text when the thread
// object cannot be read.
JavaThreadRec11* JavaEvaluator11::newThread(uint32_t osId, const uint8_t* sysRecord, uint32_t sysAddr) {
    JavaThreadRec11* t = threadOf(osId);
    if (!t) {
        // Held by pointer, so the records handed out stay where they are when threads_ grows.
        threads_.push_back(std::make_unique<JavaThreadRec11>());
        t = threads_.back().get();
    }
    t->osId = osId;
    t->sysInfoAddr = sysAddr;
    t->ended = false;
    std::copy(sysRecord, sysRecord + cvm::kSysThreadSize, t->sysThread);
    // The thread object: its instance data must point back to this record.
    uint32_t object = le32(sysRecord + cvm::kSysThreadObject), data = 0;
    uint8_t to[cvm::kThreadObjectSize];
    if (object && host_->memory().readDword(object, data) && data &&
        host_->memory().read(data, to, sizeof to) == sizeof to) {
        if (le32(to + cvm::kThreadSys) != sysAddr) DBK_COMMON_FAIL("(tInfo.PrivateInfo == (long)sysInfoAddr)");
        else {
            t->name = readCharArray(le32(to + cvm::kThreadName));
            t->group = threadGroupName(le32(to + cvm::kThreadGroup));
        }
    }
    DBK_LOG("JavaThread11() ctor name %s osId 0x%x", t->name.c_str(), osId);
    return t;
}

JavaThreadRec11* JavaEvaluator11::threadOf(uint32_t osId) {
    for (auto& t : threads_)
        if (t->osId == osId) return t.get();
    return nullptr;
}

JavaSourcePos11 JavaEvaluator11::findSourceLine(uint32_t codeAddr) const {
    if (!isJavaAddr(codeAddr)) DBK_COMMON_FAIL("(IS_JAVA_ADDR(codeAddr))");
    return JavaSourcePos11{(codeAddr & 0x7FFFFFFF) >> 16, codeAddr & 0xFFFF, 1};
}

// Gets from the copied thread record to the thread object, its execution environment and the
// newest frame, then follows the links to older frames. The frames are read anew at each call, and
// a failure midway returns those gathered so far.
std::vector<JavaEvaluator11::Frame11> JavaEvaluator11::readFrames(const JavaThreadRec11& t) {
    std::vector<Frame11> frames;
    if (!host_) return frames;
    VmMemory11& mem = host_->memory();
    uint32_t object = le32(t.sysThread + cvm::kSysThreadObject), data = 0, ee = 0, at = 0;
    uint8_t to[cvm::kThreadObjectSize], env[cvm::kExecEnvSize];
    if (!object || !mem.readDword(object, data) || !data || mem.read(data, to, sizeof to) != sizeof to) return frames;
    ee = le32(to + cvm::kThreadExecEnv);
    if (!ee) return frames;
    if (mem.read(ee, env, sizeof env) != sizeof env) {
        DBK_COMMON_FAIL("( nRead == sizeof( JVMexecenv ) )");
        return frames;
    }
    std::set<uint32_t> seen;
    // seen both ends a cycle, as inserting a known address fails, and limits the length. Frames
    // without a method count towards kMaxFrames too.
    for (at = le32(env + cvm::kExecEnvFrame); at && seen.size() < cvm::kMaxFrames && seen.insert(at).second;) {
        uint8_t f[cvm::kJavaFrameSize];
        if (mem.read(at, f, sizeof f) != sizeof f) {
            DBK_COMMON_FAIL("( nRead == sizeof( JVMjavaframe ) )");
            break;
        }
        Frame11 fr;
        fr.addr = at;
        fr.locals = le32(f + cvm::kFrameLocals);
        fr.lastPc = le32(f + cvm::kFrameLastPc);
        fr.methodBlock = le32(f + cvm::kFrameMethod);
        if (fr.methodBlock) {
            // This may be null for a block the tables do not know. The frame is still listed;
            // frameCodeAddr then gives bit 31 alone and localVarInFrame answers false.
            fr.method = files_->methodByBlock(fr.methodBlock);
            frames.push_back(fr);
        }
        at = le32(f + cvm::kFramePrev);
    }
    return frames;
}

uint32_t JavaEvaluator11::frameCodeAddr(const Frame11& f) const {
    int32_t line = 0;
    if (!f.method || !f.method->pc2line(f.lastPc, &line)) return kJavaAddrBit;
    // fileIndexOf counts from 0 and Java code addresses from 1, so file index 0 is left to mean an
    // unknown position.
    return javaCodeAddr(uint32_t(files_->fileIndexOf(f.method->cls->file) + 1), uint32_t(line));
}

const char* JavaEvaluator11::getFileName(uint32_t index1) const {
    JavaSourceFile11* f = files_ && index1 >= 1 ? files_->fileAt(index1 - 1) : nullptr;
    // The text belongs to the source file's record, so the pointer is good only while that record
    // and its path stay unchanged.
    return f ? f->path.c_str() : nullptr;
}

uint32_t JavaEvaluator11::getSrcLines(uint32_t index1, uint32_t symtab,
                                      const std::function<bool(int32_t line)>& callback) const {
    if (symtab != 1) DBK_COMMON_FAIL("(startingLine.symtab_no == JAVAI_LINKUNIT_INDX)");
    // getFileCnt is 0 while there are no class tables, so this test also guards the use of files_
    // below.
    if (index1 < 1 || index1 > getFileCnt()) return 0;
    uint32_t calls = 0;
    size_t guard = 0;
    // guard limits the walk to the number of known classes, so a looped nextInFile chain still
    // ends.
    for (JavaClass11* c = files_->fileAt(index1 - 1)->firstClass; c && guard < files_->classCount();
         c = c->nextInFile, guard++)
        for (auto& m : c->methods)
            for (auto& e : m.lines) {
                calls++;
                if (!callback(e.line)) return calls;
            }
    return calls;
}

bool JavaEvaluator11::findLineCodes(uint32_t index1, int32_t line, uint32_t symtab, JavaClass11** cls,
                                    JavaMethod11** method) const {
    if (symtab != 1) DBK_COMMON_FAIL("(pos.symtab_no == JAVAI_LINKUNIT_INDX)");
    if (cls) *cls = nullptr;
    if (method) *method = nullptr;
    if (index1 < 1 || index1 > getFileCnt()) return false;
    JavaClass11* c = nullptr;
    JavaMethod11* m = nullptr;
    // Searches into locals, because the caller may pass null for cls or method. The answer depends
    // on the method alone.
    files_->fileAt(index1 - 1)->findLineCode(line, &c, &m, nullptr);
    if (cls) *cls = c;
    if (method) *method = m;
    return m != nullptr;
}

uint32_t JavaEvaluator11::isClassDerived(const std::string& a, const std::string& b) const {
    JavaClass11* ca = files_ ? files_->classByName(a) : nullptr;
    JavaClass11* cb = files_ ? files_->classByName(b) : nullptr;
    // The bits add up: 4 for an unknown a, 8 for an unknown b, 12 for both.
    if (!ca || !cb) return (ca ? 0 : 4) | (cb ? 0 : 8);
    // Up from b, at most as many steps as there are classes (a cycle in the
    // VM's super handles ends there).
    JavaClass11* c = files_->superClass(cb);
    for (size_t steps = 0; c && steps < files_->classCount(); steps++) {
        if (c->handle == ca->handle) return 2;
        c = files_->superClass(c);
    }
    return 1;
}

bool JavaEvReader11::start() {
    if (!eventAddr_ || !ev_.host()) {
        DBK_LOG("(evNtfyAddr)");
        return false;
    }
    DBK_LOG("JavaEvReader11::start evNtfyAddr 0x%x", eventAddr_);
    const uint8_t one[4] = {1, 0, 0, 0};
    if (ev_.host()->memory().write(eventAddr_ + cvm::kEventActive, one, 4) != 4) {
        DBK_LOG("(nWritten == sizeof(dw1) )");
        return false;
    }
    return true;
}

// Reads the record once and gives the handlers a copy of its four argument words, whose meaning
// depends on the kind. Only exception and breakpoint can answer Stop. An unreadable record or an
// unknown kind lets the thread run on.
JavaEvReader11::Decision JavaEvReader11::advance(uint32_t osId) {
    uint8_t rec[cvm::kEventRecordSize] = {};
    if (ev_.host()->memory().read(eventAddr_, rec, sizeof rec) != sizeof rec) {
        DBK_COMMON_FAIL("( nRead == sizeof( JVMDebugEvent_t ))");
        return Decision::Continue;
    }
    uint32_t kind = le32(rec + cvm::kEventKind);
    uint32_t arg[4];
    for (int i = 0; i < 4; i++) arg[i] = le32(rec + cvm::kEventArgs + 4 * i);
    lastKind_ = kind;
    DBK_LOG("JavaEvHndlr(tOsId 0x%x)::advance(%u)", osId, kind);
    switch (kind) {
    case cvm::JVMEvent_INIT: initEvent(arg); break;
    case cvm::JVMEvent_THREAD_DELTA: threadDelta(osId, arg); break;
    case cvm::JVMEvent_CLASS_DELTA:
        DBK_LOG("JVMEvent_CLASS_DELTA isCreate %u", arg[0]);
        // arg[1] is a class body address here, whereas INIT lists handles that must be followed
        // first. With arg[0] at 0 the tables stay as they are.
        if (arg[0]) ev_.files().addClass(arg[1]);
        break;
    case cvm::JVMEvent_OUTPUT: output(osId, arg); break;
    case cvm::JVMEvent_EXCEPTION: return exception(osId, arg);
    case cvm::JVMEvent_BREAK: return breakpoint(osId, arg);
    case cvm::JVMEvent_OPCODE_CHANGE: opcodeChange(osId, arg); break;
    default: break;
    }
    return Decision::Continue;
}

// Gives the VM the replaced opcode first and only then decides about stopping, since the VM needs
// that opcode whichever way the decision goes.
JavaEvReader11::Decision JavaEvReader11::breakpoint(uint32_t osId, const uint32_t* arg) {
    JavaThreadRec11* t = ev_.threadOf(osId);
    if (!t) DBK_COMMON_FAIL("(evThread)");
    if (ev_.firstStop) ev_.firstStop = false;
    DBK_LOG("JVMEvent_BREAK thread %s rawAddr 0x%x", t ? t->name.c_str() : "?", arg[0]);
    JavaCodeBreak11* b = ev_.breakAt(arg[0]);
    if (!b) return Decision::Continue;  // none there (any more): the record stays as it is
    // The answer: the opcode the VM executes in place of the breakpoint.
    // Only this word is written; the record's stub holds the kernel's own
    // breakpoint.
    DBK_LOG("JVMEvent_BREAK  opcode 0x%x", b->savedOpcode);
    const uint8_t answer[4] = {b->savedOpcode, 0, 0, 0};
    // The answer goes into the second argument word, the one after the address the VM reported.
    if (ev_.host()->memory().write(eventAddr_ + cvm::kEventArgs + 4, answer, 4) != 4)
        DBK_COMMON_FAIL("(nWritten == sizeof(answer))");
    // The internal breakpoint serves once. removeBreak erases the entry b points to, so
    // pendingStop is compared before it and b must not be used after it.
    if (b->internal) {
        if (ev_.pendingStop == b->codeAddr) ev_.pendingStop = 0;
        ev_.removeBreak(b->codeAddr);
    } else if (ev_.whenOccurs && !ev_.whenOccurs(arg[0], osId)) {
        return Decision::Continue;
    }
    if (t) t->whyStopped = 4;
    return Decision::Stop;
}

// The VM reports a new opcode for a byte-code. Where a breakpoint stands, the saved copy must
// follow; otherwise breakpoint() would answer with the old opcode and removeBreak would write it
// back.
void JavaEvReader11::opcodeChange(uint32_t osId, const uint32_t* arg) {
    if (!ev_.threadOf(osId)) DBK_COMMON_FAIL("(evThread)");
    DBK_LOG("JVMEvent_OPCODE_CHANGE addr 0x%x", arg[0]);
    if (JavaCodeBreak11* b = ev_.breakAt(arg[0])) {
        DBK_LOG(" opcode %d -> %d", b->savedOpcode, int(arg[1] & 0xFF));
        b->savedOpcode = uint8_t(arg[1] & 0xFF);
    }
}

// Takes the throwing address in arg[0], the catching pc in arg[1] (0 when nothing catches it) and
// the exception object's handle in arg[2]. A thread without a record runs on.
JavaEvReader11::Decision JavaEvReader11::exception(uint32_t osId, const uint32_t* arg) {
    JavaThreadRec11* t = ev_.threadOf(osId);
    if (!t) return Decision::Continue;
    DBK_LOG("JVMEvent_EXCEPTION thread %s catchPC 0x%x rawAddr 0x%x", t->name.c_str(), arg[1], arg[0]);
    t->catchAddr = arg[1];
    t->exceptionClass.clear();
    JavaEvaluator11::ObjectHeader h;
    // The result is not tested, because h.cls alone decides: the name is usable even when the
    // class's fields did not read.
    ev_.readObjectHeader(arg[2], h);
    if (h.cls) {
        t->exceptionClass = h.cls->name.substr(0, 255);
        DBK_LOG("JVMEvent_EXCEPTION classNameofLastObjThrown %s", t->exceptionClass.c_str());
    }
    // With an exception breakpoint the IDE decides; without one a caught
    // exception runs on and an uncaught one stops.
    const int asked = ev_.exceptionBreak ? ev_.exceptionBreak(osId, arg[1] != 0) : -1;
    if (asked >= 0) {
        DBK_LOG("JVMEvent_EXCEPTION doContinue %d", asked ? 2 : 0);
        return asked ? Decision::Stop : Decision::Continue;
    }
    if (arg[1]) return Decision::Continue;
    t->whyStopped = 8;
    return Decision::Stop;
}

// rec must have room for kSysThreadSize bytes; a null address or a short read answers false.
bool JavaEvReader11::readSysThread(uint32_t addr, uint8_t* rec) {
    return addr && ev_.host()->memory().read(addr, rec, cvm::kSysThreadSize) == cvm::kSysThreadSize;
}

// Takes the single-step word's address, the list of class handles, its length and the first thread
// record from arg[0] to arg[3]. Until this event the single-step calls only count, as they have no
// word to write.
void JavaEvReader11::initEvent(const uint32_t* arg) {
    VmMemory11& mem = ev_.host()->memory();
    ev_.singleStepWordAddr = arg[0];
    uint32_t count = arg[2];
    if (count > cvm::kMaxInitClasses) {
        DBK_LOG("JVMEvent_INIT class count %u capped at %u", count, cvm::kMaxInitClasses);
        count = cvm::kMaxInitClasses;
    }
    for (uint32_t i = 0; i < count && arg[1]; i++) {
        uint64_t at = uint64_t(arg[1]) + uint64_t(i) * 4;
        if (at + 4 > 0x100000000ull) break;
        uint32_t handle = 0, body = 0;
        // A list word that cannot be read ends the list, while a handle that is null or leads to
        // no body is only skipped.
        if (!mem.readDword(uint32_t(at), handle)) break;
        DBK_LOG("New Class Handle 0x%x", handle);
        if (handle && mem.readDword(handle, body) && body) ev_.files().addClass(body);
    }
    // The thread chain, bounded and with no record visited twice.
    std::set<uint32_t> seen;
    for (uint32_t at = arg[3]; at && seen.size() < cvm::kMaxThreads && seen.insert(at).second;) {
        uint8_t rec[cvm::kSysThreadSize];
        if (!readSysThread(at, rec)) break;
        uint32_t osId = le32(rec + cvm::kSysThreadOsId);
        DBK_LOG("thread id 0x%x", osId);
        // A record whose id is not a thread of the host process gets no Java thread, but its link
        // to the next record is still followed.
        if (ev_.host()->hasThread(osId)) ev_.newThread(osId, rec, at);
        at = le32(rec + cvm::kSysThreadNext);
    }
}

void JavaEvReader11::threadDelta(uint32_t osId, const uint32_t* arg) {
    DBK_LOG("JVMEvent_THREAD_DELTA isCreate %u", arg[0]);
    uint8_t rec[cvm::kSysThreadSize];
    if (!readSysThread(arg[1], rec)) return;
    DBK_LOG("thread id 0x%x", le32(rec + cvm::kSysThreadOsId));
    if (arg[0]) {
        // The new record is bound to the thread that reported the event; the id inside the VM's
        // record is only logged.
        ev_.newThread(osId, rec, arg[1]);
    } else if (JavaThreadRec11* t = ev_.threadOf(osId)) {
        t->ended = true;  // its host thread's exit removes it
    }
}

void JavaEvReader11::output(uint32_t osId, const uint32_t* arg) {
    DBK_LOG("System Output");
    // arg[2] is the length the VM gives; anything beyond kMaxOutput is cut off.
    uint32_t n = std::min(arg[2], cvm::kMaxOutput);
    if (!arg[1] || !n) return;
    std::string text(n, '\0');
    uint32_t got = ev_.host()->memory().read(arg[1], text.data(), n);
    // After a short read only the bytes that arrived are kept, so the zero filling of the buffer
    // is not taken for output.
    text.resize(got);
    text.resize(strnlen(text.c_str(), text.size()));  // text ends at its first zero byte
    ev_.host()->consoleOutput(arg[0] != 0, osId, text);
}

}  // namespace jvmdbk
