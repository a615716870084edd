// Base of a process's evaluators (one per language or symbol-table kind):
// kind, the link units it made, and the IDE's notifications about them.
#pragma once

#include <string>

#include <cstdint>

#include "CircList.h"
#include "DbkCom.h"
#include "DbkIntf.h"

namespace dbk {

class IProc;
class ILinkUnit;

// Whether the environment variable PELLO_NOJAVA (any value) switches Java
// debugging off; read once per loaded kernel and then kept.
bool JavaDebuggingSwitchedOff();
// Forgets what was read, so that tests can read the switch again.
void ForgetJavaDebuggingSwitch();

class IEvaluator : public IDbkEvaluator, public DbkCom, public ListLink {
public:
    IEvaluator(IProc* proc, uint32_t kind) : kind(kind), proc_(proc) {}
    DBK_COM_FORWARD

    HRESULT evalTy(uint32_t* k) override;
    HRESULT getLinkUnitIds(uint32_t* ids, uint32_t len, uint32_t* count) override;
    HRESULT isClassDerived(uint32_t, uint32_t, uint32_t* result) override;

    // Kind-specific operations.
    virtual uint32_t bindThread(class IThread*) { return 0; }
    virtual void handleNewPEFile(void* module) {}
    // A source breakpoint in a file this evaluator serves: made, listed with
    // the process and answered in b (true); false leaves it to the process.
    virtual bool newSrcBkPt(struct IDbkSrcBkPtClntOps*, uint32_t /*createDisabled*/, IDbkSrcBkPt** /*b*/) {
        return false;
    }
    // Puts back the bytes the evaluator patched into the program's code in
    // [addr, addr + n) of a read, so that readers see the program's own.
    virtual void hideCodePatches(uint32_t /*addr*/, uint8_t* /*buf*/, uint32_t /*n*/) {}
    // The exception a thread stopped for, for the exception breakpoint's
    // occurInfo: {32-bit kind, 256-byte text} filled and true, else false.
    virtual bool exceptionInfo(class IThread* /*thread*/, void* /*record*/) { return false; }
    // A thread this evaluator made that no host thread names as the one it
    // interprets, found by the id the IDE knows it by; null when none.
    virtual class IThread* threadById(uint32_t /*dbkThreadId*/) { return nullptr; }
    // The thread this evaluator made that runs on the host thread, for a host
    // thread that does not name it itself; null when none.
    virtual class IThread* interpThreadOf(class IThread* /*host*/) { return nullptr; }
    // The text of the program's exit record when this evaluator names the
    // program (a Java program, not its VM host); empty: the process's path.
    virtual std::string exitText(uint32_t /*exitCode*/) { return {}; }
    // The source position of a code address of this evaluator's own kind
    // that lies in no module (a Java code address), in the IDE's numbering.
    virtual bool sourceLineAt(uint32_t /*addr*/, CodePos* /*pos*/) { return false; }
    // Asked of a process's Java evaluator at the program's first instruction:
    // whether it takes the process over (true), or Java debugging is switched
    // off and the program is debugged as a native one. Sets askedAtStart.
    bool takesOverAtStart();
    bool askedAtStart = false;
    virtual void dropUnits(uint32_t flag) { if (!flag) freeAllLinkUnits(); }
    virtual void addLinkUnit(ILinkUnit* unit);
    virtual void removeLinkUnit(ILinkUnit* unit);
    virtual IProc* process() { return proc_; }
    void DbkRelease() override;
    IInterface* findInterface(const Guid& iid) override;

    void freeAllLinkUnits();
    ILinkUnit* findLinkUnitByKey(uint32_t key);

    uint32_t kind;
    ILinkUnit* lastFound = nullptr;
    RefList linkUnits;            // ILinkUnit*
    uint32_t linkUnitCount = 0;
    IDbkEvaluatorClntOps* clntOps = nullptr;

private:
    IProc* proc_;
};

}  // namespace dbk
