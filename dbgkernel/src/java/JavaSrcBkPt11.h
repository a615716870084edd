// Source breakpoints of a JDK 1.1 program: the IDE's file and line become the
// first byte-code of the line in a loaded class, where the kernel writes the
// VM's breakpoint opcode (the replaced one is kept by the evaluator). Binding
// is tried again at every class load; a line without code, or in a class
// outside the user's program, makes the breakpoint invalid.
#pragma once

#include <cstdint>

#include "DbkCom.h"
#include "DbkRecords.h"
#include "IBkPt.h"
#include "JavaBase.h"

namespace jvmdbk {

class JavaSessionEvaluator11;

class JavaSrcBkPt11 : public dbk::IDbkSrcBkPt, public dbk::DbkCom, public dbk::IBkPt, public JavaSrcBkPt {
public:
    JavaSrcBkPt11(dbk::IDbkSrcBkPtClntOps* ops, JavaSessionEvaluator11* eval);
    ~JavaSrcBkPt11() override;
    DBK_COM_FORWARD

    dbk::HRESULT getFlags(uint32_t* flags, uint32_t* options, dbk::DbkRc* rc) override;
    dbk::HRESULT setOpt(uint32_t bits, dbk::DbkRc* rc) override;
    dbk::HRESULT setEnable(uint32_t enable, dbk::DbkRc* rc) override;
    dbk::HRESULT isVerified(uint32_t* v) override;
    dbk::HRESULT isInvalid(uint32_t* v) override;
    dbk::HRESULT nLocations(uint32_t* count) override;
    dbk::HRESULT getLocs(uint32_t* addrs, int32_t capacity, int32_t* count) override;
    dbk::IInterface* findInterface(const dbk::Guid& iid) override;
    void DbkRelease() override;

    void verify() override;
    void unverify() override;
    // A verified breakpoint stays as it is when a link unit comes.
    bool reVerify(uint32_t linkUnitId, bool added) override;

    // Writes the breakpoint opcode at the bound code (on) or the saved one back.
    void toggle(bool on);
    void setInvalid();

    dbk::IDbkSrcBkPtClntOps* clnt = nullptr;
    JavaSessionEvaluator11* eval;
    uint32_t codeAddr = 0;   // the patched byte-code, 0 while unbound
    dbk::CodePos pos{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

}  // namespace jvmdbk
