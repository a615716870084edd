// In-process COM servers: the class-factory interface, the four entry points
// a server library exports, and creation of an object by class identifier
// through the registry store (HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32
// names the library by absolute path).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Com.h"

namespace platform {

struct IClassFactory : IInterface {
    static constexpr Guid IID = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    virtual HRESULT CreateInstance(IInterface* outer, const Guid& iid, void** object) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;
};

// The entry points of a server library (extern "C").
using DllGetClassObjectFn = HRESULT(const Guid& clsid, const Guid& iid, void** object);
using DllCanUnloadNowFn = HRESULT();
using DllRegisterServerFn = HRESULT();
using DllUnregisterServerFn = HRESULT();

// The registry text of a class key: "CLSID\{XXXXXXXX-...}".
std::string ClassKey(const Guid& clsid);

// Creates an object of the registered class: finds the server's path in the
// registry store, loads it once (by absolute path only), asks its
// DllGetClassObject for the factory and the factory for the interface.
// REGDB_E_CLASSNOTREG when the class is not registered or its path is not
// absolute; E_FAIL when the library cannot be loaded or lacks the entry
// point (error says why); else the server's result.
HRESULT CoCreateInstance(const Guid& clsid, IInterface* outer, const Guid& iid, void** object,
                         std::string& error);
// Calls an entry point of a server library, loading it by absolute path
// when it is not loaded yet ("DllRegisterServer", "DllUnregisterServer",
// "DllCanUnloadNow"); E_FAIL with error when it cannot be reached.
HRESULT CallServerEntry(const std::string& absolutePath, const char* entry, std::string& error);
// Unloads every loaded server whose DllCanUnloadNow answers S_OK; answers
// how many stay loaded.
int CoFreeUnusedLibraries();

// The absolute path of the shared object (or program) that holds address.
std::string ModuleFileName(const void* address);

}  // namespace platform
