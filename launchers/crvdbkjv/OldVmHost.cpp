#include "crvdbkjv/OldVmHost.h"

#include <cstdio>
#include <string>

#include "platform/ConfiguredLibrary.h"
#include "platform/FloatingPoint.h"

namespace launchers {

int RunOldVmHost(int argc, char** argv) {
    // There is no console window of our own to minimise here: the kernel's
    // view of the host is its process, not a window.
    platform::SetX87ControlWord(kOldVmControlWord, kOldVmControlMask);

    std::string error;
    auto runtime = platform::LoadConfiguredLibrary("the old VM runtime (JAVAI)", "TW_JAVAI",
                                                   platform::BesideProgram("libjavai.so"), error);
    if (!runtime) {
        std::fprintf(stderr, "crvdbkjv: %s\n", error.c_str());
        return 1;
    }
    auto* javaMain = runtime->Function<JavaMainEntry>("java_main", error);
    if (!javaMain) {
        std::fprintf(stderr, "crvdbkjv: the old VM runtime '%s' has no entry java_main\n", runtime->Path().c_str());
        return 1;
    }
    return javaMain(argc, argv);
}

}  // namespace launchers
