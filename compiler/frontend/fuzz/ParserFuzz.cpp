// libFuzzer entry: scans and parses one input with both tree factories.
// Built only with -DTW_FRONTEND_FUZZ=ON and clang.
#include <cstddef>
#include <cstdint>

#include "compiler/frontend/JavaMakerAST.h"
#include "compiler/frontend/MakeAST.h"
#include "compiler/frontend/Parser.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/fuzz/QuietLog.h"
#include "compiler/interfaces/Log.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/Report.h"

using namespace compiler;


// Parses the same bytes twice within one zone and log local to the call, ignores the results, and
// resets the global state before returning so that the next input in this process does not inherit
// it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLog log;
    Zone zone;
    Zone* old = Zone::setCurrent(&zone);
    Report::init(&log);
    make<Proj>(nullptr);
    ByteArray bytes(data, data + size);
    // Round 0 uses MakeAST and round 1 JavaMakerAST, each with a new Scanner so that the second
    // parse also starts at the first byte.
    for (int round = 0; round < 2; round++) {
        Scanner s(bytes, "");
        TreeFactory* f = round == 0 ? static_cast<TreeFactory*>(make<MakeAST>())
                                    : make<JavaMakerAST>(Name::fromString("<unnamed>"));
        Parser p(&s, f);
        p.compilationUnit();
    }
    // The log and zone end with this call, so the global pointers to them must be replaced first.
    Report::init(nullptr);
    ASTS::clearFreeList();
    Proj::cur = nullptr;
    Zone::setCurrent(old);
    return 0;
}
