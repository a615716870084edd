// Source breakpoints of a JDK 1.2 program: the IDE's file and line become a
// class, method and code location when a loaded class carries code on that
// line, and the agent sets the breakpoint in the VM. Binding is tried again
// after every class load; a set or clear that the agent cannot take now (the
// program runs) is queued and the agent is interrupted to come for it. A
// breakpoint counts as verified only once the agent has answered that it set
// it. The kernel's own breakpoints (the stop at main) are internal records.
#pragma once

#include <cstdint>
#include <deque>

#include "DbkCom.h"
#include "DbkRecords.h"
#include "IBkPt.h"
#include "JavaBase.h"

namespace jvmdbk {

class JavaEvaluator12;
class JavaClass12;
class JavaMethod12;
struct JavaSourceFile12;
class InternalJavaSrcBkPt12;

class JavaSrcBkPt12 : public dbk::IDbkSrcBkPt, public dbk::DbkCom, public dbk::IBkPt, public JavaSrcBkPt {
public:
    JavaSrcBkPt12(dbk::IDbkSrcBkPtClntOps* ops, JavaEvaluator12* eval);
    ~JavaSrcBkPt12() override;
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

    // Binds and sets the breakpoint when its file and line have code.
    void verify() override;
    void unverify() override;
    // Verified breakpoints stay as they are when classes come.
    bool reVerify(uint32_t linkUnitId, bool added) override;
    void print() override;

    // Sets (on) or clears the breakpoint in the VM, at once or queued.
    void toggle(bool on);
    // The agent's answer to a set that was queued.
    void setAnswered(bool ok);
    // True when the bound location is the one the agent reported.
    bool isAt(uint32_t classRef, uint32_t methodId, uint64_t location) const;
    // The IDE's file name (or the internal record's) and line.
    const char* fileName() const;
    uint32_t line() const;
    bool awaitingAnswer() const { return awaiting_; }

    dbk::IDbkSrcBkPtClntOps* clnt = nullptr;
    JavaEvaluator12* eval;
    InternalJavaSrcBkPt12* internal = nullptr;
    JavaClass12* cls = nullptr;
    JavaMethod12* method = nullptr;
    uint64_t location = ~0ull;
    dbk::CodePos pos{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t nLocs = 0;

private:
    // Verified (and invalid or not), told to the IDE with the next pass.
    void settle(bool isInvalid);
    bool awaiting_ = false;  // a queued set has not been answered yet
};

// Sets and clears waiting for the agent, oldest first.
class PendingBkPts {
public:
    struct PendingBkPt {
        uint32_t classRef;
        uint32_t methodId;
        uint64_t location;
        bool set;
        JavaSrcBkPt12* bkpt;  // told of the answer to a set; null once it went
    };
    void add(uint32_t classRef, uint32_t methodId, uint64_t location, bool set, JavaSrcBkPt12* bp);
    // Sends and removes every record; the channel must take commands.
    void apply(JavaEvaluator12* eval);
    // The breakpoint goes: its records are still sent, without an answer.
    void forget(JavaSrcBkPt12* bp);
    bool empty() const { return list_.empty(); }
    size_t size() const { return list_.size(); }
    const PendingBkPt& at(size_t i) const { return list_[i]; }

private:
    std::deque<PendingBkPt> list_;
};

// A breakpoint the kernel sets for itself: its hits stop the program (or go
// to its handler).
class InternalJavaSrcBkPt12 {
public:
    class CallBacks : public dbk::IDbkSrcBkPtClntOps, public dbk::DbkCom {
    public:
        explicit CallBacks(InternalJavaSrcBkPt12* rec) : rec(rec) {}
        DBK_COM_FORWARD
        dbk::HRESULT whenOccurs(uint32_t addr, dbk::IDbkThread* thread, uint32_t* stop) override;
        dbk::HRESULT onVerified(uint32_t verified, uint32_t invalid) override;
        dbk::HRESULT getFn(const char** fileName) override;
        dbk::HRESULT getLn(uint32_t* line) override;
        dbk::IInterface* findInterface(const dbk::Guid& iid) override;
        InternalJavaSrcBkPt12* rec;
    };

    InternalJavaSrcBkPt12(JavaSourceFile12* file, uint32_t line, dbk::IProc* proc);
    ~InternalJavaSrcBkPt12();

    JavaSrcBkPt12* bkpt = nullptr;  // one reference held here
    JavaSourceFile12* file;
    uint32_t line;
    dbk::IProc* process;
    CallBacks* callbacks;
};

}  // namespace jvmdbk
