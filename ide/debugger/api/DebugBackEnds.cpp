#include "ide/debugger/api/DebugBackEnds.h"

#include "ide/debugger/kernelclient/KernelClient.h"

namespace ide::debugger {

std::unique_ptr<ITDebugProcApi> CreateDebugProcApi(uint8_t kind, ITDebugProcCallback* callback,
                                                   const char* program, const char* arguments,
                                                   std::unique_ptr<TDebugEnvironment> environment,
                                                   const char* workingDirectory, const std::string& jdk,
                                                   const std::string& host) {
    switch (kind) {
        case kBackEndKernel:
            return CreateKernelProcess(callback, program, arguments, std::move(environment), workingDirectory, jdk);
        // The Java back end (kinds 2 and 4) is not part of this build.
        default:
            return nullptr;
    }
}

void FreeDebuggerBackEnds() { FreeKernelClient(); }

}  // namespace ide::debugger
