// Fault injection for the tests of crash-safe saves. A test program linked
// with the platform_faultinject library (and built with ENABLE_EXPORTS, so
// that the shared libraries' calls reach it too) has its write, writev,
// fsync, close and rename calls checked against one rule: the first call of
// that kind on a path containing `pathPart` fails with errno `err`, writes
// only part of its bytes, or ends the process on the spot (as a crash or a
// power cut would between writing a file and renaming it into place).
#pragma once

namespace platform::testing {

enum class FaultOp { Write, Fsync, Close, Rename };
enum class FaultMode {
    Fail,       // the call fails with the given errno (ENOSPC, EIO, ...)
    FailAfter,  // writes: part of the bytes are written, then the call and all later ones on that file fail
    Short,      // writes: one call writes only part of its bytes and answers the count (a writer must go on)
    Kill,       // the process gets SIGKILL instead of the call
};

// Arms the rule (replacing any earlier one).
void SetFault(FaultOp op, const char* pathPart, FaultMode mode, int err = 0);
void ClearFault();
// How many calls the rule changed since it was armed.
int FaultHits();

}  // namespace platform::testing
