/*
 * Reads and changes the x87 control word on x86 processors; elsewhere the functions return false
 * or 0.
 */
#include "platform/FloatingPoint.h"

namespace platform {

#if defined(__i386__) || defined(__x86_64__)
bool HasX87ControlWord() { return true; }

uint16_t X87ControlWord() {
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

uint16_t SetX87ControlWord(uint16_t value, uint16_t mask) {
    // Only bits in mask change: 0x037F with value 0x0200 and mask 0x0300 becomes 0x027F.
    uint16_t cw = static_cast<uint16_t>((X87ControlWord() & ~mask) | (value & mask));
    __asm__ volatile("fldcw %0" : : "m"(cw));
    return X87ControlWord();
}
#else
bool HasX87ControlWord() { return false; }
uint16_t X87ControlWord() { return 0; }
uint16_t SetX87ControlWord(uint16_t, uint16_t) { return 0; }
#endif

}  // namespace platform
