/*
 * Turns class and interface identifiers and COM result codes into readable text.
 */
#include "platform/Com.h"

#include <cstdio>

namespace platform {

std::string Guid::ToString() const {
    // Braces, 32 hex digits and 4 hyphens make 38 characters, so 40 also holds the terminating
    // null.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1, Data2, Data3,
                  Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return buf;
}

std::string HResultText(HRESULT hr) {
    char buf[16];
    // HRESULT is signed and failures are negative; the cast gives %X the unsigned value it
    // expects, so E_FAIL prints as 0x80004005.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<uint32_t>(hr));
    const char* name = nullptr;
    switch (hr) {
        case S_OK: name = "S_OK"; break;
        case S_FALSE: name = "S_FALSE"; break;
        case E_NOTIMPL: name = "E_NOTIMPL"; break;
        case E_NOINTERFACE: name = "E_NOINTERFACE"; break;
        case E_POINTER: name = "E_POINTER"; break;
        case E_ABORT: name = "E_ABORT"; break;
        case E_FAIL: name = "E_FAIL"; break;
        case E_UNEXPECTED: name = "E_UNEXPECTED"; break;
        case E_ACCESSDENIED: name = "E_ACCESSDENIED"; break;
        case E_OUTOFMEMORY: name = "E_OUTOFMEMORY"; break;
        case E_INVALIDARG: name = "E_INVALIDARG"; break;
        case CLASS_E_NOAGGREGATION: name = "CLASS_E_NOAGGREGATION"; break;
        case CLASS_E_CLASSNOTAVAILABLE: name = "CLASS_E_CLASSNOTAVAILABLE"; break;
        case REGDB_E_CLASSNOTREG: name = "REGDB_E_CLASSNOTREG"; break;
        default: break;
    }
    // A listed code gives "0x80004005 (E_FAIL)"; a code outside the switch gives the hex number
    // alone.
    return name ? std::string(buf) + " (" + name + ")" : std::string(buf);
}

}  // namespace platform
