// A stand-in for the old VM runtime: java_main prints what it was handed and
// the floating-point control word it runs under; "--exit=N" picks its result.
// Built without java_main (FAKE_JAVAI_NO_ENTRY) it checks that a missing entry
// is never called.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FloatingPoint.h"

#ifndef FAKE_JAVAI_NO_ENTRY
extern "C" __attribute__((visibility("default"))) int java_main(int argc, char** argv) {
    std::printf("java_main argc=%d\n", argc);
    int code = 0;
    for (int i = 0; i < argc; ++i) {
        std::printf("argv[%d]=%s\n", i, argv[i]);
        if (std::strncmp(argv[i], "--exit=", 7) == 0) code = std::atoi(argv[i] + 7);
    }
    std::printf("fpcw=0x%04x\n", platform::X87ControlWord() & 0xF3F);
    return code;
}
#else
extern "C" __attribute__((visibility("default"))) int java_start(int, char**) { return 0; }
#endif
