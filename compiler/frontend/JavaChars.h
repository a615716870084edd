// Java's identifier-start and identifier-part classes for 16-bit characters,
// as the language's library classed them when the language was defined
// (Unicode 2.1); characters added or reclassed since keep the block-wise
// class this compiler always gave them.
#pragma once

namespace compiler {

class JavaChars {
public:
    static bool isIdentifierStart(char16_t c);
    static bool isIdentifierPart(char16_t c);
    // The parts that are no letter or digit; two identifiers that differ only
    // in them are the same.
    static bool isIdentifierIgnorable(char16_t c);
};

}  // namespace compiler
