// The text line of an ORB event (for the event log and the call stack) and
// the string slots of an event for packing into a log record.
#pragma once

#include <cstdint>

#include "StrUtil.h"
#include "orb/OrbEvent.h"

namespace dbk {

class LocalizedStringTable;

// The ORB texts (ids 1 to 40: format texts 2 to 15, the kind names 16 to 40),
// made on first use over the kernel's resource library and kept.
LocalizedStringTable& orbTexts();

// Writes the event's line into buffer (always terminated when size > 0) and
// answers buffer. Kind 16 and kinds above 24 are reported as an internal
// check and give an empty line.
char* formatOrbEvent(const OrbEvent& ev, char* buffer, uint32_t size);

// One formatting argument: a text or a number.
struct OrbFmtArg {
    bool isText;
    const char* text;
    int32_t num;
};

// A length-limited print that takes each conversion's argument by its type:
// %s takes a text, %d %i %u %x %X %c (with l or h) a number. A conversion
// whose argument is missing or of the other type, or one of another kind
// (%n, %p, %f, a '*' width), prints "<?>" and reads nothing; so a format
// text from a translation can never read what was not passed. Answers the
// length written (at most size - 1).
uint32_t formatChecked(char* buffer, uint32_t size, const char* fmt, const OrbFmtArg* args, uint32_t nArgs);

inline constexpr uint32_t ORBEV_MAX_EVSTRS = 8;

// The text fields of one event: the machine first, then by kind. A null text
// is replaced by "" in the record, so packing never reads a null.
struct OrbEvStrings {
    explicit OrbEvStrings(OrbEvent& ev);
    StrArraySlot slots[ORBEV_MAX_EVSTRS];
    uint32_t count = 0;
};

}  // namespace dbk
