// The factory that picks a debug process's back end by its kind, and the
// release of the back ends' root objects when the debugger controller goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/api/DebugApi.h"

namespace ide::debugger {

// Back-end kinds: 1 the kernel client, 2 and 4 the Java back end.
enum : uint8_t { kBackEndKernel = 1, kBackEndJava = 2, kBackEndJava4 = 4 };

using TDebugEnvironment = std::vector<std::string>;

// Creates the back-end process for a debug process; null for an unknown kind
// (or a kind whose back end is not part of this build: the Java back end
// needs the bridge). The back end takes
// the environment over (null: the debuggee gets the IDE's own environment).
std::unique_ptr<ITDebugProcApi> CreateDebugProcApi(uint8_t kind, ITDebugProcCallback* callback,
                                                   const char* program, const char* arguments,
                                                   std::unique_ptr<TDebugEnvironment> environment,
                                                   const char* workingDirectory, const std::string& jdk,
                                                   const std::string& host);

// Called once when the debugger controller is destroyed: frees the kernel
// client's root object, then the Java back end's.
void FreeDebuggerBackEnds();

}  // namespace ide::debugger
