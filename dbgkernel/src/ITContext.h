// Base of a thread's register context (IDbkTContext). The register record and
// its x86 meanings belong to the derived contexts.
#pragma once

#include <cstdint>

#include "DbkCom.h"
#include "DbkIntf.h"

namespace dbk {

class IThread;

class ITContext : public IDbkTContext, public DbkCom {
public:
    explicit ITContext(IThread* thread) : thread(thread) {}
    DBK_COM_FORWARD

    HRESULT faultCode(uint32_t* code) override {
        if (code) *code = faultCode_;
        return 0;
    }

    // Internal operations.
    virtual void convert() {}
    virtual bool get() = 0;
    virtual bool set() = 0;
    virtual bool isTraceFlag() = 0;
    virtual void setTraceFlag(bool on) = 0;
    virtual void adjustIpForAddrBreak() = 0;
    virtual void saveForCall() {}
    virtual uint32_t eip() = 0;
    // The register record; null when the registers cannot be read.
    virtual DbkRegs* registers() = 0;
    // Makes the context fetch the registers again on the next use.
    virtual void invalidate() { haveRegs = false; }
    IInterface* findInterface(const Guid& iid) override {
        return iid == IDbkTContext::IID ? static_cast<IDbkTContext*>(this) : DbkCom::findInterface(iid);
    }

    IThread* thread;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t faultCode_ = 0;
    bool haveRegs = false;
};

}  // namespace dbk
