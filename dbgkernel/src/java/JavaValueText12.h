// Texts of Java values for the JDK 1.2 path: a typed text read as a Java
// literal and converted to the bits of a variable's type (with a range check
// per type), a value formatted for display, the kind of an expression text
// and the splitter of an access path (a.b[3].c).
#pragma once

#include <cstdint>
#include <string>

namespace jvmdbk {

// Literal kinds of a value text.
enum class LiteralKind { None = 0, Null = 1, Boolean = 2, Character = 3, String = 4, Integer = 5, Floating = 6 };

// A Java literal as the lexer reads it: the whole text (blanks around it
// allowed, an optional leading '-' for numbers) must be one literal.
struct JavaLiteral {
    LiteralKind kind = LiteralKind::None;
    bool isLong = false;    // integer with an l/L suffix
    bool isFloat = false;   // floating with an f/F suffix
    bool negative = false;
    uint64_t bits = 0;      // integer: the magnitude as written (two's complement for hex/octal/binary)
    bool decimal = false;   // integer written in decimal
    bool overflow = false;  // integer beyond 64 bits, or floating beyond its type's range
    double number = 0;      // floating: the value
    uint16_t character = 0;
};
JavaLiteral readJavaLiteral(const std::string& text);
// True for null, true, false, a character, a string or a number literal.
bool isJavaLiteral(const std::string& text);

// The bits of `text` for a variable of signature `sig` (its first character),
// laid out as in a value holder: false when the text is no literal that the
// type takes (a floating text for an integer type, a value out of the type's
// range, a long for an int, a double for a float beyond its range, a string).
bool parseValue(const std::string& text, uint64_t* value, const char* sig);

// The display text of a primitive value (signature's first character):
// decimal or hexadecimal as the value holders show it. Written with
// truncation into buf (size bytes, always terminated); answers the length.
uint32_t formatPrimitive(char key, uint64_t value, bool hex, char* buf, uint32_t size);

// 2 when the text contains any of "(+-!~*/%<>=&^|?", else 1 when it contains
// '.' or '[', else 0.
int exprKind(const char* text);

// Splits an access path into names: the separator that ended the current
// name is '.', '[' or 0 at the end.
class ExprTokenizer {
public:
    explicit ExprTokenizer(const char* text);
    // Advances; the name just taken, or null when there is none.
    const char* next();
    const char* current() const { return current_; }
    char separator() const { return sep_; }
    // The next advance answers the current name again.
    void repeat() { repeat_ = true; }

private:
    std::string copy_;
    size_t pos_ = 0;
    const char* current_ = nullptr;
    char sep_ = 0;
    bool repeat_ = false;
};

// An array index as a path writes it: decimal, octal with a leading 0 or
// hexadecimal with 0x, then ']' and nothing else; within 0..INT32_MAX.
bool parseIndex(const char* text, int32_t* index);

}  // namespace jvmdbk
