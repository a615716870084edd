// Fuzz target: the debugger's expression compiler. The user types the
// expression; it is compiled at a line of a real source (the evaluation
// tests' Target.java) into an evaluation class. Every input must give the
// class or a message for the user, never an exception or a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/frontend/fuzz/QuietLog.h"
#include "compiler/interfaces/Log.h"
#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Predef.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

using namespace compiler;
namespace fs = std::filesystem;

namespace {
const fs::path kData = fs::path(TW_FRONTEND_TESTDATA) / "eval";
fs::path scratch;


class StubClassFile : public ClassFile {
public:
    void completeClass(ClassObj* c, int32_t) override {
        try {
            openClass(c);
        } catch (const LoadError&) {
        }
    }
};

// A fresh compiler over the stubs and the compiled support classes.
JavaCompiler* freshCompiler(QuietLog& log) {
    resetCompilerState();
    Report::init(&log);
    auto* proj = make<Proj>(make<StubClassFile>());
    proj->classPath = std::vector<Storage*>{make<ZipDir>(TW_JDK_STUBS)};
    if (!scratch.empty()) proj->classPath->push_back(make<PlainFile>((scratch / "support").string()));
    proj->init();
    proj->switches->quiet = true;
    AST::errorType = [] { return Predef::errTyp; };
    return make<JavaCompiler>();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fs::temp_directory_path() / ("tw_expr_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(scratch / "support");
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    QuietLog log;
    fs::path keep = scratch;
    scratch.clear();  // the support classes are not there yet
    JavaCompiler* jc = freshCompiler(log);
    scratch = keep;
    std::vector<Storage*> support;
    for (const char* f : {"IExpression", "IEvaluatorContext", "EvalSupport"})
        support.push_back(make<PlainFile>((kData / "com/corvane/compiler/loader" / (std::string(f) + ".java")).string()));
    jc->compile(support, make<PlainFile>((scratch / "support").string()), &log);
    if (log.n != 0) {
        std::fprintf(stderr, "the evaluation support classes do not compile\n");
        std::exit(2);
    }
    Report::init(nullptr);
    resetCompilerState();
    Zone::setCurrent(previous);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string expression(reinterpret_cast<const char*>(data), size);
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    {
        QuietLog log;
        JavaCompiler* jc = freshCompiler(log);
        Storage* src = make<PlainFile>((kData / "Target.java").string());
        auto* out = make<ByteArrayStore>(nullptr, "<output>");
        // The return statement of Target.m, where locals, fields and statics are in scope.
        std::optional<std::string> err =
            jc->compileExpression("com.corvane.compiler.loader", "E1", expression, src, 15, out);
        if (!err && out->read().empty()) std::abort();  // success without a class
        Report::init(nullptr);
        ASTS::clearFreeList();
        Proj::completeClassHook = nullptr;
        Proj::initHook = nullptr;
        resetCompilerState();
    }
    Zone::setCurrent(previous);
    return 0;
}
