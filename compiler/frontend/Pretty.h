// Indentation and parenthesisation for the tree printer. Trees print to
// standard output unless a caller redirects the stream (tests capture it).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace compiler {

class Name;

namespace SyntaxConstants {
enum : int32_t {
    noPrec = -3, assignPrec = -2, condPrec = -1, orPrec = 0, andPrec = 1, bitorPrec = 2,
    bitxorPrec = 3, bitandPrec = 4, eqPrec = 5, ordPrec = 6, shiftPrec = 7, addPrec = 8,
    mulPrec = 9, prefixPrec = 10, postfixPrec = 11,
};
}  // namespace SyntaxConstants

class Pretty {
public:
    static int32_t width;
    static int32_t lmargin;

    static void align();
    static void indent();
    static void undent();
    static void open(int32_t contextPrec, int32_t ownPrec);
    static void close(int32_t contextPrec, int32_t ownPrec);

    static std::ostream& out();
    // Redirects the output (nullptr: back to standard output); answers the previous stream.
    static std::ostream* setOut(std::ostream* stream);

    static void print(const std::string& text) { out() << text; }
    static void print(Name* name);
    // Modifier keywords of a declaration, each followed by a blank.
    static void printMods(int32_t mods);

    // Name of the class whose body is printing, so that constructors print under it.
    static Name* className;
};

}  // namespace compiler
