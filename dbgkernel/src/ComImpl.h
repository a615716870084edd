// Base of the kernel's own COM objects: reference counting, interface lookup
// and aggregation on the platform's interface layer, with every
// QueryInterface, AddRef and Release traced (category COM).
#pragma once

#include <atomic>
#include <cstdint>

#include <platform/Com.h>

namespace dbk {

using platform::Guid;
using platform::HRESULT;
using platform::IInterface;

class ComImpl : public IInterface {
public:
    // The object's own, non-delegating IUnknown.
    class Unknown : public IInterface {
    public:
        explicit Unknown(ComImpl* owner) : owner(owner) {}
        ~Unknown() override;
        HRESULT QueryInterface(const Guid& iid, void** object) override;
        uint32_t AddRef() override;
        uint32_t Release() override;

        ComImpl* owner;
        std::atomic<uint32_t> refc{1};
        char magic[4] = {'u', 'n', 'k', '!'};
    };

    // outer: the controlling unknown of an aggregate, or null.
    explicit ComImpl(IInterface* outer = nullptr);
    ~ComImpl() override;

    // The public IUnknown forwards to the controlling unknown.
    HRESULT QueryInterface(const Guid& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // Deletes the object through its virtual destructor.
    virtual void destroy();
    // The object's interface for iid, or null; the base knows none.
    virtual IInterface* findInterface(const Guid& iid);

    Unknown* innerUnknown() { return &unknown_; }
    IInterface* controllingUnknown() const { return controlling_; }
    uint32_t refCount() const { return unknown_.refc.load(); }
    // Name of the most derived class, for trace lines.
    const char* className() const;

private:
    Unknown unknown_;
    IInterface* controlling_;
};

// Kernel objects handed to the IDE implement this next to their interfaces;
// ReleaseDbkIntf reaches them through it.
class DbkReleasable {
public:
    virtual void DbkRelease() = 0;
protected:
    virtual ~DbkReleasable() = default;
};

// Drops an object the IDE asks to delete: the interface is converted to the
// kernel object behind it and its DbkRelease is called. Null is reported as an
// internal error; a pointer that is no kernel object is ignored.
void ReleaseDbkIntf(IInterface* intf);

}  // namespace dbk
