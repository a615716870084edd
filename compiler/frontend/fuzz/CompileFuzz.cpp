// libFuzzer entry for the whole compiler: each input is one source file,
// compiled through the tool driver (attribution, lowering, code generation
// and class writing included) against the stub library named by
// TW_JDK_STUBS. Built only with -DTW_FRONTEND_FUZZ=ON and clang; run it from
// a scratch directory with a corpus of Java sources.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/frontend/tool/Main.h"
#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Object.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/SystemProperties.h"

using namespace compiler;

namespace {
std::filesystem::path scratch;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* stubs = std::getenv("TW_JDK_STUBS");
    if (stubs == nullptr || *stubs == '\0') {
        std::fprintf(stderr, "set TW_JDK_STUBS to the stub library (build/.../lib/jdkstubs.jar)\n");
        std::exit(2);
    }
    SystemProperties::set("sun.boot.class.path", stubs);
    scratch = std::filesystem::temp_directory_path() / ("tw_compile_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / "out");
    SystemProperties::set("java.class.path", scratch.string());
    // The compiler's messages are not the point: keep them off the terminal.
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::filesystem::path file = scratch / "A.java";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    resetCompilerState();
    Main::main({"-nowarn", "-d", (scratch / "out").string(), file.string()});
    Main::resetAfterRun();
    Zone::setCurrent(previous);
    return 0;
}
