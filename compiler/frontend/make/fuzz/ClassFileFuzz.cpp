// Fuzz target: the two class-file readers, the make engine's header reader
// and the symbol table's full reader. Class files come from the class path:
// anything may be there. A refusal is a LoadError (or a clean false from the
// header); any other exception or a crash is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "compiler/frontend/make/ClassFileHeader.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Errors.h"

using namespace compiler;

namespace {
class FuzzClassFile : public ClassFile {
public:
    void completeClass(ClassObj* c, int32_t) override {
        try {
            openClass(c);
        } catch (const LoadError&) {
        }
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteArray bytes(reinterpret_cast<const int8_t*>(data), reinterpret_cast<const int8_t*>(data) + size);

    ClassFileHeader h;
    if (h.read(bytes)) {
        (void)h.className(h.thisClass);
        (void)h.className(h.superClass);
        for (uint32_t i : h.interfaces) (void)h.className(i);
        for (uint32_t i = 0; i < h.count + 2; i++) (void)h.utf8At(i);
    }

    resetCompilerState();
    auto* cf = make<FuzzClassFile>();
    auto* proj = make<Proj>(cf);
    proj->classPath = std::vector<Storage*>{make<ZipDir>(TW_JDK_STUBS)};
    try {
        ClassObj* c = cf->enterClass(Name::fromString("fuzz.Input"));
        c->modifiers &= ~SymTags::INCOMPLETE;
        c->locals = make<Scope>(nullptr, c);
        cf->buf = bytes;
        cf->bufLen = static_cast<int32_t>(bytes.size());
        cf->bp = 0;
        cf->readClass(c);
    } catch (const LoadError&) {
    } catch (const DeepError&) {
    }
    resetCompilerState();
    return 0;
}
