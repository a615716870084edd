// Source breakpoints of a native debuggee. The IDE names a file and a line
// through its callbacks; every loaded module whose link unit has debug
// information is asked for the code addresses of that line, and each address
// gets an address break and one location record. A location counts only
// once its int3 is really in the debuggee. Modules that come bind the
// breakpoint again; a module that goes takes its locations with it.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkCom.h"
#include "IBkPt.h"

namespace dbk {

class W32Proc;
class ILinkUnit;
class AddrBreakHndlr;
class W32SrcBkPt;

// One code location of a source breakpoint; records are pooled per process
// and reused once their owner gave them up (owner null).
struct SrcBkPtLoc {
    uint32_t fileIndex = 0;
    uint32_t line = 0;
    uint32_t symTabIndex = 0;   // the link unit's lookup key
    uint32_t addr = 0;
    AddrBreakHndlr* handler = nullptr;
    W32SrcBkPt* owner = nullptr;
};

class W32SrcBkPt : public IDbkSrcBkPt, public DbkCom, public IBkPt {
public:
    W32SrcBkPt(W32Proc* proc, IDbkSrcBkPtClntOps* ops);
    ~W32SrcBkPt() override;
    DBK_COM_FORWARD

    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* v) override;
    HRESULT isInvalid(uint32_t* v) override;
    HRESULT nLocations(uint32_t* count) override;
    HRESULT getLocs(uint32_t* addrs, int32_t capacity, int32_t* count) override;
    IInterface* findInterface(const Guid& iid) override;
    void DbkRelease() override;

    void verify() override;
    void unverify() override;
    bool reVerify(uint32_t linkUnitId, bool added) override;
    void print() override;

    // Adds the locations one link unit has for the file and line.
    void bindToSymTab(ILinkUnit* unit);
    // The address break's callback of every location: the IDE decides.
    static uint32_t addrBreakCallBack(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);

    const std::vector<SrcBkPtLoc*>& locations() const { return locs_; }

private:
    static int lineCodeCallBack(uint32_t addr);
    void addLoc(uint32_t fileIndex, uint32_t line, uint32_t symTab, uint32_t addr);
    void dropLoc(SrcBkPtLoc* loc);
    W32Proc* w32_;
    IDbkSrcBkPtClntOps* srcOps_;
    std::vector<SrcBkPtLoc*> locs_;   // in the order they were bound
};

}  // namespace dbk
