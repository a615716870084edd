// Statement steps of a native thread: run until the thread reaches the first
// instruction of another source line. Straight-line code of three or more
// instructions runs to its end under a temporary breakpoint bound to the
// thread; shorter stretches are single-stepped. A call is stepped over by a
// breakpoint at its return address (a deeper activation of a recursive call
// passes it) or traced into; code without source is left by running to the
// call's return address, or, when asked, to any function with source.
#pragma once

#include <cstdint>

#include "DbkClntOps.h"
#include "EvHndlr.h"

namespace dbk {

class W32Thread;
class AddrBreakHndlr;

class StmtStepHndlr : public EvHndlr {
public:
    StmtStepHndlr(W32Thread* t, bool stepInto, bool runTo1stSource);
    // Leaves its cross-process step item: a creator clears itself there; an
    // end handler removes the item and cancels the creator.
    ~StmtStepHndlr() override;
    IThread* thread() override;
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;
    void print() override;

    // Walks the straight-line code of the statement from addr; end is the
    // first transfer instruction, the first instruction of another line, or
    // (traceCalls) the instruction after a call. Answers the instructions walked.
    int findBasicBlock(uint32_t addr, bool traceCalls, uint32_t& end);

    bool stepsInto() const { return stepInto_; }
    // The cross-process step this handler started (creator) or ends.
    void setCrossProcItem(uint32_t trans, bool creator) {
        crossTrans_ = trans;
        crossCreator_ = creator;
        hasCrossItem_ = true;
    }
    // Cancelled by the other side of a cross-process step. A thread that
    // runs cannot have its breakpoints pulled (the emulator's stub does not
    // take memory writes then): the cancel then waits until it stands.
    void crossCancel();
    bool cancelPending() const { return cancelPending_; }

private:
    struct Place {
        CodePos pos;
        uint32_t lineStart = 0;
        bool atSource = false;
    };
    Place placeOf(uint32_t addr);
    bool samePlace(uint32_t addr, const Place& p) const;
    // Decodes one instruction: its length and transfer class; false when unreadable.
    bool decode(uint32_t addr, uint32_t& len, uint8_t& xfer);
    uint32_t esp();
    static uint32_t stepBreakCallback(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);
    bool plantRet(uint32_t addr);
    void removeRet();
    void singleStep();
    void runAll();
    void waitForSource();
    void finish(uint32_t err, bool stop);
    // The shared ends of the algorithm: derive the next stop, or leave code without source.
    uint32_t plant(uint32_t cur, const Place& here);
    uint32_t noSource(uint32_t cur);
    uint32_t deriveFrom(uint32_t cur, const Place& here);

    W32Thread* thread_;
    AddrBreakHndlr* retBreakpoint_ = nullptr;
    uint32_t retAddr_ = 0;          // where retBreakpoint_ is planted
    CodePos startPos_{};
    bool haveSourceAtStart_ = false;
    uint32_t startAddr_ = 0;
    uint32_t callRetAddr_ = 0;
    uint32_t callEsp_ = 0;
    bool runTo1stSource_;
    bool stepInto_;
    bool blockEnd_ = false;
    uint32_t crossTrans_ = 0;
    bool crossCreator_ = false;
    bool hasCrossItem_ = false;
    bool cancelPending_ = false;
};

}  // namespace dbk
