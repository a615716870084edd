// COM base of every kernel object handed to the IDE, and the server's
// counters: live objects (every DbkCom) and server locks (LockServer). The
// host may unload the kernel when both are 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "ComImpl.h"

namespace dbk {

class DbkCom : public ComImpl, public DbkReleasable {
public:
    explicit DbkCom(IInterface* outer = nullptr);
    ~DbkCom() override;

    // Hook run by the class factory after creation; a failure frees the object.
    virtual HRESULT postCreate() { return platform::S_OK; }
    // Called when the IDE gives the object back or its owner drops it;
    // classes drop their callbacks and references first.
    void DbkRelease() override { Release(); }
};

// Live kernel objects and server locks of the module.
std::atomic<int32_t>& dbkLiveObjects();
std::atomic<int32_t>& dbkServerLocks();

// Forwards the three IUnknown methods of a face to the DbkCom base.
#define DBK_COM_FORWARD                                                                      \
    ::platform::HRESULT QueryInterface(const ::platform::Guid& iid, void** o) override {     \
        return ::dbk::ComImpl::QueryInterface(iid, o);                                       \
    }                                                                                        \
    uint32_t AddRef() override { return ::dbk::ComImpl::AddRef(); }                          \
    uint32_t Release() override { return ::dbk::ComImpl::Release(); }

}  // namespace dbk
