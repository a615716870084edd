#include "ide/debugger/api/DebugBackEnds.h"

namespace ide::debugger {

std::unique_ptr<ITDebugProcApi> CreateDebugProcApi(uint8_t kind, ITDebugProcCallback* callback,
                                                   const char* program, const char* arguments,
                                                   std::unique_ptr<TDebugEnvironment> environment,
                                                   const char* workingDirectory, const std::string& jdk,
                                                   const std::string& host) {
    return nullptr;
}

void FreeDebuggerBackEnds() {}

}  // namespace ide::debugger
