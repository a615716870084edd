// The x87 floating-point control word (exception masks, precision, rounding),
// which programs hosting an old Java VM set before the VM starts.
#pragma once

#include <cstdint>

namespace platform {

// True where the processor has an x87 unit (x86 and x86-64).
bool HasX87ControlWord();
// The current control word; 0 where there is none.
uint16_t X87ControlWord();
// Sets the bits of `mask` to those of `value`, keeps the others; answers the
// word now in force. Does nothing (answers 0) where there is no x87 unit.
uint16_t SetX87ControlWord(uint16_t value, uint16_t mask);

}  // namespace platform
