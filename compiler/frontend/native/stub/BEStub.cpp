// The back end of the shipped tools: there is no native code generator, so
// every operation but init raises InternalError at once, reading no argument
// and keeping nothing. A native run therefore stops at its first call.
#include "compiler/frontend/native/BE.h"

namespace compiler::native {

const bool BE::nativeBackend = false;

namespace {
[[noreturn]] void unavailable() { throw InternalError(); }
}  // namespace

void BE::init() {}

#define TW_BE_STUB(result, name, params) \
    result BE::name params { unavailable(); }
TW_BE_OPERATIONS(TW_BE_STUB)
#undef TW_BE_STUB

}  // namespace compiler::native
