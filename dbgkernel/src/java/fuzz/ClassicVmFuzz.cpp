// Fuzz target: the kernel's reading of a classic VM's memory. The input is
// the debuggee's memory from 0x10000 on, with the VM's event record at its
// start; the event is handled, then every class, field and local table found
// is read, and strings and thread groups through the words at +0x1C and
// +0x20; the values of the statics, of each class and of the objects at
// +0x1C as a String, a wrapper and an array, with their members. Counts, pointers and chains are the input's: nothing may be
// followed beyond what it holds, nor for ever.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DbkHooks.h"
#include "JavaEvaluator11.h"
#include "JavaInspector11.h"

using namespace jvmdbk;

namespace {

class Image : public JavaHost11, public VmMemory11 {
public:
    static constexpr uint32_t kBase = 0x10000;
    std::vector<uint8_t> bytes;
    uint32_t read(uint32_t addr, void* buf, uint32_t n) override {
        if (addr < kBase || addr - kBase >= bytes.size()) return 0;
        uint32_t k = uint32_t(std::min<size_t>(n, bytes.size() - (addr - kBase)));
        std::memcpy(buf, &bytes[addr - kBase], k);
        return k;
    }
    uint32_t write(uint32_t addr, const void* buf, uint32_t n) override {
        if (addr < kBase || addr - kBase + uint64_t(n) > bytes.size()) return 0;
        std::memcpy(&bytes[addr - kBase], buf, n);
        return n;
    }
    VmMemory11& memory() override { return *this; }
    bool hasThread(uint32_t) override { return true; }
    void consoleOutput(bool, uint32_t, const std::string&) override {}
    uint32_t word(uint32_t off) const {
        uint32_t v = 0;
        if (off + 4 <= bytes.size()) std::memcpy(&v, &bytes[off], 4);
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool hooked = [] {
        dbk::CommonHooks hooks;
        hooks.assertFailed = [](const char*, const char*, int) {};
        dbk::setCommonHooks(hooks);
        return true;
    }();
    (void)hooked;
    if (size > (1u << 20)) return 0;
    Image img;
    img.bytes.assign(data, data + size);
    JavaEvaluator11 ev("/host", "");
    ev.attach(&img);
    JavaEvReader11 h(ev, Image::kBase);
    h.advance(1);
    ev.files().addClass(img.word(0x18));
    for (size_t c = 0; c < ev.files().classCount(); c++) {
        JavaClass11* cls = ev.files().classAt(c);
        ev.readClassFields(cls);
        std::vector<uint16_t> ifaces;
        ev.readInterfaceIndices(cls, ifaces);
        for (auto& m : cls->methods) {
            ev.readLocalVars(&m);
            int32_t line = 0;
            m.pc2line(m.code + 4, &line);
        }
        for (auto& f : cls->fields) {
            uint64_t v = 0;
            ev.readValue(f, v);
        }
    }
    for (auto& t : ev.threads())
        for (auto& f : ev.readFrames(*t)) ev.frameCodeAddr(f);
    for (uint32_t i = 1; i <= ev.getFileCnt(); i++) ev.getSrcLines(i, 1, [](int32_t) { return true; });
    // Values as the inspectors see them: texts, types, members.
    const auto look = [&](JavaVarInfo11 v) {
        std::string t;
        values11::resolve(ev, v);
        values11::valueText(ev, v, false, t);
        values11::typeName(ev, v);
        const MemberList11 ms = values11::members(ev, v, true);
        for (size_t i = 0; i < std::min<size_t>(ms.size(), 8); i++) values11::valueText(ev, ms[i], true, t);
    };
    for (size_t c = 0; c < ev.files().classCount(); c++) {
        JavaClass11* cls = ev.files().classAt(c);
        look(JavaVarInfo11{cls->name, "A", cls->handle, 0});
        for (auto& f : ev.getFields(cls, 0)) look(f);
    }
    for (const char* sig : {"Ljava.lang.String", "Ljava.lang.Integer", "[I", "[Ljava.lang.Object"})
        look(JavaVarInfo11{"x", sig, Image::kBase + 0x1C, 0});
    std::string text;
    ev.readStringObject(img.word(0x1C), text);
    ev.threadGroupName(img.word(0x20));
    ev.readCharArray(img.word(0x1C));
    ev.dropLocalVarCaches();
    return 0;
}
