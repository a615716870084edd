// The session's cross-process step map: transactions with which stepping
// follows a call from one process into another, and the list of generated
// source files that stepping does not stop in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DbkClntOps.h"
#include "VecBase.h"

namespace dbk {

class IProc;
class IThread;

class CrossProcStepMap {
public:
    struct Item {
        IProc* proc;
        IThread* thread;
        void* handler;     // the step that left through the call (its creator)
        uint32_t trans;
        void* endHandler = nullptr;   // the step that goes on on the other side
        void* rpcHandler = nullptr;   // the RPC handler that linked it
    };

    CrossProcStepMap();
    // 0x80000000, 0x80000001, ...
    uint32_t newTransaction();
    void addItem(IProc* proc, IThread* thread, void* handler, uint32_t trans);
    Item* find(uint32_t trans);
    bool delItem(uint32_t trans);

    // The name after its last backslash. With search: true when listed (no
    // add). Otherwise false when search was asked, true when not; add lists it.
    bool isAGeneratedSourceFile(const char* name, bool add, bool search);
    // Whether the position lies in a generated file; files of the IDL
    // compiler ("...hh") and their companions are listed on the way.
    bool isAGeneratedSourceFile(const CodePos& pos, IProc* proc);
    const std::vector<std::string>& generatedFiles() const { return generated_; }

private:
    struct Elem : VecElem {
        explicit Elem(const Item& i) : item(i) {}
        uint32_t key(uint32_t) const override { return item.trans; }
        Item item;
    };
    IndexedVecOf<VecElem*> items_;
    uint32_t counter_ = 0;
    std::vector<std::string> generated_;
};

}  // namespace dbk
