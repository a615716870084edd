/*
 * Converts debugger settings between their in-memory and stored forms and derives a source path
 * from a program name. The functions keep no state, and bits without a counterpart are dropped.
 */
#include "ide/debugger/api/DebugApi.h"

namespace ide::debugger {

namespace {
constexpr uint32_t kOutputMaskBit = 0x8000;
constexpr uint32_t kErrorOutputMaskBit = 0x10000;
}  // namespace

uint32_t LogOptionsToMask(TLogOptions options) {
    // Elements 8 and 9 are moved one by one since their mask bits lie apart: 0x304 becomes
    // 0x18004.
    uint32_t mask = options & 0xFFu;
    if (options & LogOption(kLogOutput)) mask |= kOutputMaskBit;
    if (options & LogOption(kLogErrorOutput)) mask |= kErrorOutputMaskBit;
    return mask;
}

TLogOptions MaskToLogOptions(uint32_t mask) {
    TLogOptions options = TLogOptions(mask & 0xFFu);
    if (mask & kOutputMaskBit) options |= LogOption(kLogOutput);
    if (mask & kErrorOutputMaskBit) options |= LogOption(kLogErrorOutput);
    return options;
}

int32_t ExceptionEventsToInt(uint16_t events) { return int32_t(events & 0x1FFu); }

uint16_t IntToExceptionEvents(int32_t value) { return uint16_t(uint32_t(value) & 0x1FFu); }

int32_t HandlerTypeToInt(uint8_t type) {
    switch (type) {
        case 1: return 512;
        case 2: return 1024;
        default: return 1;
    }
}

uint8_t IntToHandlerType(int32_t value) {
    // 512 is tested first, so it wins when both bits are set; the stored 1 falls through to 0.
    if (value & 512) return 1;
    if (value & 1024) return 2;
    return 0;
}

std::string ProgramSourceFile(const std::string& program, const std::string& workingDirectory) {
    size_t cut = program.rfind('\\');
    if (cut == std::string::npos) cut = program.rfind(':');
    std::string name = cut == std::string::npos ? program : program.substr(cut + 1);
    if (size_t dot = name.find(".class"); dot != std::string::npos) name = name.substr(0, dot) + ".java";
    // Nothing is put between the two parts, so the directory must bring its own trailing
    // backslash.
    return workingDirectory + name;
}

}  // namespace ide::debugger
