// The kernel module: the server's entry points come from the session
// library; this unit keeps them in the shared object.
#include "DbkServer.h"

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

// Native programs are started by the native debuggee layer.
__attribute__((constructor)) static void installDebuggees() { dbk::dbkInstallNativeDebuggee(); }
