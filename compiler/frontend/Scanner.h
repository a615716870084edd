// The scanner: turns the bytes of one Java source into tokens, one token of
// look-ahead in public fields. Unicode escapes follow Java's even-backslash
// rule; identifiers and operators are interned as Names and keywords are
// recognised by name index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/frontend/Symbols.h"
#include "compiler/util/Object.h"

namespace compiler {

class Name;
class Storage;
class ErrorInfo;

using ByteArray = std::vector<int8_t>;

class Scanner : public Object {
public:
    // Reads the whole source (in the current context's encoding, if any) and
    // scans the first token. Read and conversion failures propagate.
    explicit Scanner(Storage* source);
    // The same over bytes already in memory, with an encoding name ("" for none).
    Scanner(const ByteArray& text, const std::string& encoding);

    bool unaryMinusFlag = false;
    int32_t sym = 0;
    int32_t pos = 0;
    int32_t lastpos = 0;
    // The token before the current one (0 before the first).
    int32_t lastsym = 0;
    Name* name = nullptr;
    int64_t intVal = 0;
    double floatVal = 0;
    std::u16string strVal;
    bool deprecatedFlag = false;
    int32_t errPos = -1;
    // The errors reported while the current token was scanned: they belong
    // to the construct the token starts, not to the one before it, whose
    // end the parser reached when it asked for this token.
    int32_t tokenErrors = 0;

    virtual void nextsym();
    virtual std::string sym2string(int32_t token);

    static void enterKeyword(const char* text, int32_t token);

    static constexpr int32_t initialBufLen = 65536;

private:
    void init(ByteArray& bytes, int32_t n, const std::string& encoding);
    void readSource(Storage* source, const std::string& encoding);

    int32_t chPos() const;
    void advance();
    // Inside numbers and '.': steps to the next character with a unicode
    // escape there translated; giveBack returns to where that character
    // starts when the token does not take it.
    void advanceInToken();
    void giveBack();
    // The character at `i`, written as it is or as an escape (a byte, or
    // the escape's code); `end` is the offset after it.
    int32_t charAt(int32_t i, int32_t& end) const;
    // Whether the text at `p`, its escapes translated, reads `word`; `end`
    // is the offset after it.
    bool readsAt(int32_t p, std::string_view word, int32_t& end) const;
    // Whether the character at `i`, written as it is or as an escape, is a digit.
    bool digitAt(int32_t i) const;
    bool atTextEnd() const;
    void setCh();
    // Decodes a Unicode escape at the backslash under bp; answers its offset or -1.
    int32_t scanUnicode(bool advanceRun);
    // Whether the character at `p` ends a tag of a documentation comment.
    bool endsDocTag(int32_t p) const;
    static bool isDocSpace(int32_t c);
    // Whether a backslash at `at` starts a Unicode escape; its code in `c`. No state changes.
    bool escapeAt(int32_t at, char16_t& c) const;
    // The offset of the last byte of a line feed at i, written as it is or
    // as a Unicode escape; -1 when none is there.
    int32_t lineFeedEnd(int32_t i) const;

    void scanIdent(int32_t start);
    void getspecials(int32_t start);
    void getnumber(int32_t radix);
    void getfraction();
    void makeint(int32_t radix, int64_t max);
    int32_t getlitch(int32_t esc);
    void scanCharLit();
    void scanStringLit();
    // Answers true when a token was produced ('/', '/=', or an unclosed comment).
    bool scanSlash(int32_t start);

    void putch(int32_t c);
    void lexError(int32_t pos, const ErrorInfo& message);
    void lexError(const ErrorInfo& message) { lexError(pos, message); }

    int32_t ch = 0;  // the current character (a byte, or what an escape stands for)
    int32_t chStart = 0;  // where the current character starts (set by advanceInToken)
    char16_t unicodeChar = 0x7F;
    int32_t cline = 1;
    int32_t prevline = 0;
    ByteArray lit;
    int32_t litlen = 0;
    bool escaped = false;
    int32_t buflen = 0;  // offset of the SUB that ends the source
};

}  // namespace compiler
