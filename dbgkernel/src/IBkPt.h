// Breakpoint objects the IDE asks a process for. Every breakpoint sits in
// exactly one of its process's two lists: verified (planted in the debuggee
// now) or unverified (waiting for code, disabled, or after the debuggee
// ended). The verification passes move breakpoints between the lists and
// tell the IDE of changes through the breakpoint's callbacks.
#pragma once

#include <cstdint>

#include "CircList.h"
#include "DbkClntOps.h"
#include "DbkCom.h"
#include "DbkIntf.h"

namespace dbk {

class IProc;
class IThread;
class IDbk;
class AddrBreakHndlr;

class IBkPt : public ListLink {
public:
    explicit IBkPt(IProc* proc);
    ~IBkPt() override = default;
    // Tries to plant; the kind sets verified (and invalid, changed), then
    // calls IBkPt::verify to move between the lists.
    virtual void verify();
    // Takes the breakpoint out; the kind clears verified first.
    virtual void unverify();
    // A link unit appeared (added) or is going; false asks the caller to
    // unverify after its pass. By default: out now, planted again by the
    // pass that follows.
    virtual bool reVerify(uint32_t linkUnitId, bool added);
    virtual void print();

    void setEnable(uint32_t enable);
    // Out of the unverified list for good (before the object goes).
    void unList();
    void unverifyIfListed();

    uint32_t verified = 0;
    uint32_t invalid = 0;
    uint32_t changed = 0;
    uint32_t flags = 1;
    uint32_t options = 0;
    uint32_t enabled = 1;
    IProc* process;   // null once the kernel gave the object up
    IDbk* session;
    IDbkBkPtClntOps* callbacks = nullptr;
};

// Access of an address breakpoint.
enum : uint32_t { AddrBkPt_READ = 0, AddrBkPt_WRITE = 1, AddrBkPt_EXEC = 2 };

class IAddrBkPt : public IBkPt, public IDbkAddrBkPt, public DbkCom {
public:
    IAddrBkPt(IProc* proc, IDbkBkPtClntOps* ops, uint32_t addr, uint32_t length, uint32_t access);
    ~IAddrBkPt() override;
    DBK_COM_FORWARD

    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* v) override;
    HRESULT isInvalid(uint32_t* v) override;
    HRESULT occurInfo(uint32_t* effAddr, uint32_t* write, uint32_t* valid) override;
    IInterface* findInterface(const Guid& iid) override;

    void verify() override;
    void unverify() override;
    void print() override;
    void DbkRelease() override;

    // The address break's callback of a planted code breakpoint: the IDE
    // decides through whenOccurs whether the thread stops.
    static uint32_t addrBreakCallBack(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);

    uint32_t addr;
    uint32_t access;
    uint32_t length;
    AddrBreakHndlr* handler = nullptr;
    uint32_t inDebugRegister = 0;
    struct { uint32_t valid = 0, effAddr = 0, write = 0; } occur;
};

}  // namespace dbk
