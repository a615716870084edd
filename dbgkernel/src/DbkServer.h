// The kernel's in-process COM server: its two classes, the class factory,
// the current session, registration, and the four exported entry points.
#pragma once

#include <string>

#include <platform/ComServer.h>

#include "DbkCom.h"

namespace dbk {

class IDbk;

inline constexpr Guid CLSID_DbkSession = {0xD0A074B3, 0xD28E, 0x11D2, {0x88, 0x5D, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
inline constexpr Guid CLSID_DbkAux = {0x4FFFFFCA, 0xFE77, 0x11D2, {0x83, 0x9F, 0x00, 0xC0, 0x4F, 0x6B, 0xC7, 0x36}};

struct DbkClassEntry {
    const Guid* clsid;
    HRESULT (*create)(IInterface* outer, DbkCom** object);
    const char* description;
    const char* progId;
    const char* viProgId;
};
extern const DbkClassEntry dbkClassTable[2];

class DbkCFactory : public ComImpl, public platform::IClassFactory {
public:
    explicit DbkCFactory(const DbkClassEntry* entry) : entry_(entry) {}
    HRESULT QueryInterface(const Guid& iid, void** o) override { return ComImpl::QueryInterface(iid, o); }
    uint32_t AddRef() override { return ComImpl::AddRef(); }
    uint32_t Release() override { return ComImpl::Release(); }
    IInterface* findInterface(const Guid& iid) override;
    HRESULT CreateInstance(IInterface* outer, const Guid& iid, void** object) override;
    HRESULT LockServer(int32_t lock) override;

private:
    const DbkClassEntry* entry_;
};

// The last session created, until it is destructed.
IDbk* dbkCurrentSession();
void dbkSetCurrentSession(IDbk* s);

// Writes (removes) the registry keys of both classes for the module at
// modulePath; answers the first failure.
HRESULT dbkRegisterServer(const std::string& modulePath);
HRESULT dbkUnregisterServer();

}  // namespace dbk

extern "C" {
__attribute__((visibility("default"))) platform::HRESULT DllGetClassObject(const platform::Guid& clsid,
                                                                           const platform::Guid& iid, void** ppv);
__attribute__((visibility("default"))) platform::HRESULT DllCanUnloadNow();
__attribute__((visibility("default"))) platform::HRESULT DllRegisterServer();
__attribute__((visibility("default"))) platform::HRESULT DllUnregisterServer();
}
