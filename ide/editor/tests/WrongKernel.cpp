// A kernel library whose EK_INIT accepts no version.
#include <editkernel/EkKernel.h>

// C linkage and default visibility let a lookup by name find the function. The null result is what
// a loader has to take as a refused version.
extern "C" __attribute__((visibility("default"))) EkKernel* EK_INIT(uint8_t, uint8_t, EkCharTestProc, EkCharTestProc,
                                                                    EkCharTestProc, EkCharTestProc, EkCharTestProc,
                                                                    EkCharMapProc, EkCharMapProc, EkMoveProc,
                                                                    EkFreeProc, EkAllocProc, uint32_t) {
    return nullptr;
}
