/*
 * Converts text between 8-bit code pages, UTF-16, UTF-8 and Java's escaped form, and adds
 * compares, a list sort and small string helpers. UTF-16 is the hub: a code-page converter decodes
 * to it and then encodes to the target, with a shortcut for pure ASCII where both ends agree on
 * it. DecodeOne and AppendUtf8 carry the UTF-8 work, and PutUnits guards the writes into caller
 * buffers. The compares and case functions turn bytes into code points with Codes and fold them
 * one by one. Only DelimitedString keeps state between calls.
 */
#include "ide/util/TextConv.h"

#include "ide/util/StringList.h"

#include <algorithm>

namespace ide {

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes, read as themselves.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// CP_ACP is just a marker for the system page, so it has to be replaced before a page number is
// compared with CP_UTF8 or CP_1252.
unsigned Resolve(unsigned cp) { return cp == CP_ACP ? SystemCodePage() : cp; }

// The lead byte carries the top bits and each further byte six more: U+00E9 gives 0xC0 | 3 = 0xC3
// and 0x80 | 0x29 = 0xA9. Surrogate codes are not filtered, so a lone one becomes three bytes.
void AppendUtf8(std::string& out, char32_t c) {
    if (c <= 0x7F) {
        out += static_cast<char>(c);
    } else if (c <= 0x7FF) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One UTF-8 character decoded without validation. Bytes beyond `end` or a NUL
// are never read: a cut sequence yields its lead byte as a unit of its own.
struct Decoded {
    char32_t code;
    size_t length;
};

// The caller must make sure that p is before end. Trailing bytes are checked for presence, not for
// their form, so 0xC3 followed by 'A' is read as one character, 0xC1. A stray continuation byte
// comes back as its own value. The length is at least 1, which keeps the callers' loops moving.
Decoded DecodeOne(const unsigned char* p, const unsigned char* end) {
    unsigned b0 = p[0];
    auto avail = [&](size_t n) {
        for (size_t i = 1; i <= n; ++i)
            if (p + i >= end || p[i] == 0) return false;
        return true;
    };
    if (b0 >= 0xF0) {
        if (!avail(3)) return {b0, 1};
        return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                      (p[3] & 0x3F)),
                4};
    }
    if (b0 >= 0xE0 && avail(2))
        return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), 3};
    if (b0 >= 0xC0 && b0 < 0xE0 && avail(1))
        return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F)), 2};
    return {b0, 1};
}

// Writes the units of one code point; false when they do not fit.
bool PutUnits(char32_t c, char16_t* buf, size_t& n, size_t limit) {
    // The room for both units is checked before either is written, so a full buffer does not cut a
    // pair in half. U+1F600 less 0x10000 is 0xF600: the high unit is 0xD800 + 0x3D = 0xD83D, the
    // low one 0xDC00 + 0x200 = 0xDE00.
    if (c > 0xFFFF && c <= 0x10FFFF) {
        if (n + 2 > limit) return false;
        c -= 0x10000;
        buf[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
        buf[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        return true;
    }
    if (n + 1 > limit) return false;
    buf[n++] = static_cast<char16_t>(c & 0xFFFF);
    return true;
}

char16_t Cp1252ToUnit(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80]) return kCp1252High[b - 0x80];
    return b;
}

// Inverse of Cp1252ToUnit, or -1 when the page has no byte for the unit. The first test must come
// before the table search, since a NUL unit would otherwise match a 0 slot. 0x20AC is found at
// index 0 and gives 0x80; 0x81 has a 0 slot and maps to itself, while 0x80 gives -1.
int UnitToCp1252(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return 0x80 + i;
    if (u >= 0x80 && u <= 0x9F && kCp1252High[u - 0x80] == 0) return u;
    return -1;
}

// Upper/lower case of one Latin-1 code point (the folding the locale applies).
char32_t UpperCode(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // 0xF7 is the division sign, which sits among the small letters but has no capital; 0xD7 is
    // its counterpart in LowerCode.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    // In this range capitals and small letters alternate, with the capital on the even code except
    // in the two oddUpper stretches. So 0x101 gives 0x100, and 0x13A gives 0x139. The excluded
    // codes have no partner next to them.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper ? (c % 2 == 0) : (c % 2 == 1)) return c - 1;
    }
    return c;
}

char32_t LowerCode(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    // Asks UpperCode whether the next code has this one as its capital, so the pairing rules and
    // their exceptions are kept in one place.
    if (c >= 0x100 && c <= 0x17F && UpperCode(c + 1) == c) return c + 1;
    return c;
}

// Code points of an 8-bit text in the system code page.
std::u32string Codes(std::string_view s) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    if (SystemCodePage() != CP_UTF8) {
        for (; p < end; ++p) out += *p;
        return out;
    }
    while (p < end) {
        if (*p == 0) {
            out += U'\0';
            ++p;
            continue;
        }
        Decoded d = DecodeOne(p, end);
        out += d.code;
        p += d.length;
    }
    return out;
}

std::string FromCodes(const std::u32string& codes) {
    std::string out;
    for (char32_t c : codes) {
        if (SystemCodePage() == CP_UTF8)
            AppendUtf8(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

int Sign(long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

// The compares, the case functions and the converters given CP_ACP all ask here, so this one value
// decides how 8-bit text is read.
unsigned SystemCodePage() { return CP_UTF8; }

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == 0) break;
        // The bounds test comes before the look at the next unit, so a high surrogate in last
        // place falls through and is encoded alone. 0xD83D 0xDE00 becomes 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string WideToJavaEscapes(std::u16string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Works on units, not characters, so a surrogate pair gives two escapes. The shifts 12, 8, 4
    // and 0 give four digits, the high one first.
    for (char16_t u : text) {
        if (u == '\\') {
            out += "\\\\";
        } else if (u > 127) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
        } else {
            out += static_cast<char>(u);
        }
    }
    return out;
}

// Half of bufferBytes is the room in units, and one unit is kept back for the closing NUL. Without
// room for even that, the buffer is left untouched. Text that does not fit is cut after a whole
// character, and the return value does not tell the caller so.
size_t Utf8ToWide(const char* text, size_t len, char16_t* buffer, size_t bufferBytes) {
    size_t room = bufferBytes / 2;
    if (room < 1) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + len;
    size_t n = 0;
    while (p < end && *p != 0 && n < room - 1) {
        Decoded d = DecodeOne(p, end);
        if (!PutUnits(d.code, buffer, n, room - 1)) break;
        p += d.length;
    }
    buffer[n] = 0;
    return n;
}

size_t Utf8JavaEscapesToWide(const char* text, size_t len, char16_t* buffer, size_t bufferBytes) {
    size_t room = bufferBytes / 2;
    if (room < 1) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + len;
    size_t n = 0;
    bool afterBackslash = false;  // the last unit written is an escaping backslash
    bool inUnicode = false;       // inside \u...: counting u letters, then digits
    size_t escapeStart = 0;       // index of the first "u" of the escape
    int digits = 0;
    unsigned value = 0;
    while (p < end && *p != 0 && n < room - 1) {
        Decoded d = DecodeOne(p, end);
        p += d.length;
        char32_t c = d.code;
        // Only single bytes may act as a backslash, an escape letter or a digit. The overlong pair
        // 0xC1 0xAE decodes to 'n' but is then plain text.
        bool multiByte = d.length > 1;
        if (afterBackslash) {
            afterBackslash = false;
            --n;  // the character replaces the backslash
            char32_t r = c;
            if (!multiByte) {
                // Characters without a case here stand for themselves, which covers quotes and a
                // second backslash. As afterBackslash is already off, that second backslash does
                // not open another escape.
                switch (c) {
                case 'b': r = 8; break;
                case 'f': r = 12; break;
                case 'n': r = 10; break;
                case 'r': r = 13; break;
                case 't': r = 9; break;
                default: break;
                }
            }
            if (!PutUnits(r, buffer, n, room - 1)) break;
            if (!multiByte && c == 'u') {
                inUnicode = true;
                escapeStart = n - 1;
                digits = 0;
                value = 0;
            }
            continue;
        }
        if (inUnicode) {
            int dv = -1;
            if (!multiByte) {
                if (c >= '0' && c <= '9') dv = static_cast<int>(c - '0');
                else if (c >= 'A' && c <= 'F') dv = static_cast<int>(c - 'A' + 10);
                else if (c >= 'a' && c <= 'f') dv = static_cast<int>(c - 'a' + 10);
            }
            if (!multiByte && c == 'u' && digits == 0) {
                if (!PutUnits(c, buffer, n, room - 1)) break;
                continue;
            }
            if (dv >= 0) {
                if (!PutUnits(c, buffer, n, room - 1)) break;
                value = value * 16 + static_cast<unsigned>(dv);
                if (++digits == 4) {
                    n = escapeStart;
                    buffer[n++] = static_cast<char16_t>(value);
                    inUnicode = false;
                }
                continue;
            }
            inUnicode = false;  // closed unfinished; what was written stays
        }
        // The character that closed an unfinished escape also comes through here, so a backslash
        // can open the next one at once.
        if (!multiByte && c == '\\') {
            if (!PutUnits(c, buffer, n, room - 1)) break;
            afterBackslash = true;
            continue;
        }
        if (!PutUnits(c, buffer, n, room - 1)) break;
    }
    buffer[n] = 0;
    return n;
}

std::u16string Utf8ToWide(std::string_view text) {
    // A sequence yields no more units than it has bytes, so this size cannot run out; a NUL byte
    // still ends the result. The same holds for the escaped form below.
    std::u16string buf(2 * (text.size() + 1), u'\0');
    size_t n = Utf8ToWide(text.data(), text.size(), buf.data(), buf.size() * 2);
    buf.resize(n);
    return buf;
}

std::u16string Utf8JavaEscapesToWide(std::string_view text) {
    std::u16string buf(2 * (text.size() + 1), u'\0');
    size_t n = Utf8JavaEscapesToWide(text.data(), text.size(), buf.data(), buf.size() * 2);
    buf.resize(n);
    return buf;
}

std::u16string AnsiCpToWide(unsigned codePage, std::string_view text) {
    codePage = Resolve(codePage);
    if (codePage == CP_UTF8) {
        // Every byte is taken, NULs included, so nothing of the text is lost.
        std::u16string out;
        size_t start = 0;
        // Utf8ToWide stops at a NUL, so the pieces between NULs are converted one by one and each
        // NUL is put back here. The loop runs one past the last byte to flush the final piece: for
        // a, NUL, b the pieces are taken at i = 1 and i = 3.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == 0) {
                out += Utf8ToWide(text.substr(start, i - start));
                if (i < text.size()) out += u'\0';
                start = i + 1;
            }
        }
        return out;
    }
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char b : text) out += codePage == CP_1252 ? Cp1252ToUnit(b) : static_cast<char16_t>(b);
    return out;
}

std::string WideToAnsiCp(unsigned codePage, std::u16string_view text) {
    codePage = Resolve(codePage);
    if (codePage == CP_UTF8) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == 0) {
                out += '\0';
                continue;
            }
            size_t j = i;
            while (j < text.size() && text[j] != 0) ++j;
            out += WideToUtf8(text.substr(i, j - i));
            // j is at a NUL or at the end. Stepping back one lets the loop's ++i land on it, so
            // the NUL is copied on the next pass.
            i = j - 1;
        }
        return out;
    }
    std::string out;
    for (char16_t u : text) {
        // Units are mapped one at a time, so a surrogate pair becomes two question marks.
        int b = codePage == CP_1252 ? UnitToCp1252(u) : (u <= 0xFF ? u : -1);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

std::string AnsiCpToUtf8(unsigned codePage, std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    return WideToUtf8(AnsiCpToWide(codePage, text));
}

// There is no ASCII shortcut here or in JavaEscapesToAnsiCp, because a backslash is ASCII and
// still has to be doubled or resolved.
std::string AnsiCpToJavaEscapes(unsigned codePage, std::string_view text) {
    return WideToJavaEscapes(AnsiCpToWide(codePage, text));
}

std::string Utf8ToAnsiCp(unsigned codePage, std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    return WideToAnsiCp(codePage, Utf8ToWide(text));
}

std::string JavaEscapesToAnsiCp(unsigned codePage, std::string_view text) {
    return WideToAnsiCp(codePage, Utf8JavaEscapesToWide(text));
}

std::string AnsiToUtf8String(std::string_view text) { return AnsiCpToUtf8(CP_ACP, text); }
std::string AnsiToJavaEscapes(std::string_view text) { return AnsiCpToJavaEscapes(CP_ACP, text); }
std::string JavaEscapesToAnsi(std::string_view text) { return JavaEscapesToAnsiCp(CP_ACP, text); }
std::string Utf8ToAnsiString(std::string_view text) { return Utf8ToAnsiCp(CP_ACP, text); }

// Compares folded code points by their numeric value, not bytes. When one text is the start of the
// other the shorter comes first: "ab" and "AB" give 0, "ab" and "abc" give -1.
int AnsiCompareText(std::string_view a, std::string_view b) {
    std::u32string x = Codes(a), y = Codes(b);
    size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        char32_t p = LowerCode(x[i]), q = LowerCode(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return Sign(static_cast<long>(x.size()) - static_cast<long>(y.size()));
}

// Case only breaks ties. Past the first test the texts have the same length and differ at most in
// case, and the first differing position decides: "aB" comes before "Ab", yet "b" still comes
// after "A".
int AnsiCompareStr(std::string_view a, std::string_view b) {
    int r = AnsiCompareText(a, b);
    if (r != 0) return r;
    std::u32string x = Codes(a), y = Codes(b);
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (x[i] == y[i]) continue;
        bool xLower = LowerCode(x[i]) == x[i];
        bool yLower = LowerCode(y[i]) == y[i];
        if (xLower != yLower) return xLower ? -1 : 1;
        return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

std::string AnsiUpperCase(std::string_view text) {
    std::u32string c = Codes(text);
    for (auto& ch : c) ch = UpperCode(ch);
    return FromCodes(c);
}

std::string AnsiLowerCase(std::string_view text) {
    std::u32string c = Codes(text);
    for (auto& ch : c) ch = LowerCode(ch);
    return FromCodes(c);
}

int CompareTextThenStr(std::string_view a, std::string_view b) {
    int r = AnsiCompareText(a, b);
    return r != 0 ? r : AnsiCompareStr(a, b);
}

namespace {
// Partitions around the middle entry, recurses into the left part and loops on the right. It
// compares with CompareTextThenStr, not with the list's virtual CompareStrings. Equal entries may
// change places. For c, a, b the pivot is a: the first pass gives a, c, b, and the loop goes on
// from index 1 to reach a, b, c.
void QuickSort(StringList& list, int lo, int hi) {
    do {
        int i = lo, j = hi;
        // This has to be a copy: Get returns a reference, and Exchange may change the text behind
        // it while the scans still need the old value.
        std::string pivot = list.Get((lo + hi) / 2);
        do {
            while (CompareTextThenStr(list.Get(i), pivot) < 0) ++i;
            while (CompareTextThenStr(list.Get(j), pivot) > 0) --j;
            if (i <= j) {
                list.Exchange(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) QuickSort(list, lo, j);
        lo = i;
    } while (lo < hi);
}
}  // namespace

void SortStringList(StringList& list) {
    // QuickSort reads a pivot before it tests its range, so an empty list must not reach it.
    if (list.Count() > 1) QuickSort(list, 0, list.Count() - 1);
}

std::string AddTrailingBackslash(std::string_view text) {
    std::string s(text);
    if (s.empty() || s.back() != '\\') s += '\\';
    return s;
}

std::string RemoveTrailingBackslash(std::string_view text) {
    std::string s(text);
    if (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
}

std::string ChopChars(std::string_view text, size_t n) {
    // The size test keeps the unsigned subtraction from wrapping; chopping the whole length or
    // more gives an empty text.
    return std::string(text.substr(0, text.size() > n ? text.size() - n : 0));
}

// Scans back for the end of the previous line and forward for the CR of this one. In ab CR LF cd,
// position 5 is index 4: the LF at index 3 sets start to 4, no CR follows, and the result is "cd".
// Position 0 gives an empty text, and a position past the end counts as the last character.
std::string LineAt(std::string_view text, size_t position) {
    if (text.empty() || position < 1) return {};
    size_t pos = std::min(position - 1, text.size() - 1);  // 0-based
    size_t start = 0;
    for (size_t i = pos + 1; i-- > 0;) {
        if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') {
            start = i + 1;
            break;
        }
    }
    size_t end = text.size();
    for (size_t i = pos; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            end = i;
            break;
        }
    }
    if (end <= start) return {};
    return std::string(text.substr(start, end - start));
}

size_t LastPos(std::string_view sub, std::string_view text) {
    if (sub.empty() || text.empty() || sub.size() > text.size()) return 0;
    // The decrement in the condition makes the first index tested the last one where sub still
    // fits, and ends the loop after index 0. "a" in "banana" is found at index 5, so 6 is
    // returned.
    for (size_t start = text.size() - sub.size() + 1; start-- > 0;)
        if (text.compare(start, sub.size(), sub) == 0) return start + 1;
    return 0;
}

std::string MakeBackupFileName(std::string_view fileName) {
    std::string name(fileName);
    // Separators are searched together with the dot, so a dot in a folder name is not taken for an
    // extension: src.d/Makefile becomes src.d/Makefile.~
    size_t dot = name.find_last_of(".\\/:");
    std::string ext = ".";
    if (dot != std::string::npos && name[dot] == '.') {
        ext = name.substr(dot);
        name.erase(dot);
    }
    if (ext.size() > 3) ext.resize(3);
    ext.insert(1, "~");
    return name + ext;
}

void DelimitedString::SetText(std::string_view text) {
    text_ = std::string(text);
    items_.clear();
    std::string_view rest = text;
    // Empty items between delimiters are kept, but a delimiter at the very end adds none: "a,,b,"
    // gives a, an empty item and b. An empty text gives no items.
    while (!rest.empty()) {
        size_t d = rest.find(delimiter_);
        if (d == std::string_view::npos) {
            items_.emplace_back(rest);
            break;
        }
        items_.emplace_back(rest.substr(0, d));
        rest.remove_prefix(d + 1);
    }
}

std::string DelimitedString::GetItem(int i) const {
    // An index out of range gives an empty string, which looks the same as an empty item; compare
    // with Count where that matters.
    if (i < 0 || i >= Count()) return {};
    return items_[static_cast<size_t>(i)];
}

}  // namespace ide
