// The exception-event breakpoint of a Java program: one per process, made by
// the process's setXEvBkPt. While it is verified every exception the agent
// reports asks the IDE (whenOccurs) whether the program stops; occurInfo
// describes the exception a stopped thread met. Option bit 0x2 asks the agent
// not to report caught exceptions at all.
#pragma once

#include <cstdint>

#include "DbkCom.h"
#include "DbkIntf.h"
#include "IBkPt.h"

namespace jvmdbk {

class JavaXEvBkPt12;

// What the process does for its exception breakpoint.
class JavaXEvHost {
public:
    virtual ~JavaXEvHost() = default;
    // The breakpoint's options changed.
    virtual void xevOptionsChanged() = 0;
    // The breakpoint goes: the process holds it no longer.
    virtual void xevGone(JavaXEvBkPt12* bp) = 0;
    // Fills the occurrence record of the thread's last exception; false when
    // the thread did not stop for one.
    virtual bool xevOccurrence(dbk::IDbkThread* thread, void* record) = 0;
    virtual bool hasJavaEvaluator() const = 0;
};

class JavaXEvBkPt12 : public dbk::IDbkXEvBkPt, public dbk::DbkCom, public dbk::IBkPt {
public:
    static constexpr uint32_t kNoCaught = 0x2;

    JavaXEvBkPt12(dbk::IProc* proc, JavaXEvHost* host, dbk::IDbkBkPtClntOps* ops);
    ~JavaXEvBkPt12() override;
    DBK_COM_FORWARD

    dbk::HRESULT getFlags(uint32_t* flags, uint32_t* options, dbk::DbkRc* rc) override;
    dbk::HRESULT setOpt(uint32_t bits, dbk::DbkRc* rc) override;
    dbk::HRESULT setEnable(uint32_t enable, dbk::DbkRc* rc) override;
    dbk::HRESULT isVerified(uint32_t* v) override;
    dbk::HRESULT isInvalid(uint32_t* v) override;
    dbk::HRESULT occurInfo(dbk::IDbkThread* thread, void* record, dbk::DbkRc* rc) override;
    dbk::IInterface* findInterface(const dbk::Guid& iid) override;
    void DbkRelease() override;

    // Verified as soon as the process has a Java evaluator.
    void verify() override;
    void unverify() override;
    void print() override;

    bool reportsCaught() const { return !(options & kNoCaught); }

private:
    JavaXEvHost* host_;
};

}  // namespace jvmdbk
