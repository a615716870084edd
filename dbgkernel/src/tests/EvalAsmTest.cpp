// The assembler-level evaluator over module records of a process: symbol-
// table indexes, names of exact export addresses (the module prefix and the
// buffer's limits), modules a library took, and the stub operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EvalAsm.h"
#include "ILinkUnit.h"
#include "KernelFixture.h"
#include "LinkUnitAsm.h"

using namespace dbk;
using namespace dbktest;

namespace {

class EvalAsmTest : public KernelFixture {
protected:
    void SetUp() override {
        KernelFixture::SetUp();
        a = new EvalAsm(p);
        p->addEvaluator(a);
    }
    ModuleRecord* module(const char* name, uint32_t base, uint32_t size) {
        mods.push_back(std::make_unique<ModuleRecord>());
        ModuleRecord* m = mods.back().get();
        m->moduleName = name;
        m->fullPath = std::string("/lib/") + name;
        m->base = base;
        m->size = size;
        return m;
    }
    std::string name(uint32_t addr, uint32_t size, int* found = nullptr) {
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        const int r = a->getNearestSymName(addr, buf, size);
        if (found) *found = r;
        return r ? std::string(buf) : std::string();
    }
    EvalAsm* a = nullptr;
    std::vector<std::unique_ptr<ModuleRecord>> mods;
};

TEST_F(EvalAsmTest, NamesExactExportsWithTheModulePrefix) {
    ModuleRecord* k32 = module("KERNEL32.dll", 0x10000, 0x1000);
    ModuleRecord* bare = module("nodot", 0x20000, 0x1000);
    ModuleRecord* hidden = module(".hidden", 0x30000, 0x1000);
    LinkUnitAsm* u1 = a->addModule(k32, 0, {{"CloseHandle", 0x10100}, {"", 0x10200}});
    LinkUnitAsm* u2 = a->addModule(bare, 0x20010, {{"fn", 0x20100}});
    a->addModule(hidden, 0, {{"x", 0x30100}});
    EXPECT_EQ(u1->key, 1000u);
    EXPECT_EQ(u2->key, 1001u);
    EXPECT_EQ(a->linkUnitCount, 3u);

    struct Case { uint32_t addr, size; const char* want; };
    const Case cases[] = {
        {0x10100, 64, "KERNEL32.CloseHandle"},
        {0x10100, 10, "CloseHand"},     // 10 - 2 is not above 8: no prefix, the name cut to 9
        {0x10100, 11, "KERNEL32.C"},
        {0x10100, 1, ""},
        {0x10101, 64, nullptr},         // one byte past the export
        {0x10200, 64, nullptr},         // an export without a name
        {0x10800, 64, nullptr},         // inside the module, no export there
        {0x20100, 64, "nodot.fn"},      // no '.': the whole name is the prefix
        {0x30100, 64, ".hidden.x"},     // a '.' only at its start
        {0x40000, 64, nullptr},         // no module
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        SCOPED_TRACE(c.size);
        int found = 0;
        const std::string got = name(c.addr, c.size, &found);
        EXPECT_EQ(found, c.want ? 1 : 0);
        if (c.want) EXPECT_EQ(got, c.want);
    }
    EXPECT_EQ(a->getNearestSymName(0x10100, nullptr, 0), 0);

    // A module a library took is never named here.
    a->setClaimed(k32, true);
    EXPECT_EQ(name(0x10100, 64), "");
    a->setClaimed(k32, false);
    EXPECT_EQ(name(0x10100, 64), "KERNEL32.CloseHandle");
}

TEST_F(EvalAsmTest, StubOperationsAnswerNothing) {
    DbEval32* lib = a->library();
    uint32_t kind = 0;
    a->evalTy(&kind);
    EXPECT_EQ(kind, uint32_t(DbkEval_ASM));
    EXPECT_EQ(lib->version(), 0x50002u);
    int noInfo = 0;
    uint32_t entry = 7;
    EXPECT_EQ(lib->addSymTab("/lib/x", 0, nullptr, &entry, 0, nullptr, &noInfo), -1);
    const CodePos none = lib->findSourceLine(0x10100, nullptr, nullptr);
    EXPECT_EQ(none.f | none.l | none.s, 0u);
    EXPECT_EQ(lib->InspectKind(3), 5u);
    EXPECT_EQ(lib->inspectLocals(3, CodePos{}, 0), 2);
    EXPECT_EQ(lib->getCallCount(), 0u);
    EXPECT_EQ(lib->getFunctionAddress(0x10100), 0u);
    uint32_t derived = 9;
    a->isClassDerived(1, 2, &derived);
    EXPECT_EQ(derived, 0u);
    // The unit has no files: setFileName is refused with code 9.
    ModuleRecord* m = module("libm.so.6", 0x50000, 0x100);
    LinkUnitAsm* u = a->addModule(m, 0, {});
    DbkRc rc;
    u->setFileName(1, "x.c", &rc);
    EXPECT_TRUE(rc.isError());
    EXPECT_EQ(rc.code(), 9u);
    uint32_t n = 5;
    u->getFuncEntryPoints(&n);
    EXPECT_EQ(n, 0u);   // a module without exports
}

}  // namespace
