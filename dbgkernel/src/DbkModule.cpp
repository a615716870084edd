// The kernel module: the server's entry points come from the session
// library; this unit keeps them in the shared object.
#include "DbkServer.h"

namespace {
[[maybe_unused]] const void* const kEntries[] = {
    reinterpret_cast<const void*>(&DllGetClassObject),
    reinterpret_cast<const void*>(&DllCanUnloadNow),
    reinterpret_cast<const void*>(&DllRegisterServer),
    reinterpret_cast<const void*>(&DllUnregisterServer),
};
}  // namespace
