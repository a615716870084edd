// String utilities of the debugger kernel: tokenising, copying and joining,
// tail comparison of paths, and the conversions between UTF-16 and the Java
// flavour of UTF-8 with backslash escapes. Heap results are freed with delete[].
#pragma once

#include <cstdint>
#include <span>

namespace dbk {

// Returns the token at *cursor and advances the cursor past the separator
// found (stored through found, 0 at the end of the text). At the end the
// cursor stays on the terminator and further calls give empty tokens.
char* strNextToken(char** cursor, const char* separators, char* found);

char* strDup(const char* s);

// Joins first and the further strings (a null-terminated list) with single
// blanks into a new heap string.
char* strJoinArgs(const char* first, ...) __attribute__((sentinel));

// How far a and b agree from their ends, ignoring case; the terminators count
// as the first equal position. Used as a score between candidate paths.
int pathTailEqual(const char* a, const char* b);

// UTF-16 units to Java UTF-8 with escapes: control characters as \t \r \n \b
// \f or \uXXXX, the backslash as a doubled backslash, so that utf8ToUnicode
// gives the units back.
char* unicodeToAscii(const uint16_t* units, uint32_t count);

// Java UTF-8 with escapes to UTF-16 units; the unit count goes to *count.
uint16_t* utf8ToUnicode(const char* s, uint32_t* count);

// The one character at p (behind the opening quote of a character literal);
// U+0080 when it cannot be decoded.
uint16_t decodeJavaChar(const char* p);

// Decodes one character at p; *used gets the bytes consumed (at least 1, and
// never past the terminator).
uint16_t decodeJavaCharAt(const char* p, uint32_t* used);

// A string slot of a record whose strings are packed behind it.
struct StrArraySlot {
    const char** str;
    uint32_t len;
};

// Sets each slot's length to strlen + 1 and returns the sum.
uint32_t strArrayTotalSize(std::span<StrArraySlot> slots);
// Copies each string behind the other into dest, points the slot's string at
// its copy, and returns the address behind the last copy.
char* strArrayPack(std::span<StrArraySlot> slots, char* dest);

}  // namespace dbk
