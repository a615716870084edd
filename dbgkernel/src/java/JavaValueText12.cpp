/*
 * Reads Java literals into typed bits, formats such bits as text, and splits access paths such as
 * a.b[3] into parts. For reading, readJavaLiteral first classifies the text without knowing the
 * target; parseValue then checks the literal against the target type and narrows it to that type's
 * width. Overflow is therefore only flagged in the first step and refused in the second.
 * ExprTokenizer and parseIndex work as a pair, the first leaving the closing bracket on an index
 * token for the second to check. Only the tokenizer keeps state between calls.
 */
#include "JavaValueText12.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "StrUtil.h"

namespace jvmdbk {

namespace {

bool isWhite(char c) { return c == '\b' || c == '\v' || c == '\t' || c == '\r' || c == '\n' || c == ' '; }

std::string trimmed(const std::string& t) {
    size_t b = 0, e = t.size();
    while (b < e && isWhite(t[b])) ++b;
    while (e > b && isWhite(t[e - 1])) --e;
    return t.substr(b, e - b);
}

// 99 is above any base used here, so a character that is no digit ends the scan.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Digits of one base with '_' allowed between them; false for none or a
// misplaced '_'. Overflow beyond 64 bits is noted, not refused.
bool scanDigits(const std::string& t, size_t& i, int base, uint64_t& value, bool& overflow) {
    const size_t start = i;
    value = 0;
    bool lastDigit = false;
    while (i < t.size()) {
        if (t[i] == '_') {
            // Refuses a leading '_' as well as two in a row, as in 1__0.
            if (!lastDigit) return false;
            lastDigit = false;
            ++i;
            continue;
        }
        const int d = digitValue(t[i]);
        if (d >= base) break;
        // Tested before multiplying, since the product itself would wrap. In base 10,
        // 1844674407370955161 may still take the digit 5, which gives exactly UINT64_MAX, but a 6
        // sets the flag.
        if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) overflow = true;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        lastDigit = true;
        ++i;
    }
    return i > start && lastDigit;
}

// Succeeds only if the whole text is one number. On failure lit may already be partly filled, for
// instance with the minus sign, so the caller passes a scratch literal.
bool readNumber(const std::string& t, JavaLiteral& lit) {
    size_t i = 0;
    if (i < t.size() && t[i] == '-') {
        lit.negative = true;
        ++i;
    }
    if (i >= t.size()) return false;
    // Accepts at most one l or L and demands that the text end there.
    auto suffixLong = [&](size_t at) {
        if (at < t.size() && (t[at] == 'l' || t[at] == 'L')) {
            lit.isLong = true;
            ++at;
        }
        return at == t.size();
    };
    // The prefix is tested before the decimal scan, which would stop after the 0. It also keeps
    // the f of 0x1f a digit rather than a float suffix.
    if (t[i] == '0' && i + 1 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X' || t[i + 1] == 'b' || t[i + 1] == 'B')) {
        const int base = (t[i + 1] == 'x' || t[i + 1] == 'X') ? 16 : 2;
        i += 2;
        if (!scanDigits(t, i, base, lit.bits, lit.overflow)) return false;
        lit.kind = LiteralKind::Integer;
        return suffixLong(i);
    }
    // Decimal digits, then either a floating literal or an integer.
    size_t j = i;
    uint64_t mag = 0;
    bool intOverflow = false;
    const bool hasInt = t[j] != '.' && scanDigits(t, j, 10, mag, intOverflow);
    if (!hasInt && t[i] != '.') return false;
    // The character behind the digits decides: 10f is floating, 10L an integer. As this comes
    // before the octal test, 09.5 is a valid floating number.
    const bool floating = j < t.size() && (t[j] == '.' || t[j] == 'e' || t[j] == 'E' || t[j] == 'f' ||
                                           t[j] == 'F' || t[j] == 'd' || t[j] == 'D');
    if (!floating) {
        lit.kind = LiteralKind::Integer;
        lit.overflow = intOverflow;
        // A single 0 remains decimal. The same digits are scanned again in base 8, and k != j
        // catches an 8 or 9: 017 gives 15, 019 is refused.
        if (t[i] == '0' && j - i > 1) {
            // A leading 0 makes an octal literal.
            size_t k = i + 1;
            uint64_t oct = 0;
            bool ovf = false;
            if (!scanDigits(t, k, 8, oct, ovf) || k != j) return false;
            lit.bits = oct;
            lit.overflow = ovf;
        } else {
            lit.bits = mag;
            lit.decimal = true;
        }
        return suffixLong(j);
    }
    // Floating: digits [. digits] [e [+-] digits] [f F d D].
    std::string clean;
    // strtod knows neither '_' nor the Java suffixes, so it gets a copy without them.
    for (size_t k = i; k < j; ++k)
        if (t[k] != '_') clean += t[k];
    if (j < t.size() && t[j] == '.') {
        clean += '.';
        ++j;
        size_t k = j;
        uint64_t dummy;
        bool ovf = false;
        if (k < t.size() && digitValue(t[k]) < 10) {
            // This scan only checks the digits and the placement of '_'. Its value and overflow
            // are dropped, because a long fraction is no error.
            if (!scanDigits(t, k, 10, dummy, ovf)) return false;
            for (size_t q = j; q < k; ++q)
                if (t[q] != '_') clean += t[q];
            j = k;
        } else if (!hasInt) {
            return false;  // a lone '.'
        }
    }
    if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
        clean += 'e';
        ++j;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) clean += t[j++];
        size_t k = j;
        uint64_t dummy;
        bool ovf = false;
        // An exponent needs at least one digit, so 1e and 1e+ are refused.
        if (!scanDigits(t, k, 10, dummy, ovf)) return false;
        for (size_t q = j; q < k; ++q)
            if (t[q] != '_') clean += t[q];
        j = k;
    }
    if (j < t.size() && (t[j] == 'f' || t[j] == 'F')) {
        lit.isFloat = true;
        ++j;
    } else if (j < t.size() && (t[j] == 'd' || t[j] == 'D')) {
        ++j;
    }
    if (j != t.size()) return false;
    errno = 0;
    const double v = std::strtod(clean.c_str(), nullptr);
    lit.kind = LiteralKind::Floating;
    lit.number = lit.negative ? -v : v;
    // Without a suffix only infinity counts as overflow: 1e39f is flagged, 1e39 is not, and
    // parseValue checks the latter again for a float target.
    lit.overflow = std::isinf(v) || (lit.isFloat && std::fabs(v) > FLT_MAX);
    return true;
}

}  // namespace

JavaLiteral readJavaLiteral(const std::string& text) {
    JavaLiteral lit;
    const std::string t = trimmed(text);
    if (t.empty()) return lit;
    if (t == "null") {
        lit.kind = LiteralKind::Null;
    } else if (t == "true" || t == "false") {
        lit.kind = LiteralKind::Boolean;
        lit.bits = t == "true";
    } else if (t[0] == '"') {
        // A string literal: escapes skip the character behind the backslash.
        size_t i = 1;
        while (i < t.size() && t[i] != '"') i += t[i] == '\\' ? 2 : 1;
        // The closing quote must be the last character. An escape at the end moves i past it, so
        // an unterminated string fails here too. Only the kind is recorded, not the contents.
        if (i == t.size() - 1) lit.kind = LiteralKind::String;
    } else if (t[0] == '\'') {
        uint32_t used = 0;
        // 0x80 serves as the mark for a failed decoding, and is also used when nothing can stand
        // between the quotes. The length test then demands exactly one character: 'a' passes, 'ab'
        // does not.
        const uint16_t c = t.size() > 2 ? dbk::decodeJavaCharAt(t.c_str() + 1, &used) : 0x80;
        if (c != 0x80 && used > 0 && 1 + used == t.size() - 1 && t.back() == '\'' && t[1] != '\'') {
            lit.kind = LiteralKind::Character;
            lit.character = c;
        }
    } else {
        JavaLiteral n;
        if (readNumber(t, n)) lit = n;
    }
    return lit;
}

// A number too large for its type still counts as a literal, since reading only flags the
// overflow.
bool isJavaLiteral(const std::string& text) { return readJavaLiteral(text).kind != LiteralKind::None; }

namespace {

// The signed value of an integer literal for a target that takes longs
// (`wide`) or only ints; false when it does not fit what it is written as.
bool integerValue(const JavaLiteral& l, bool wide, int64_t* out) {
    if (l.overflow) return false;
    if (l.decimal) {
        // Decimal: the magnitude up to 2^63 (longs) or 2^31 (ints), the top
        // one only with a minus.
        const uint64_t limit = (wide || l.isLong) ? (1ull << 63) : (1ull << 31);
        if (l.bits > limit || (l.bits == limit && !l.negative)) return false;
        if (!wide && !l.isLong) {
            const int64_t v = static_cast<int64_t>(l.bits);
            *out = l.negative ? -v : v;
            return true;
        }
        *out = l.bits == limit ? INT64_MIN : (l.negative ? -static_cast<int64_t>(l.bits) : static_cast<int64_t>(l.bits));
        return true;
    }
    // Hexadecimal, octal, binary: two's complement of 32 bits (ints) or 64.
    int64_t v;
    // 0xFFFFFFFF is -1 even for a long target, as an int literal that is widened, while
    // 0xFFFFFFFFL is 4294967295. More than 32 bits without a suffix is accepted only for a wide
    // target.
    if (l.isLong || (wide && l.bits > 0xFFFFFFFFull)) {
        v = static_cast<int64_t>(l.bits);
    } else {
        if (l.bits > 0xFFFFFFFFull) return false;
        // The cast sign-extends from 32 bits. The negation after it is done unsigned, so that
        // INT64_MIN wraps instead of overflowing.
        v = static_cast<int32_t>(static_cast<uint32_t>(l.bits));
    }
    *out = l.negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
    return true;
}

// The unused bytes of the word stay zero, so a 4-byte float leaves no stray bits behind.
template <typename T>
uint64_t bitsOf(T v) {
    uint64_t w = 0;
    std::memcpy(&w, &v, sizeof v);
    return w;
}

bool inRange(int64_t v, char key) {
    switch (key) {
    case 'Z': return v == 0 || v == 1;
    case 'B': return v >= -128 && v <= 127;
    case 'S': return v >= -32768 && v <= 32767;
    case 'C': return v >= 0 && v <= 65535;
    case 'I': return v >= INT32_MIN && v <= INT32_MAX;
    default: return true;
    }
}

// Integer types are masked to their width without sign extension, so -1 as a B becomes 0xFF. F and
// D convert the number itself: 3 as a D yields the bits of 3.0. Range checks must come before
// this, as it cuts silently.
uint64_t narrow(int64_t v, char key) {
    switch (key) {
    case 'Z': case 'B': return static_cast<uint8_t>(v);
    case 'S': case 'C': return static_cast<uint16_t>(v);
    case 'I': return static_cast<uint32_t>(v);
    case 'F': return bitsOf(static_cast<float>(v));
    case 'D': return bitsOf(static_cast<double>(v));
    default: return static_cast<uint64_t>(v);
    }
}

}  // namespace

// Writes *value only on success. The key is the first character of sig, and anything but a
// primitive key is refused, including a null or empty signature.
bool parseValue(const std::string& text, uint64_t* value, const char* sig) {
    const char key = sig ? sig[0] : 0;
    // strchr also finds the terminating zero, hence the separate test for key 0.
    if (!std::strchr("ZBCSIJFD", key) || key == 0) return false;
    const JavaLiteral l = readJavaLiteral(text);
    const bool wide = key == 'J' || key == 'F' || key == 'D';
    switch (l.kind) {
    case LiteralKind::Null:
        *value = 0;
        return true;
    // true becomes 1 in the target's own form, for example 1.0 for a D.
    case LiteralKind::Boolean:
        *value = narrow(static_cast<int64_t>(l.bits), key);
        return true;
    case LiteralKind::Character:
        // A character may go into a narrower integer if its code fits: 'a' is 97 and suits a B.
        if (!inRange(l.character, key) && key != 'Z') return false;
        if (key == 'Z') return false;
        *value = narrow(l.character, key);
        return true;
    case LiteralKind::Integer: {
        // A long literal goes only where a long may be assigned.
        if (l.isLong && !wide) return false;
        int64_t v = 0;
        // Two separate limits apply: the literal must fit the type it is written as, then the
        // target. 0xFF is a valid int but, being 255, is refused for a B.
        if (!integerValue(l, wide, &v) || !inRange(v, key)) return false;
        *value = narrow(v, key);
        return true;
    }
    case LiteralKind::Floating:
        if (!(key == 'F' || key == 'D') || l.overflow) return false;
        // For a D target, a literal with an f suffix is rounded to float first, so 0.1f does not
        // give the same bits as 0.1.
        if (key == 'F') {
            if (std::fabs(l.number) > FLT_MAX) return false;
            *value = bitsOf(static_cast<float>(l.number));
        } else {
            *value = bitsOf(l.isFloat ? static_cast<double>(static_cast<float>(l.number)) : l.number);
        }
        return true;
    default:
        return false;  // no literal, or a string
    }
}

// Returns the length written without the terminator. Text that is too long is cut to size - 1
// characters, and an unknown key gives an empty string.
uint32_t formatPrimitive(char key, uint64_t v, bool hex, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    char tmp[64];
    std::string text;
    switch (key) {
    case 'B':
        if (hex) std::snprintf(tmp, sizeof tmp, "0x%x", unsigned(uint8_t(v)));
        else std::snprintf(tmp, sizeof tmp, "%d", int(int8_t(v)));
        text = tmp;
        break;
    case 'C':
        if (hex) {
            std::snprintf(tmp, sizeof tmp, "'\\u%04X'", unsigned(uint16_t(v)));
            text = tmp;
        } else {
            const uint16_t unit = static_cast<uint16_t>(v);
            // The converted text is a new array that must be freed here; a null result shows as
            // empty quotes.
            char* a = dbk::unicodeToAscii(&unit, 1);
            text = std::string("'") + (a ? a : "") + "'";
            delete[] a;
        }
        break;
    case 'D': {
        double d;
        std::memcpy(&d, &v, 8);
        // %g keeps six significant digits and drops trailing zeros, so 3.0 prints as 3.
        std::snprintf(tmp, sizeof tmp, "%g", d);
        text = tmp;
        break;
    }
    case 'F': {
        float f;
        const uint32_t w = static_cast<uint32_t>(v);
        std::memcpy(&f, &w, 4);
        std::snprintf(tmp, sizeof tmp, "%g", static_cast<double>(f));
        text = tmp;
        break;
    }
    case 'I':
        if (hex) std::snprintf(tmp, sizeof tmp, "0x%x", unsigned(uint32_t(v)));
        else std::snprintf(tmp, sizeof tmp, "%d", int32_t(v));
        text = tmp;
        break;
    case 'J':
        if (hex) std::snprintf(tmp, sizeof tmp, "0x%" PRIx64, v);
        else std::snprintf(tmp, sizeof tmp, "%" PRId64, static_cast<int64_t>(v));
        text = tmp;
        break;
    case 'S':
        if (hex) std::snprintf(tmp, sizeof tmp, "0x%hx", static_cast<unsigned short>(v));
        else std::snprintf(tmp, sizeof tmp, "%hd", static_cast<short>(v));
        text = tmp;
        break;
    case 'Z':
        // Only the low byte counts; higher bits of the word are ignored.
        text = (v & 0xFF) ? "true" : "false";
        break;
    default:
        buf[0] = 0;
        return 0;
    }
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
    return n;
}

// Operators and parentheses outrank access paths: a[i+1] gives 2, a.b gives 1 and a plain name 0.
int exprKind(const char* text) {
    if (!text) return 0;
    if (std::strpbrk(text, "(+-!~*/%<>=&^|?")) return 2;
    if (std::strpbrk(text, ".[")) return 1;
    return 0;
}

ExprTokenizer::ExprTokenizer(const char* text) {
    const char* p = text ? text : "";
    while (*p && isWhite(*p)) ++p;
    copy_ = p;
}

// Cuts the copy in place by writing a zero over the separator, so returned pointers refer into
// copy_. For a.b[3] the calls give "a" with '.', "b" with '[', "3]" with 0, and then null. With
// repeat_ set, the last token is returned once more.
const char* ExprTokenizer::next() {
    if (repeat_) {
        repeat_ = false;
        return current_;
    }
    if (pos_ > copy_.size()) {
        current_ = nullptr;
        sep_ = 0;
        return nullptr;
    }
    const size_t start = pos_;
    size_t i = start;
    while (i < copy_.size() && copy_[i] != '.' && copy_[i] != '[' && !isWhite(copy_[i])) ++i;
    char sep = i < copy_.size() ? copy_[i] : 0;
    const bool white = sep != 0 && isWhite(sep);
    if (i < copy_.size()) copy_[i] = 0;
    // An empty token is reported as null, as between the dots of a..b, while sep_ still tells what
    // followed.
    current_ = i > start ? copy_.c_str() + start : nullptr;
    pos_ = i + 1;
    if (white) {
        while (pos_ < copy_.size() && isWhite(copy_[pos_])) ++pos_;
        // White space may stand before a separator, so "a .b" reads like "a.b". A second word, as
        // in "a b", ends the walk with null.
        if (pos_ >= copy_.size()) {
            sep = 0;
        } else if (copy_[pos_] == '.' || copy_[pos_] == '[') {
            sep = copy_[pos_];
            ++pos_;
        } else {
            current_ = nullptr;  // no access path
            pos_ = copy_.size() + 1;
            sep = 0;
        }
        while (pos_ < copy_.size() && isWhite(copy_[pos_])) ++pos_;
    }
    sep_ = sep;
    return current_;
}

// Expects the index with its closing bracket as the last character, such as "3]"; an empty index
// is refused.
bool parseIndex(const char* text, int32_t* index) {
    if (!text || !*text) return false;
    const char* close = std::strchr(text, ']');
    if (!close || close[1] != 0 || close == text) return false;
    const std::string digits(text, close);
    // strtoll would itself accept leading blanks and a sign, so they are ruled out first.
    for (char c : digits)
        if (isWhite(c) || c == '-' || c == '+') return false;
    // strtoll sets errno only on failure, so an older value must be cleared.
    errno = 0;
    char* end = nullptr;
    // Base 0 follows the prefix: 0x10 is 16 and 010 is 8.
    const long long v = std::strtoll(digits.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || v < 0 || v > INT32_MAX) return false;
    *index = static_cast<int32_t>(v);
    return true;
}

}  // namespace jvmdbk
