// crvdbkjv: the program in which the debugger kernel runs a Java program on the
// old VM. It sets the floating-point control word the VM expects, loads the VM
// runtime library (JAVAI) and hands its whole argument vector to the runtime's
// entry java_main; the exit code is java_main's result.
//
// The runtime is an outside library: the absolute path in TW_JAVAI, else
// "libjavai.so" beside the program.
#pragma once

#include <cstdint>

namespace launchers {

// All floating-point exceptions masked, 53-bit precision, rounding to nearest.
constexpr uint16_t kOldVmControlWord = 0x23F;
constexpr uint16_t kOldVmControlMask = 0xF3F;

// The entry of the VM runtime.
using JavaMainEntry = int(int argc, char** argv);

// The program: java_main's result, or 1 (with a message on stderr) when the
// runtime or its entry is missing; a missing entry is never called.
int RunOldVmHost(int argc, char** argv);

}  // namespace launchers
