// The kernel module: the server's entry points come from the session
// library; this unit keeps them in the shared object.
#include <string>

#include "DbkServer.h"
#include "JavaProc.h"
#include "JavaProc11.h"
#include "platform/ComServer.h"
#include "platform/HostProcess.h"

namespace dbk {
void dbkInstallNativeDebuggee();
}

namespace {
[[maybe_unused]] const void* const kEntries[] = {
    reinterpret_cast<const void*>(&DllGetClassObject),
    reinterpret_cast<const void*>(&DllCanUnloadNow),
    reinterpret_cast<const void*>(&DllRegisterServer),
    reinterpret_cast<const void*>(&DllUnregisterServer),
};
}  // namespace

// Native programs are started by the native debuggee layer, Java programs
// under the debug agent that sits next to this module; with the Java
// back-end option at 3, under the old VM host beside the program that hosts
// the kernel.
__attribute__((constructor)) static void installDebuggees() {
    dbk::dbkInstallNativeDebuggee();
    std::string dir = platform::ModuleFileName(reinterpret_cast<const void*>(&installDebuggees));
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
    if (!dir.empty()) jvmdbk::dbkInstallJavaDebuggee(dir + "/libvmprobe42.so");
    std::string host = platform::HostProgramPath();
    const size_t end = host.rfind('/');
    if (end != std::string::npos) jvmdbk::dbkInstallJava11Debuggee(host.substr(0, end) + "/crvdbkjv");
}
