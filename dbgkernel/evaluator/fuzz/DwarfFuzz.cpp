// Fuzz target: the DWARF reader and the queries over it. A debuggee's
// program and libraries are files of any origin; damaged debug information
// must give a module without it, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CEval.h"
#include "DwarfImage.h"

namespace {

struct NoTarget : dbeval::Target {
    uint32_t read(uint32_t, void*, uint32_t) override { return 0; }
    uint32_t write(uint32_t, const void*, uint32_t) override { return 0; }
};

struct One : dbeval::ModuleSet {
    const dbeval::DwarfImage* img;
    const dbeval::DwarfImage* moduleAt(uint32_t) const override { return img; }
    std::vector<const dbeval::DwarfImage*> all() const override { return {img}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto img = dbeval::DwarfImage::open(std::vector<uint8_t>(data, data + size), 0, error);
    if (!img) return 0;
    for (const auto& f : img->functions()) {
        (void)img->lineAt(f.low);
        (void)img->symbolAt(f.low);
    }
    (void)img->fileIndex("evalprog.c");
    if (!img->hasDebugInfo() || img->functions().empty()) return 0;
    // Locals and types at the first function's entry, with no memory behind them.
    One mods;
    mods.img = img.get();
    NoTarget t;
    dbeval::Frame f;
    for (bool& k : f.known) k = true;
    f.regs[dbeval::R_EIP] = f.lookupPc = img->functions().front().low;
    f.regs[dbeval::R_ESP] = 0x1000;
    dbeval::CEvaluator ev(mods, t, f);
    std::string out;
    for (const std::string& n : ev.localNames()) ev.evaluate(n, out);
    ev.evaluate("sizeof(struct node)", out);
    (void)dbeval::unwind(mods, t, f, 8);
    return 0;
}
