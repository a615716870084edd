// Fuzz target: twmake's dependency files. They live in the output folder,
// where anything may overwrite them. A damaged file must be refused with
// warning 903 (its classes are then built again); one that loads must write
// back and load again.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/frontend/make/tests/MakeTestSupport.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Report.h"

using namespace compiler;
using namespace compiler::maketest;
namespace fs = std::filesystem;

namespace {
const fs::path& dir() {
    static fs::path d = [] {
        fs::path p = fs::temp_directory_path() / ("tw_depfile_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(p / "p");
        return p;
    }();
    return d;
}

struct Engine {
    Zone zone;
    Zone* previous;
    RecordingEnv env;
    MakeLog log;
    JavaMaker* maker;
    Engine() {
        previous = Zone::setCurrent(&zone);
        resetCompilerState();
        maker = make<JavaMaker>(&env, make<JavaCompiler>());
        maker->classPath({make<PlainFile>(dir().string())});
        maker->outDir(make<PlainFile>(dir().string()));
        maker->curLog(&log);
        Report::init(&log);
    }
    ~Engine() {
        Report::init(nullptr);
        Proj::completeClassHook = nullptr;
        Proj::initHook = nullptr;
        resetCompilerState();
        Zone::setCurrent(previous);
    }
    PackageNode* load(const fs::path& file, const std::string& package, bool& ok) {
        auto* p = make<PackageNode>();
        p->name = Name::fromString(package);
        p->sname = package;
        ok = maker->loadPackage(p, make<PlainFile>(file.string()), false);
        return p;
    }
};
}  // namespace

// The package the file names after its version byte (so that real files
// load as themselves), or "p".
std::string packageOf(const uint8_t* data, size_t size) {
    if (size < 3) return "p";
    size_t n = size_t(data[1]) << 8 | data[2];
    if (n == 0 || n > 200 || size < 3 + n) return "p";
    std::string name(reinterpret_cast<const char*>(data + 3), n);
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '$')) return "p";
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string package = packageOf(data, size);
    fs::path file = dir() / "p" / "p.dependency";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    {
        Engine e;
        bool ok = false;
        PackageNode* p = e.load(file, package, ok);
        if (!ok) return 0;
        // The engine writes a package once its imports and references are
        // known; a file that lacks some is read, and built again, first.
        if (!p->impsCached || !p->refsCached) return 0;
        e.maker->storePackage(p);
    }
    Engine again;
    bool ok = false;
    again.load(file, package, ok);
    if (!ok) std::abort();  // what the engine wrote it must read
    return 0;
}
