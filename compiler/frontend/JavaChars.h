// Java's identifier-start and identifier-part classes for 16-bit characters.
// Latin-1 follows Java exactly; above it, the letter, digit and mark blocks of
// the Basic Multilingual Plane are classed by block.
#pragma once

namespace compiler {

class JavaChars {
public:
    static bool isIdentifierStart(char16_t c);
    static bool isIdentifierPart(char16_t c);
};

}  // namespace compiler
