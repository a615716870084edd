// The Java back end's client (back-end kinds 2 and 4): a session per JDK
// text, reached through the bridged Java object of the session in the IDE's
// VM, which talks to a back-end server in a VM of its own that this client
// starts, together with its registry (on 127.0.0.1 only, on a free port).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "ide/debugger/api/DebugBackEnds.h"

namespace ide::debugger {

std::unique_ptr<ITDebugProcApi> CreateJavaProcess(ITDebugProcCallback* callback, const char* program,
                                                  const char* arguments,
                                                  std::unique_ptr<TDebugEnvironment> environment,
                                                  const char* workingDirectory, const std::string& jdk,
                                                  const std::string& host, uint8_t kind);

// Shuts every session down (their servers and the registry end); the root goes.
void FreeJavaBackEnd();

// The archive of the back end's Java classes (the session, the server, the
// registry); by default "veruvi.jar" beside the bridge's jar.
void SetJavaBackEndArchive(const std::string& path);
std::string JavaBackEndArchive();

// What a running root started (for tests and diagnostics): the registry's
// port and process, and the server process of the session of that JDK text
// (0 / -1 when none).
int JavaBackEndRegistryPort();
pid_t JavaBackEndRegistryPid();
pid_t JavaBackEndServerPid(const std::string& jdk);
// The directory agent the root started (-1 when none was started here).
pid_t JavaBackEndAgentPid();

// Versions compared as numbers, part by part ("1.1.10" after "1.1.5"); a
// missing part counts as 0, a part's leading digits are its number.
int CompareJdkVersions(const std::string& a, const std::string& b);

// The JDK to debug with on a remote machine (see the implementation), or ""
// with the message to show in `error`. `hasDefinition` tells whether a JDK
// definition of that exact name exists here.
std::string CheckRemoteJdk(const std::string& remoteVersion, const std::string& localJdk,
                           bool (*hasDefinition)(const std::string&), std::string& error);

}  // namespace ide::debugger
