// Where the compiler's trace lines and failure descriptions go: the process's
// standard output (the make engine's trace) and standard error (the build
// service's trace and the failures it catches), unless the host sends both
// to a trace log of its own (the IDE's log file).
#pragma once

#include <iosfwd>
#include <string>

namespace compiler {

std::ostream& TraceOut();
std::ostream& TraceErr();

// Sends both to the file, appending ("/dev/null" discards them); an empty
// path gives the standard streams back. False with the reason when the file
// cannot be opened (the streams stay as they were).
bool RedirectTraces(const std::string& path, std::string& error);

// The native path's back-end call trace: the trace output unless a file was
// opened for it (twcomp's "-printtree"). Opening truncates the file; false
// when it cannot be created (the stream stays as it was); an empty path
// gives the trace output back.
std::ostream& NativeTraceOut();
bool OpenNativeTrace(const std::string& path);

}  // namespace compiler
