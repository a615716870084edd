/*
 * Keeps the left margin and the output stream for printing, and writes names, modifiers and
 * parentheses to that stream. All of it is static state shared by every caller, so each indent()
 * needs a matching undent(). A caller that redirects the stream puts back the one setOut()
 * returned.
 */
#include "compiler/frontend/Pretty.h"

#include <iostream>

#include "compiler/symtab/SymTags.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Basic.h"

namespace compiler {

int32_t Pretty::width = 3;
int32_t Pretty::lmargin = 0;
Name* Pretty::className = nullptr;

namespace {
// Null stands for std::cout. The stream is borrowed, so it has to outlive its use here.
std::ostream* outStream = nullptr;
}

std::ostream& Pretty::out() { return outStream ? *outStream : std::cout; }

std::ostream* Pretty::setOut(std::ostream* stream) {
    std::ostream* old = outStream;
    outStream = stream;
    return old;
}

void Pretty::align() {
    for (int32_t i = 0; i < lmargin; i++) out() << ' ';
}
void Pretty::indent() { lmargin += width; }
void Pretty::undent() { lmargin -= width; }

// An operand that binds more loosely than its surroundings gets parentheses: addPrec (8) inside
// mulPrec (9) does, equal precedences do not. close() needs the same two values to match.
void Pretty::open(int32_t contextPrec, int32_t ownPrec) {
    if (ownPrec < contextPrec) out() << '(';
}
void Pretty::close(int32_t contextPrec, int32_t ownPrec) {
    if (ownPrec < contextPrec) out() << ')';
}

// Names print in source form (\uXXXX above ASCII) so that they scan back unchanged.
void Pretty::print(Name* name) {
    if (!name) {
        out() << "<null>";
        return;
    }
    ByteArray text = name->toSource();
    out().write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
}

void Pretty::printMods(int32_t mods) {
    using S = SymTags;
    if (mods & S::SELF_DEPRECATED) out() << "/** @deprecated */ ";
    static const struct {
        int32_t flag;
        const char* text;
    } table[] = {{S::PUBLIC, "public"},     {S::PRIVATE, "private"},          {S::PROTECTED, "protected"},
                 {S::STATIC, "static"},     {S::FINAL, "final"},              {S::SYNCHRONIZED, "synchronized"},
                 {S::VOLATILE, "volatile"}, {S::TRANSIENT, "transient"},      {S::NATIVE, "native"},
                 {S::ABSTRACT, "abstract"}, {S::STRICTFP, "strictfp"}};
    for (const auto& m : table)
        if (mods & m.flag) out() << m.text << ' ';
}

}  // namespace compiler
