/*
 * Routes the creation of a debuggee process to the back end its kind names, and releases the
 * shared state of those back ends at the end. The Java branches exist only when
 * TW_HAVE_JAVA_BACKEND is set.
 */
#include "ide/debugger/api/DebugBackEnds.h"

#include "ide/debugger/kernelclient/KernelClient.h"
#if TW_HAVE_JAVA_BACKEND
#include "ide/debugger/javabackend/JavaBackEnd.h"
#endif

namespace ide::debugger {

std::unique_ptr<ITDebugProcApi> CreateDebugProcApi(uint8_t kind, ITDebugProcCallback* callback,
                                                   const char* program, const char* arguments,
                                                   std::unique_ptr<TDebugEnvironment> environment,
                                                   const char* workingDirectory, const std::string& jdk,
                                                   const std::string& host) {
    switch (kind) {
        case kBackEndKernel:
            return CreateKernelProcess(callback, program, arguments, std::move(environment), workingDirectory, jdk);
#if TW_HAVE_JAVA_BACKEND
        case kBackEndJava:
        case kBackEndJava4:
            // Both Java kinds share this call, so kind is passed on to tell them apart; host goes
            // only to this back end.
            return CreateJavaProcess(callback, program, arguments, std::move(environment), workingDirectory, jdk,
                                     host, kind);
#endif
        // Without the Java back end, kinds 2 and 4 also end here, so callers must expect null.
        default:
            return nullptr;
    }
}

void FreeDebuggerBackEnds() {
    FreeKernelClient();
#if TW_HAVE_JAVA_BACKEND
    FreeJavaBackEnd();
#endif
}

}  // namespace ide::debugger
