/*
 * Turns the raw bits of a primitive into display text and typed text back into bits, choosing the
 * rules by the type's key character. Both directions lean on the shared JDK 1.2 routines,
 * formatPrimitive and parseValue, and handle here only the types whose form differs. Nothing is
 * kept between calls.
 */
#include "JavaValueText11.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "JavaValueText12.h"

namespace jvmdbk {

std::string valueText11(char key, uint64_t value, bool hex) {
    char buf[128];
    switch (key) {
    case 'B':
    case 'S':
    case 'I': {
        // The low bits are sign-extended to 32 before printing, so a B of 0xFF shows as -1, or as
        // 0xffffffff in hexadecimal, where formatPrimitive would give 0xff.
        const int32_t v = key == 'B' ? int8_t(value) : key == 'S' ? int16_t(value) : int32_t(value);
        if (hex) std::snprintf(buf, sizeof buf, "0x%x", unsigned(v));
        else std::snprintf(buf, sizeof buf, "%d", v);
        return buf;
    }
    case 'C':
        if (hex) {
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(uint16_t(value)));
            return buf;
        }
        formatPrimitive('C', value, false, buf, sizeof buf);
        return buf;
    case 'J':
    case 'Z':
        formatPrimitive(key, value, hex, buf, sizeof buf);
        return buf;
    case 'F':
    case 'D': {
        // The hex flag is ignored for floating types.
        formatPrimitive(key, value, false, buf, sizeof buf);
        std::string text = buf;
        // A whole number reads as a floating one; an exponent, "nan" or "inf"
        // stays as it is.
        const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || std::isdigit(uint8_t(c)); });
        // 3 becomes "3.0", while "2.5" and "1e+06" contain other characters and stay.
        if (plain) text += ".0";
        return text;
    }
    default: return "";
    }
}

bool parseValueText11(const std::string& text, char key, uint64_t* value) {
    std::string t = text;
    while (!t.empty() && std::isspace(uint8_t(t.back()))) t.pop_back();
    while (!t.empty() && std::isspace(uint8_t(t.front()))) t.erase(t.begin());
    if (t.empty()) return false;
    // parseValue expects a signature string, so the key gets a terminator.
    const char sig[2] = {key, 0};
    if (key == 'Z') {
        std::string low = t;
        for (char& c : low) c = char(std::tolower(uint8_t(c)));
        if (low == "true" || low == "yes" || low == "1") return *value = 1, true;
        if (low == "false" || low == "no" || low == "0") return *value = 0, true;
        return false;
    }
    if (key == 'C') {
        // A number within a char's range, or a character with or without quotes.
        const JavaLiteral lit = readJavaLiteral(t);
        // Numbers are tried first: 65 gives the character A, and a bare 7 means code 7, not the
        // digit.
        if (lit.kind == LiteralKind::Integer) {
            if (lit.negative || lit.overflow || lit.isLong || lit.bits > 0xFFFF) return false;
            *value = lit.bits;
            return true;
        }
        // Quotes are added only if the text does not open with one, so x is read as 'x'.
        if (t.size() >= 1 && t.front() != '\'') t = "'" + t + "'";
        return parseValue(t, value, sig);
    }
    if (key == 'B' || key == 'S' || key == 'I' || key == 'J' || key == 'F' || key == 'D') return parseValue(t, value, sig);
    return false;
}

}  // namespace jvmdbk
