/*
 * Creates the kernel's COM objects through class factories and keeps the registry entries by which
 * they are found. DllGetClassObject looks the class id up in dbkClassTable and gives the matching
 * entry to a new factory, whose CreateInstance calls the entry's create function, then postCreate,
 * then asks for the wanted interface. The two classes are linked by g_current: creating a session
 * sets it, and the auxiliary object is taken from it, so a session has to exist first.
 * Registration and removal walk the same table.
 */
#include "DbkServer.h"

#include <new>

#include <platform/Registry.h>

#include "DbkTrace.h"
#include "IDbk.h"

namespace dbk {

using platform::E_NOINTERFACE;
using platform::S_OK;

namespace {

IDbk* g_current = nullptr;

HRESULT createSession(IInterface*, DbkCom** object) {
    auto* s = new (std::nothrow) IDbk;
    if (!s) return platform::E_OUTOFMEMORY;
    // The session becomes current before CreateInstance runs postCreate on it, so code reached
    // from there can already find it through dbkCurrentSession.
    dbkSetCurrentSession(s);
    *object = s;
    return S_OK;
}

// The auxiliary object of the current session, with a reference for the
// caller; there is none without a session.
HRESULT createAux(IInterface*, DbkCom** object) {
    IDbk* s = dbkCurrentSession();
    if (!s || !s->aux) {
        *object = nullptr;
        return platform::E_UNEXPECTED;
    }
    // CreateInstance releases whatever a create function hands it. The auxiliary object belongs to
    // an existing session, so without this AddRef that Release would take a reference the session
    // relies on.
    s->aux->AddRef();
    *object = s->aux;
    return S_OK;
}

// Puts the low 16 bits of a registry error into a failure HRESULT: error 5 becomes 0x80070005.
constexpr HRESULT fromRegistryError(long err) {
    return err == platform::REG_OK ? S_OK : HRESULT(0x80070000u | (uint32_t(err) & 0xFFFF));
}

std::string hkcr(const std::string& key) { return std::string(platform::registry::kClassesRoot) + "\\" + key; }

}  // namespace

const DbkClassEntry dbkClassTable[2] = {
    {&CLSID_DbkSession, createSession, "Corvane debugger kernel  session (root) interface", "Corvane.Dbk.1",
     "Corvane.Dbk"},
    {&CLSID_DbkAux, createAux, "Corvane debugger kernel auxiliary (internal) interface", "Corvane.DbkUax.1",
     "Corvane.DbkAux"},
};

IDbk* dbkCurrentSession() { return g_current; }
void dbkSetCurrentSession(IDbk* s) { g_current = s; }

IInterface* DbkCFactory::findInterface(const Guid& iid) {
    return iid == platform::IClassFactory::IID ? static_cast<platform::IClassFactory*>(this) : nullptr;
}

HRESULT DbkCFactory::CreateInstance(IInterface* outer, const Guid& iid, void** object) {
    if (!object) return platform::E_POINTER;
    *object = nullptr;
    // COM allows aggregation only when the outer object asks for IUnknown, as it needs the inner
    // object's own identity.
    if (outer && iid != IInterface::IID) return platform::CLASS_E_NOAGGREGATION;
    DbkCom* obj = nullptr;
    HRESULT hr = entry_->create(outer, &obj);
    // A create function that reports success without an object is turned into E_FAIL, so the code
    // below can use obj unchecked.
    if (platform::FAILED(hr) || !obj) return platform::FAILED(hr) ? hr : platform::E_FAIL;
    hr = obj->postCreate();
    if (platform::SUCCEEDED(hr)) hr = obj->innerUnknown()->QueryInterface(iid, object);
    // Drops the creation reference on success and failure alike. After success the caller holds
    // the one QueryInterface took.
    obj->Release();
    return hr;
}

HRESULT DbkCFactory::LockServer(int32_t lock) {
    if (lock) dbkServerLocks().fetch_add(1);
    else dbkServerLocks().fetch_sub(1);
    return S_OK;
}

HRESULT dbkRegisterServer(const std::string& modulePath) {
    if (modulePath.empty()) {
        DBK_ASSERT_TEXT("dwResult != 0");
        return platform::E_FAIL;
    }
    namespace reg = platform::registry;
    HRESULT result = S_OK;
    auto set = [&](const std::string& key, const std::string& value) {
        HRESULT hr = fromRegistryError(reg::SetValue(hkcr(key), "", value));
        // Only the first failure is kept; the remaining keys are still written.
        if (platform::SUCCEEDED(result)) result = hr;
    };
    for (const DbkClassEntry& e : dbkClassTable) {
        const std::string clsid = e.clsid->ToString();
        const std::string ck = "CLSID\\" + clsid;
        set(ck, e.description);
        set(ck + "\\InprocServer32", modulePath);
        set(ck + "\\ProgID", e.progId);
        set(ck + "\\VersionIndependentProgID", e.viProgId);
        set(e.viProgId, e.description);
        set(std::string(e.viProgId) + "\\CLSID", clsid);
        set(std::string(e.viProgId) + "\\CurVer", e.progId);
        set(e.progId, e.description);
        set(std::string(e.progId) + "\\CLSID", clsid);
    }
    return result;
}

HRESULT dbkUnregisterServer() {
    namespace reg = platform::registry;
    HRESULT result = S_OK;
    for (const DbkClassEntry& e : dbkClassTable) {
        for (const std::string& key : {"CLSID\\" + e.clsid->ToString(), std::string(e.viProgId), std::string(e.progId)}) {
            long err = reg::DeleteTree(hkcr(key));
            // A key that is already gone counts as removed, so unregistering twice still answers
            // S_OK.
            if (err == platform::REG_OK || err == platform::REG_NOT_FOUND) continue;
            DBK_ASSERT_TEXT("(lResult == ERROR_SUCCESS) || (lResult == ERROR_FILE_NOT_FOUND)");
            if (platform::SUCCEEDED(result)) result = fromRegistryError(err);
        }
    }
    return result;
}

}  // namespace dbk

using namespace dbk;

platform::HRESULT DllGetClassObject(const platform::Guid& clsid, const platform::Guid& iid, void** ppv) {
    if (iid != IInterface::IID && iid != platform::IClassFactory::IID) return E_NOINTERFACE;
    if (!ppv) return platform::E_POINTER;
    for (const DbkClassEntry& e : dbkClassTable) {
        if (*e.clsid != clsid) continue;
        auto* f = new (std::nothrow) DbkCFactory(&e);
        if (!f) {
            *ppv = nullptr;
            return platform::E_OUTOFMEMORY;
        }
        *ppv = static_cast<platform::IClassFactory*>(f);
        return S_OK;
    }
    return platform::CLASS_E_CLASSNOTAVAILABLE;
}

platform::HRESULT DllCanUnloadNow() {
    // Either count above zero keeps the module loaded: live objects, or locks taken through
    // LockServer.
    return dbkLiveObjects().load() > 0 || dbkServerLocks().load() > 0 ? platform::S_FALSE : S_OK;
}

platform::HRESULT DllRegisterServer() {
    // The function's own address identifies this shared object, so its path is registered and not
    // that of the host program.
    return dbkRegisterServer(platform::ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer)));
}

platform::HRESULT DllUnregisterServer() { return dbkUnregisterServer(); }
