/*
 * Finds in-process COM servers through the registry, loads their libraries and calls their
 * exported entry points. CoCreateInstance goes from the class key to a library path, then to the
 * class factory and the object, while CallServerEntry is given the path directly. Both share one
 * map from path to loaded library, guarded by one mutex. CoFreeUnusedLibraries drops the libraries
 * that report they can unload.
 */
#include "platform/ComServer.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"

namespace platform {

namespace {
std::mutex g_lock;
std::map<std::string, std::unique_ptr<DynamicLibrary>>& servers() {
    static std::map<std::string, std::unique_ptr<DynamicLibrary>> s;
    return s;
}

// The caller must hold g_lock. A failed load is not remembered, so a later call tries again.
DynamicLibrary* loaded(const std::string& path, std::string& error) {
    auto& s = servers();
    auto it = s.find(path);
    if (it != s.end()) return it->second.get();
    auto lib = DynamicLibrary::Load(path, error);
    if (!lib) return nullptr;
    return (s[path] = std::move(lib)).get();
}
}  // namespace

std::string ClassKey(const Guid& clsid) { return "CLSID\\" + clsid.ToString(); }

HRESULT CoCreateInstance(const Guid& clsid, IInterface* outer, const Guid& iid, void** object,
                         std::string& error) {
    if (!object) return E_POINTER;
    *object = nullptr;
    std::string path;
    if (registry::GetValue(std::string(registry::kClassesRoot) + "\\" + ClassKey(clsid) + "\\InprocServer32",
                           "", path) != REG_OK ||
        path.empty() || path[0] != '/') {
        error = "class " + clsid.ToString() + " is not registered";
        return REGDB_E_CLASSNOTREG;
    }
    // Held through CreateInstance so that CoFreeUnusedLibraries cannot unload the library midway.
    // The mutex is not recursive, so a server must not call back into these functions from here.
    std::lock_guard<std::mutex> g(g_lock);
    DynamicLibrary* lib = loaded(path, error);
    if (!lib) return E_FAIL;
    auto* get = lib->Function<DllGetClassObjectFn>("DllGetClassObject", error);
    if (!get) return E_FAIL;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IClassFactory::IID, reinterpret_cast<void**>(&factory));
    // A success code with a null factory is turned into E_FAIL.
    if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_FAIL;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

HRESULT CallServerEntry(const std::string& absolutePath, const char* entry, std::string& error) {
    std::lock_guard<std::mutex> g(g_lock);
    DynamicLibrary* lib = loaded(absolutePath, error);
    if (!lib) return E_FAIL;
    auto* fn = lib->Function<HRESULT()>(entry, error);
    if (!fn) return E_FAIL;
    return fn();
}

int CoFreeUnusedLibraries() {
    std::lock_guard<std::mutex> g(g_lock);
    auto& s = servers();
    for (auto it = s.begin(); it != s.end();) {
        // A library without this export stays loaded.
        auto* can = reinterpret_cast<DllCanUnloadNowFn*>(it->second->Symbol("DllCanUnloadNow"));
        if (can && can() == S_OK) it = s.erase(it);
        else ++it;
    }
    return int(s.size());
}

std::string ModuleFileName(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    char real[PATH_MAX];
    if (realpath(info.dli_fname, real)) return real;
    return info.dli_fname;
}

}  // namespace platform
