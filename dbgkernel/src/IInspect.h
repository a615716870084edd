// Base of inspectors (data views made on a thread): whether their results are
// still available, and the result word of the function call that fills them.
#pragma once

#include <cstdint>

#include "DbkCom.h"
#include "DbkIntf.h"

namespace dbk {

class IThread;
class IProc;

class IInspect : public IDbkInspect, public DbkCom {
public:
    explicit IInspect(IThread* thread);
    // A sub-inspector copies its parent's state.
    IInspect(IInspect* parent);
    DBK_COM_FORWARD

    HRESULT resultsAvailable(DbkRc* rc) override;
    void DbkRelease() override;
    IInterface* findInterface(const Guid& iid) override;
    // A function call run for the inspector finished.
    void updateResult(uint32_t value, bool keepValue);

    IThread* thread;
    IProc* proc;
    uint32_t unavailable = 0;
    DbkRc result = DbkRc::ok();
    uint32_t value = 0;
};

}  // namespace dbk
