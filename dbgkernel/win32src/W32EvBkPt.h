// The exception-event breakpoint of a native debuggee: while it is planted,
// every fault of the program asks the IDE (whenOccurs, stop preset to 1);
// an answer of 1 makes the stop at the fault the breakpoint's (XEV), 0
// leaves it a plain fault stop.
#pragma once

#include <cstdint>

#include "DbkCom.h"
#include "IBkPt.h"

namespace dbk {

class W32Proc;

class W32XEvBkPt : public IDbkXEvBkPt, public DbkCom, public IBkPt {
public:
    W32XEvBkPt(W32Proc* proc, IDbkBkPtClntOps* ops);
    ~W32XEvBkPt() override;
    DBK_COM_FORWARD

    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* v) override;
    HRESULT isInvalid(uint32_t* v) override;
    HRESULT occurInfo(IDbkThread* thread, void* record, DbkRc* rc) override;
    IInterface* findInterface(const Guid& iid) override;
    void DbkRelease() override;

    void verify() override;
    void unverify() override;
    void print() override;

    // A fault at addr in thread t: true when the IDE stops the thread.
    bool faultOccurs(uint32_t addr, IThread* t);

private:
    W32Proc* w32_;
};

// The memory checker's event breakpoint. The checker's library (SR32.DLL)
// does not exist for this platform, so the breakpoint is accepted and stays
// unverified: each verification pass looks for the library among the
// loaded modules and finds none.
class W32SREvBkPt : public IDbkSREvBkPt, public DbkCom, public IBkPt {
public:
    W32SREvBkPt(W32Proc* proc, IDbkBkPtClntOps* ops);
    ~W32SREvBkPt() override;
    DBK_COM_FORWARD

    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* v) override;
    HRESULT isInvalid(uint32_t* v) override;
    IInterface* findInterface(const Guid& iid) override;
    void DbkRelease() override;
    void verify() override;
    void unverify() override;

private:
    W32Proc* w32_;
};

}  // namespace dbk
