// A stand-in for the ORB's launcher runtime: prints each call and what it was
// handed; the tool's status is the number after "--status=" among the
// arguments. Built without QZXRuntime_launch (FAKE_QZX_NO_LAUNCH) it checks that
// no entry is called when one is missing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct Runtime {
    int status = 0;
};
}  // namespace

EXPORT void* QZXRuntime_create(const char* programPath) {
    std::printf("create %s\n", programPath);
    return new Runtime;
}

EXPORT int QZXRuntime_init(void* runtime, int* argc, char** argv) {
    std::printf("init argc=%d\n", *argc);
    for (int i = 0; i < *argc; ++i) {
        std::printf("argv[%d]=%s\n", i, argv[i]);
        if (std::strncmp(argv[i], "--status=", 9) == 0) static_cast<Runtime*>(runtime)->status = std::atoi(argv[i] + 9);
    }
    std::printf("argv[%d] is %s\n", *argc, argv[*argc] ? "set" : "null");
    return 0;
}

#ifndef FAKE_QZX_NO_LAUNCH
EXPORT int QZXRuntime_launch(void* runtime) {
    std::printf("launch\n");
    return static_cast<Runtime*>(runtime)->status;
}
#endif

EXPORT void QZXRuntime_destroy(void* runtime) {
    std::printf("destroy\n");
    delete static_cast<Runtime*>(runtime);
}
