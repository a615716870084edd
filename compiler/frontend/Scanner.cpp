/*
 * Turns source text into tokens, one for each call of nextsym(). A constructor loads the text into
 * a shared buffer, converts its encoding if needed, ends it with a SUB and scans the first token.
 * nextsym() dispatches on the current character to helpers that leave the token code in `sym` and
 * its value in `name`, `intVal`, `floatVal` or `strVal`. Unicode escapes are decoded on the way,
 * wherever a character is read. Buffer, read index and escape limit belong to the process, so
 * starting a second scanner destroys the state of the first.
 */
#include "compiler/frontend/Scanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "compiler/frontend/JavaChars.h"
#include "compiler/frontend/NumberConv.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Convert.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"

namespace compiler {

using namespace Symbols;

namespace {

// ASCII text in an encoding that reads ASCII as itself: the decoder would
// hand back the same bytes, so the text stays where it is.
bool plainAscii(const ByteArray& buf, int32_t n, const std::string& encoding) {
    // The answer for the last encoding asked about is kept, so a run of files in one encoding
    // looks it up once.
    static std::string known;
    static bool compatible = false;
    if (encoding != known) {
        compatible = LocalConvert::asciiCompatible(encoding);
        known = encoding;
    }
    // Bytes are signed here, so those from 0x80 up are negative and fail the test.
    return compatible && std::all_of(buf.begin(), buf.begin() + n, [](int8_t b) { return b >= 0; });
}

constexpr int32_t LF = 10, FF = 12, CR = 13, SUB = 26;

// Process-wide scanner state: one scanner works at a time.
ByteArray buf;
// Index in `buf` of the current character. After an escape has been decoded it stands on the last
// hex digit, so that one advance() leaves the escape.
int32_t bp = 0;
// No backslash below this index may start a unicode escape. scanUnicode() moves it forward after
// examining a run of backslashes.
int32_t nextEscBp = 0;

// Maps name indexes to token codes and token codes back to names and display texts. The indexes
// hold for one generation of the name table, which is recorded here so that a change forces a
// rebuild.
struct KeywordTable {
    uint32_t generation = 0;
    bool built = false;
    std::vector<uint8_t> key;  // token code by name index
    int32_t maxKey = -1;
    Name* symName[lastSy + 1] = {};
    std::string display[lastSy + 1];
};
KeywordTable kw;

// The order is that of the token codes from Plus on, since a text's place in the table gives its
// code. An insertion here needs the same one in the codes and in the counts of 37.
const char* const operatorTexts[] = {"+",  "-",  "!",  "%",  "^",  "&",  "*",  "|",   "~",   "/",   ">",  "<",  "?",
                                     ":",  "=",  "++", "--", "==", "<=", ">=", "!=",  "<<",  ">>",  ">>>", "+=", "-=",
                                     "*=", "/=", "&=", "|=", "^=", "%=", "<<=", ">>=", ">>>=", "||", "&&"};
// In the order of the token codes from AbstractSy on, like the operators above.
const char* const keywordTexts[] = {
    "abstract", "break",      "case",      "catch",   "class",     "const",    "continue", "default",
    "do",       "else",       "extends",   "final",   "finally",   "for",      "if",       "implements",
    "import",   "interface",  "native",    "new",     "package",   "private",  "protected", "public",
    "return",   "static",     "super",     "switch",  "synchronized", "this",  "volatile", "throw",
    "throws",   "transient",  "try",       "while",   "instanceof", "boolean", "byte",     "char",
    "double",   "float",      "int",       "long",    "short",     "void",     "null",     "goto",
    "true",     "false",      "strictfp"};

void buildKeywords() {
    // Cheap when nothing has changed, so callers may ask for the tables at any time.
    if (kw.built && kw.generation == Name::generation()) return;
    kw = KeywordTable();
    for (int i = 0; i < 37; i++) Scanner::enterKeyword(operatorTexts[i], Plus + i);
    for (int i = 0; i < 51; i++) Scanner::enterKeyword(keywordTexts[i], AbstractSy + i);
    // The key table can be sized only now that all names are entered and maxKey is final. Indexes
    // of other names that fall in between keep the code Id.
    kw.key.assign(static_cast<size_t>(kw.maxKey) + 1, static_cast<uint8_t>(Id));
    for (int code = 0; code <= lastSy; code++)
        if (kw.symName[code]) kw.key[static_cast<size_t>(kw.symName[code]->index)] = static_cast<uint8_t>(code);
    const char* plain[] = {nullptr, "<identifier>", "<character>", "<string>", "<integer>", "<long integer>",
                           "<float>", "<double>"};
    for (int code = 1; code <= DoubleLit; code++) kw.display[code] = plain[code];
    const char* punct[] = {"'.'", "','", "';'", "'('", "')'", "'['", "']'", "'{'", "'}'"};
    for (int code = Period; code <= Rbrace; code++) kw.display[code] = punct[code - Period];
    kw.display[NoSy] = "<bad symbol>";
    kw.display[EofSy] = "<end of input>";
    kw.generation = Name::generation();
    kw.built = true;
}

// An operator's characters (at most four, none of them zero) packed into
// one number, so that finding its code compares numbers, not texts.
constexpr uint32_t packedOp(uint32_t packed, int32_t c) { return packed << 8 | static_cast<uint8_t>(c); }

// Answers Id when the packed text is no operator; getspecials() takes that as the sign to stop.
int32_t operatorCode(uint32_t packed) {
    static const std::array<uint32_t, 37> packedTexts = [] {
        std::array<uint32_t, 37> a{};
        for (size_t i = 0; i < a.size(); i++)
            for (const char* p = operatorTexts[i]; *p != '\0'; p++) a[i] = packedOp(a[i], *p);
        return a;
    }();
    for (size_t i = 0; i < packedTexts.size(); i++)
        if (packedTexts[i] == packed) return Plus + static_cast<int32_t>(i);
    return Id;
}

bool isOpChar(int32_t c) {
    switch (c) {
    case '!': case '%': case '&': case '*': case '+': case '-': case ':': case '<':
    case '=': case '>': case '?': case '^': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isAsciiIdentPart(int32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

int32_t hexValue(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The cast makes bytes from 0x80 up read as 128 to 255 instead of negative numbers, which the
// range checks on `ch` count on.
uint8_t at(int32_t i) { return static_cast<uint8_t>(buf[static_cast<size_t>(i)]); }

}  // namespace

void Scanner::enterKeyword(const char* text, int32_t token) {
    Name* n = Name::fromString(text);
    kw.symName[token] = n;
    kw.display[token] = text;
    // buildKeywords() sizes the key table by this maximum, and scanIdent() uses it as the bound of
    // its lookup.
    if (n->index > kw.maxKey) kw.maxKey = n->index;
}

std::string Scanner::sym2string(int32_t token) {
    // Token texts may be asked for before any scanner exists.
    buildKeywords();
    if (token < 0 || token > lastSy) return "<bad symbol>";
    return kw.display[token];
}

Scanner::Scanner(Storage* source) {
    std::string encoding = Proj::cur ? Proj::cur->encoding : std::string();
    readSource(source, encoding);
}

Scanner::Scanner(const ByteArray& text, const std::string& encoding) {
    ByteArray bytes(text);
    bytes.push_back(SUB);
    // The length passed leaves out the SUB just appended, so that the SUB stands at index n.
    init(bytes, static_cast<int32_t>(text.size()), encoding);
}

void Scanner::readSource(Storage* source, const std::string& encoding) {
    if (buf.size() < static_cast<size_t>(initialBufLen)) buf.resize(initialBufLen);
    int32_t n = source->read(buf);
    if (n < 0) n = 0;
    // A count equal to the buffer size is too much already, because the SUB needs one more byte.
    // With 100 bytes of room and a count of 100, the buffer grows to 101 and the source is read
    // again.
    if (static_cast<size_t>(n) >= buf.size()) {
        buf.resize(static_cast<size_t>(n) + 1);
        n = source->read(buf);
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) n = static_cast<int32_t>(buf.size()) - 1;  // changed meanwhile
    }
    // An empty array tells init() that the text is in the shared buffer already.
    ByteArray none;
    init(none, n, encoding);
}

// `bytes` non-empty: the text (with room for the SUB) replaces the shared buffer.
void Scanner::init(ByteArray& bytes, int32_t n, const std::string& encoding) {
    buildKeywords();
    unaryMinusFlag = false;
    pos = lastpos = 0;
    deprecatedFlag = false;
    errPos = -1;
    unicodeChar = 0x7F;
    lit.assign(64, 0);
    if (!bytes.empty()) {
        // The buffer grows but does not shrink, so it may hold remains of an earlier, longer text.
        // The end of the current text is `buflen`, not the buffer's size.
        if (buf.size() < bytes.size()) buf.resize(bytes.size());
        std::memcpy(buf.data(), bytes.data(), bytes.size());
    }
    // Without an encoding, or with text the decoder would not change, writing the SUB is all that
    // is needed.
    if (encoding.empty() || plainAscii(buf, n, encoding)) {
        buf[static_cast<size_t>(n)] = SUB;
    } else {
        int32_t len = n;
        ByteArray converted = LocalConvert::local2source(buf, &len, encoding, SUB);
        // The converted length counts the SUB, while n does not. The assertion below checks that
        // the SUB is where n says.
        n = len - 1;
        if (buf.size() < converted.size()) buf.resize(converted.size());
        std::memcpy(buf.data(), converted.data(), converted.size());
    }
    Basic::assertTrue(n >= 0 && static_cast<size_t>(n) < buf.size() && buf[static_cast<size_t>(n)] == SUB, "scn124");
    // A few spare bytes after the SUB keep every look-ahead inside the buffer.
    if (buf.size() < static_cast<size_t>(n) + 8) buf.resize(static_cast<size_t>(n) + 8, 0);
    buflen = n;
    bp = 0;
    nextEscBp = 0;
    cline = 1;
    prevline = 0;
    ch = at(0);
    // The first token is ready as soon as the constructor returns.
    nextsym();
}

// Columns start at 1 and count bytes from the start of the line: with prevline 20 and bp 24 the
// column is 5. An escape thus counts with its full written length.
int32_t Scanner::chPos() const { return Position::pos(cline, bp - prevline + 1); }

void Scanner::setCh() { ch = at(bp); }

// A raw SUB ends the text only as its last character; elsewhere it is a
// character like others inside comments and literals.
bool Scanner::atTextEnd() const { return bp + 1 >= buflen; }

// At the end of the text the index stays on the final SUB, so reading on repeats the SUB instead
// of leaving the text.
void Scanner::advance() {
    if (bp < buflen) bp++;
    ch = at(bp);
}

// Used where the next character may turn out not to belong to the token. chStart remembers where
// that character begins in the raw text, before a decoded escape moves bp to its last digit, and
// giveBack() returns there.
void Scanner::advanceInToken() {
    advance();
    chStart = bp;
    // Only a real escape is decoded here: a backslash that starts none is
    // left to the main loop, which reports it.
    char16_t c = 0;
    if (ch == '\\' && escapeAt(bp, c)) scanUnicode(false);
}

void Scanner::giveBack() {
    bp = chStart;
    setCh();
}

int32_t Scanner::charAt(int32_t i, int32_t& end) const {
    char16_t c = 0;
    if (i >= buflen) {
        end = buflen;
        return SUB;
    }
    end = i + 1;
    if (at(i) != '\\' || !escapeAt(i, c)) return at(i);
    while (at(end) == 'u') end++;
    end += 4;
    return c;
}

// Each character of the word may be written as an escape. `end` is the index behind the word only
// when the answer is true.
bool Scanner::readsAt(int32_t p, std::string_view word, int32_t& end) const {
    for (char w : word) {
        if (charAt(p, end) != w) return false;
        p = end;
    }
    end = p;
    return true;
}

bool Scanner::digitAt(int32_t i) const {
    int32_t end = 0;
    int32_t c = charAt(i, end);
    return c >= '0' && c <= '9';
}

// The buffer starts at 64 bytes and doubles when full. litlen, not the size of `lit`, tells how
// much of it is in use.
void Scanner::putch(int32_t c) {
    if (litlen == static_cast<int32_t>(lit.size())) lit.resize(lit.size() * 2);
    lit[static_cast<size_t>(litlen++)] = static_cast<int8_t>(c);
}

void Scanner::lexError(int32_t p, const ErrorInfo& message) {
    int32_t before = Report::errorCount();
    Report::error(p, message);
    // Counts what Report added to its total, which need not be one for each call.
    tokenErrors += Report::errorCount() - before;
    // This overwrites the token code, so a caller that wants the parser to see a literal in spite
    // of the error sets `sym` afterwards, as getnumber() does.
    sym = NoSy;
    errPos = p;
}

// Tests for a complete escape without moving or reporting. Any number of 'u' may follow the
// backslash, then four hex digits are required: 0041 builds up 0, 0, 4, 65. `c` is set only on
// success.
bool Scanner::escapeAt(int32_t i, char16_t& c) const {
    if (i < nextEscBp || at(i) != '\\' || at(i + 1) != 'u') return false;
    int32_t j = i + 1;
    while (at(j) == 'u') j++;
    int32_t v = 0;
    for (int k = 0; k < 4; k++) {
        int32_t d = hexValue(at(j + k));
        if (d < 0) return false;
        v = v * 16 + d;
    }
    c = static_cast<char16_t>(v);
    return true;
}

bool Scanner::isDocSpace(int32_t c) { return c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r'; }

// Decides whether "@deprecated" really ends at p, so that a longer word beginning with it is not
// taken for the tag. A single star does not end it, but a star and slash do.
bool Scanner::endsDocTag(int32_t p) const {
    if (p >= buflen) return true;
    int32_t next = 0;
    int32_t c = charAt(p, next);
    // The end of the comment, either of its characters written as an escape.
    if (c == '*') return charAt(next, next) == '/';
    // A width of one byte tells a raw byte from an escape, whose value is complete already.
    if (c >= 0x80 && next == p + 1) {
        // One character of UTF-8.
        int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (n < 0) return false;
        // Keeps the payload bits of the lead byte. For E3 80 80, n is 2 and 0xE3 & 0x0F gives 3;
        // two shifts by six bits then make 0x3000, which is accepted as a space below.
        c &= 0x3F >> n;
        for (int k = 1; k <= n; k++) {
            int32_t b = at(p + k);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
    }
    // The white space of the language's library: controls 9-13 and 28-31,
    // the space, and the Unicode separators but the non-breaking ones.
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return true;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

int32_t Scanner::lineFeedEnd(int32_t i) const {
    if (i >= buflen) return -1;
    if (at(i) == LF) return i;
    char16_t c = 0;
    if (!escapeAt(i, c) || c != LF) return -1;
    int32_t j = i + 1;
    while (at(j) == 'u') j++;
    return j + 3;
}

// Decodes the escape at the current backslash and answers where it started, or -1 if none was
// decoded. With advanceRun, used by the main loop outside literals and comments, backslashes that
// start no escape are stepped over. Without it they stay current, for a literal or comment to
// treat as ordinary text.
int32_t Scanner::scanUnicode(bool advanceRun) {
    // This backslash belongs to a run that has been examined already.
    if (bp < nextEscBp) {
        if (advanceRun) advance();
        return -1;
    }
    int32_t start = bp;
    int32_t i = bp;
    while (at(i + 1) == '\\') i++;
    if (i == start && at(i + 1) == 'u') {
        bp = i + 1;
        while (at(bp) == 'u') bp++;
        int32_t v = 0;
        for (int k = 0; k < 4; k++) {
            int32_t d = hexValue(at(bp));
            if (d < 0) {
                setCh();
                lexError(chPos(), CompilerErrors::invalidEscapeChar);
                return -1;
            }
            v = v * 16 + d;
            if (k < 3) bp++;
        }
        unicodeChar = static_cast<char16_t>(v);
        escaped = true;
        if (v <= 0x7F) ch = v;
        else if (JavaChars::isIdentifierStart(unicodeChar)) ch = 'Z';
        else if (JavaChars::isIdentifierPart(unicodeChar)) ch = '$';
        else ch = 0x7F;
        return start;
    }
    int32_t runLength = i - start + 1;
    // A backslash after an odd number of others cannot start an escape. Two of them at 5 and 6 set
    // the limit to 7, so a 'u' behind them is plain text. Three at 5 to 7 also give 7, which
    // leaves the third free to start one.
    nextEscBp = (runLength % 2 == 0) ? i + 1 : i;
    if (!advanceRun) return -1;
    bp = i;
    setCh();
    lexError(chPos(), CompilerErrors::invalidEscapeChar);
    advance();
    return -1;
}

// Skips white space and comments, then scans one token. `continue` begins anew with a fresh
// position, while the jump to `dispatch` keeps `pos` and `start`, so that a token beginning with
// an escape includes that escape.
void Scanner::nextsym() {
    // Taken before any white space is skipped, so this is where the previous token ended.
    lastpos = chPos();
    lastsym = sym;
    tokenErrors = 0;
    // A documentation comment belongs to the token right after it only.
    deprecatedFlag = false;
    for (;;) {
        escaped = false;
        pos = chPos();
        int32_t start = bp;
    dispatch:
        switch (ch) {
        case '\t':
        case ' ':
        case FF:
            // A form feed is white space: lines end at CR, LF and CR LF only.
            advance();
            continue;
        case LF:
            cline++;
            advance();
            // Set after the advance, as the first byte of the new line is column 1.
            prevline = bp;
            continue;
        case CR: {
            // CR LF is one line end, either of them written as an escape.
            cline++;
            int32_t lf = lineFeedEnd(bp + 1);
            if (lf >= 0) bp = lf;
            advance();
            prevline = bp;
            continue;
        }
        case SUB:
            // A SUB (raw or escaped) is ignored only as the last character of
            // the text; anywhere else it is no character of the language.
            if (bp + 1 >= buflen) {
                // Nothing is consumed, so further calls keep answering EofSy.
                sym = EofSy;
                return;
            }
            lexError(CompilerErrors::illegalCharacter);
            advance();
            continue;
        case '\\':
            if (scanUnicode(true) >= 0 && ch == '\\') {
                // A backslash written as an escape starts no other escape
                // (the escape of a backslash, then "u0031", is no digit)
                // and no token.
                advance();
                lexError(CompilerErrors::illegalCharacter);
                return;
            }
            goto dispatch;
        case '$':
            // The character is an escape that may continue an identifier but not start one; a real
            // dollar sign goes on to scanIdent() below. After the error, identifier characters
            // that follow are scanned as one name, so they cause no further errors of their own.
            if (escaped && unicodeChar != '$') {
                lexError(CompilerErrors::illegalCharacter);
                advance();
                if (isAsciiIdentPart(ch) || ch >= 0x80 ||
                    (ch == '\\' && [&] { char16_t c; return escapeAt(bp, c) && JavaChars::isIdentifierPart(c); }())) {
                    int32_t keepPos = pos;
                    scanIdent(bp);
                    pos = keepPos;
                }
                return;
            }
            scanIdent(start);
            return;
        case '0':
            litlen = 0;
            putch('0');
            advanceInToken();
            if (ch == 'x' || ch == 'X') {
                advanceInToken();
                // The leading zero stays in `lit` in front of the hex digits, where it does not
                // change the value. getnumber() sees from litlen whether any digit was added.
                litlen = 1;
                getnumber(16);
            } else {
                getnumber(8);
            }
            return;
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            litlen = 0;
            getnumber(10);
            return;
        case '.':
            advanceInToken();
            // A digit makes this a number such as ".5". Otherwise the look-ahead goes back and the
            // period stands alone.
            if (ch >= '0' && ch <= '9') {
                litlen = 0;
                putch('.');
                getfraction();
            } else {
                giveBack();
                sym = Period;
            }
            return;
        case '"':
            scanStringLit();
            return;
        case '\'':
            scanCharLit();
            return;
        case '/':
            // False means that a comment was skipped and the search for a token goes on.
            if (scanSlash(start)) return;
            continue;
        case ',': advance(); sym = Comma; return;
        case ';': advance(); sym = Semicolon; return;
        case '(': advance(); sym = Lparen; return;
        case ')': advance(); sym = Rparen; return;
        case '[': advance(); sym = Lbrack; return;
        case ']': advance(); sym = Rbrack; return;
        case '{': advance(); sym = Lbrace; return;
        case '}': advance(); sym = Rbrace; return;
        default:
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_') {
                scanIdent(start);
                return;
            }
            if (isOpChar(ch)) {
                getspecials(start);
                return;
            }
            if (ch >= 0x80 && ch <= 0xFF && JavaChars::isIdentifierStart(static_cast<char16_t>(ch))) {
                // Makes scanIdent() build the name through the decoding path, as it does for
                // escapes.
                escaped = true;
                scanIdent(start);
                return;
            }
            advance();
            lexError(CompilerErrors::illegalCharacter);
            return;
        }
    }
}

// The caller has accepted the first character already. `start` is its first byte in the raw text,
// which is the start of the escape if it was written as one.
void Scanner::scanIdent(int32_t start) {
    advance();
    for (;;) {
        if (isAsciiIdentPart(ch)) {
            advance();
        } else if (ch >= 0x80 && ch <= 0xFF) {
            escaped = true;
            advance();
        } else if (ch < 0x80 && bp < buflen && JavaChars::isIdentifierPart(static_cast<char16_t>(ch))) {
            // The ignorable control characters are parts of an identifier
            // too; only the SUB that ends the text is none.
            escaped = true;
            advance();
        } else if (ch == '\\') {
            char16_t c;
            if (escapeAt(bp, c) && JavaChars::isIdentifierPart(c)) {
                // Leaves bp on the last digit, and the advance() after it moves on. An escape for
                // any other character stays unread for the next token.
                scanUnicode(false);
                advance();
            } else {
                break;
            }
        } else {
            break;
        }
    }
    // A length in raw bytes, with escapes at their written length.
    int32_t len = bp - start;
    name = escaped ? Name::fromSource(buf.data(), start, len) : Name::fromUTF(buf.data(), start, len);
    if (escaped) {
        // Identifiers are the same when their letters and digits are: the
        // ignorable characters are left out of the name (and so out of the
        // class file, where the virtual machine refuses some of them).
        std::u16string text = Convert::source2string(buf.data(), start, len);
        // Compacts in place: `kept` never overtakes the character being read.
        size_t kept = 0;
        for (char16_t c : text)
            if (!JavaChars::isIdentifierIgnorable(c)) text[kept++] = c;
        if (kept != text.size()) {
            text.resize(kept);
            name = Name::fromString(std::u16string_view(text));
        }
    }
    // Keywords are recognised by name index, so one spelled with escapes is found as well. Names
    // with indexes beyond the table cannot be keywords.
    sym = name->index <= kw.maxKey ? static_cast<int32_t>(kw.key[static_cast<size_t>(name->index)]) : static_cast<int32_t>(Id);
}

// Takes the longest operator by adding one character at a time. This works because every
// operator's shorter beginnings are operators too: ">>>=" is reached through ">", ">>" and ">>>".
// In "=+" the second step finds nothing, so "=" is the token.
void Scanner::getspecials(int32_t start) {
    uint32_t text = packedOp(0, ch);
    int32_t length = 1;
    sym = operatorCode(text);
    for (;;) {
        advance();
        // Escapes are translated before tokens form: two escaped minus signs are "--".
        int32_t next = ch;
        char16_t c;
        bool viaEscape = ch == '\\' && escapeAt(bp, c) && c < 0x80;
        if (viaEscape) next = c;
        // Four characters fill the packed number, so a fifth must not be added.
        if (!isOpChar(next) || length == 4) break;
        uint32_t longer = packedOp(text, next);
        int32_t code = operatorCode(longer);
        if (code == Id) break;
        // The escape is consumed only once its character is known to extend the operator.
        if (viaEscape) scanUnicode(false);
        text = longer;
        length++;
        sym = code;
    }
    name = kw.symName[sym];
    (void)start;
}

void Scanner::getnumber(int32_t radix) {
    // Octal numbers are read with decimal digits, so that "09.5" can become a floating number and
    // "089" stays one token, whose bad digit makeint() reports.
    int32_t digitRadix = radix == 8 ? 10 : radix;
    int32_t firstDigit = litlen;
    while (Convert::digit2int(static_cast<int8_t>(ch), digitRadix) >= 0) {
        putch(ch);
        advanceInToken();
    }
    // Hexadecimal is excluded because d, e and f are digits there.
    if (radix != 16 && (ch == '.' || ch == 'e' || ch == 'E' || ch == 'f' || ch == 'F' || ch == 'd' || ch == 'D')) {
        if (ch == '.') {
            putch('.');
            advanceInToken();
        }
        getfraction();
        return;
    }
    if (radix == 16 && litlen == firstDigit) {
        // "0x" without digits
        bool isLong = ch == 'l' || ch == 'L';
        if (isLong) advanceInToken();
        giveBack();
        lexError(CompilerErrors::malformedInteger);
        // Set after lexError(), which made it NoSy: the parser gets a literal of value 0.
        sym = isLong ? LongLit : IntLit;
        intVal = 0;
        return;
    }
    if (ch == 'l' || ch == 'L') {
        // makeint() has to run before `sym` is set, because it looks there for the preceding minus
        // sign. The same holds for the int case below.
        makeint(radix, INT64_MAX);
        advanceInToken();
        giveBack();
        sym = LongLit;
    } else {
        giveBack();
        makeint(radix, INT32_MAX);
        // Reduces the value to 32 bits with its sign: 0xFFFFFFFF becomes -1, and 2147483648 after
        // a unary minus becomes the smallest int.
        intVal = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(intVal)));
        sym = IntLit;
    }
}

// Converts the digits in `lit`, checking before each step that the result fits. Decimal numbers
// are limited to max; octal and hexadecimal ones may also use the sign bit, which is why radix and
// digit are halved in the check.
void Scanner::makeint(int32_t radix, int64_t max) {
    intVal = 0;
    int32_t divisor = radix == 10 ? 1 : 2;
    int64_t m = radix / divisor;
    // Allows one more than max directly after a unary minus. For the last digit of 2147483648,
    // 2147483640 - 1 is not above 2147483647 - 8, so it passes; without the minus, 2147483640 is
    // above 2147483639 and is refused.
    int64_t neg = (radix == 10 && unaryMinusFlag && sym == Minus) ? 1 : 0;
    for (int32_t i = 0; i < litlen; i++) {
        int32_t d = Convert::digit2int(lit[static_cast<size_t>(i)], radix);
        if (d < 0) {
            lexError(CompilerErrors::malformedInteger);
            return;
        }
        // A negative value means the sign bit of a long is used up, so another digit cannot fit.
        // The division comes first to keep the product in the third test from overflowing.
        if (intVal < 0 || max / m < intVal || intVal * m - neg > max - d / divisor) {
            lexError(CompilerErrors::integerTooLarge);
            return;
        }
        // Unsigned arithmetic, because the last step may set the sign bit on purpose, which would
        // be undefined for signed numbers.
        intVal = static_cast<int64_t>(static_cast<uint64_t>(intVal) * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d));
    }
}

// Continues a number whose leading digits and point, if any, are in `lit` already. It may also
// begin directly at an exponent or a suffix, as in "1e5" or "1f".
void Scanner::getfraction() {
    while (ch >= '0' && ch <= '9') {
        putch(ch);
        advanceInToken();
    }
    sym = DoubleLit;
    // Marks the end of the mantissa, for the underflow test below.
    int32_t mantissa = litlen;
    if (ch == 'e' || ch == 'E') {
        putch(ch);
        advanceInToken();
        // The sign is taken only with a digit behind it; otherwise it stays in the text for the
        // next token.
        if ((ch == '+' || ch == '-') && digitAt(bp + 1)) {
            putch(ch);
            advanceInToken();
        }
        while (ch >= '0' && ch <= '9') {
            putch(ch);
            advanceInToken();
        }
    }
    bool isFloat = false;
    if (ch == 'd' || ch == 'D') {
        // The suffix picks the type but is not put into `lit`, so the conversion sees digits,
        // point and exponent alone.
        advanceInToken();
    } else if (ch == 'f' || ch == 'F') {
        isFloat = true;
        advanceInToken();
    }
    giveBack();
    std::string_view text(reinterpret_cast<const char*>(lit.data()), static_cast<size_t>(litlen));
    NumberConv::Result r = isFloat ? NumberConv::parseFloat(text) : NumberConv::parseDouble(text);
    floatVal = r.value;
    sym = isFloat ? FloatLit : DoubleLit;
    if (r.status == NumberConv::Malformed) {
        lexError(CompilerErrors::malformedFloating);
    } else if (r.status == NumberConv::Overflow) {
        lexError(CompilerErrors::numericOverflow);
    } else if (r.status == NumberConv::Underflow) {
        bool nonzero = false;
        // Only mantissa digits count: 0.0e-999 is truly zero and no error, whatever digits its
        // exponent has, while 1e-999 has lost its value.
        for (int32_t i = 0; i < mantissa; i++) {
            int8_t c = lit[static_cast<size_t>(i)];
            if (c >= '1' && c <= '9') nonzero = true;
        }
        if (nonzero) lexError(CompilerErrors::numericUnderflow);
    }
}

// One character of a character or string literal, into `lit` in source form.
int32_t Scanner::getlitch(int32_t esc) {
    auto advanceChecked = [&]() -> int32_t {
        advance();
        if (ch == '\\') return scanUnicode(false);
        return -1;
    };
    if (ch == '\\') {
        advance();
        // The character after the backslash starts here, written as an escape or not.
        int32_t escapedPos = chPos();
        if (ch == '\\') scanUnicode(false);
        if (ch >= '0' && ch <= '7') {
            // Three digits only from a first digit 0-3, so that the value
            // fits a byte: "\477" is "\47" followed by '7'.
            int32_t digits = ch <= '3' ? 3 : 2;
            // Each digit may be written as a unicode escape.
            int32_t v = 0;
            int32_t next = -1;
            for (int k = 0; k < digits && ch >= '0' && ch <= '7'; k++) {
                v = v * 8 + (ch - '0');
                advance();
                next = ch == '\\' ? scanUnicode(false) : -1;
            }
            putch(v);
            // `lit` is decoded once more by source2string(), where a single backslash would start
            // an escape sequence, so "\134" is stored as two.
            if (v == '\\') putch(v);
            return next;
        }
        // A line end or the final SUB stays unread, and the caller then sees that the literal is
        // not closed.
        if (ch < 0x20) return -1;
        switch (ch) {
        case 'b': case 't': case 'n': case 'f': case 'r': case '"': case '\'': case '\\':
            putch('\\');
            putch(ch);
            break;
        default:
            lexError(escapedPos, CompilerErrors::invalidEscapeChar);
            // The character is kept after the error, so the scan goes on to the closing quote.
            putch(ch);
            break;
        }
        return advanceChecked();
    }
    if (ch == CR || ch == LF) return -1;
    if (ch == SUB && esc < 0 && atTextEnd()) return -1;
    if (esc >= 0) {
        for (int32_t i = esc; i <= bp; i++) putch(at(i));
    } else {
        putch(ch);
    }
    return advanceChecked();
}

void Scanner::scanCharLit() {
    // Errors are reported at the opening quote, not where the scan stopped.
    int32_t start = pos;
    litlen = 0;
    advance();
    int32_t esc = -1;
    if (ch == '\\') esc = scanUnicode(false);
    if (ch == '\'') {
        lexError(start, CompilerErrors::emptyCharLiteral);
        advance();
        return;
    }
    if (ch == CR || ch == LF || (ch == SUB && esc < 0 && atTextEnd())) {
        lexError(start, CompilerErrors::unclosedCharLiteral);
        return;
    }
    esc = getlitch(esc);
    if (ch == '\'' ) {
        advance();
        std::u16string text = Convert::source2string(lit.data(), 0, litlen);
        sym = CharLit;
        // The value is the UTF-16 unit, 65 for 'A'.
        intVal = text.empty() ? 0 : text[0];
    } else {
        lexError(start, CompilerErrors::unclosedCharLiteral);
    }
}

void Scanner::scanStringLit() {
    int32_t start = pos;
    litlen = 0;
    advance();
    int32_t esc = -1;
    // The first character is decoded here; later ones arrive decoded from getlitch().
    if (ch == '\\') esc = scanUnicode(false);
    while (ch != '"' && ch != CR && ch != LF && !(ch == SUB && esc < 0 && atTextEnd())) esc = getlitch(esc);
    if (ch == '"') {
        advance();
        sym = StringLit;
        strVal = Convert::source2string(lit.data(), 0, litlen);
    } else {
        lexError(start, CompilerErrors::unclosedCharLiteral);
    }
}

// Answers true when `sym` holds a token or an error, and false when a comment was skipped.
bool Scanner::scanSlash(int32_t start) {
    int32_t slashBp = bp;
    advance();
    int32_t esc = -1;
    if (ch == '\\') esc = scanUnicode(false);
    if (ch == '/') {
        // line comment
        for (;;) {
            advance();
            int32_t e = -1;
            if (ch == '\\') e = scanUnicode(false);
            // The line end, written as it is or as an escape, is left for
            // the main loop, which counts it.
            if (ch == CR || ch == LF) return false;
            if (ch == SUB && e < 0 && atTextEnd()) return false;
        }
    }
    if (ch == '*') {
        int32_t commentPos = pos;
        // The two characters after "/*", either written as an escape.
        int32_t second = 0;
        int32_t third = 0;
        int32_t c1 = charAt(bp + 1, second);
        int32_t c2 = charAt(second, third);
        bool doc = c1 == '*' && c2 != '/';
        // Only the last documentation comment before a token counts, the
        // empty one "/**/" among them.
        if (c1 == '*') deprecatedFlag = false;
        bool lineStart = true;
        bool prevStar = false;
        advance();
        if (doc) {
            bp = second;
            setCh();
        }
        for (;;) {
            int32_t e = -1;
            if (ch == '\\') e = scanUnicode(false);
            if (ch == SUB && e < 0 && atTextEnd()) {
                lexError(commentPos, CompilerErrors::unclosedComment);
                // The comment ends as NoSy; the next call finds the SUB and answers EofSy.
                return true;
            }
            if (prevStar && ch == '/') {
                advance();
                return false;
            }
            if (ch == CR || ch == LF) {
                // Line ends are counted here as in nextsym(), with CR LF as one, so that positions
                // after the comment stay right.
                if (ch == CR) {
                    int32_t lf = lineFeedEnd(bp + 1);
                    if (lf >= 0) bp = lf;
                }
                cline++;
                prevline = bp + 1;
                lineStart = true;
                prevStar = false;
                advance();
                continue;
            }
            if (doc && lineStart && ch == '@') {
                // The tag's letters may be written as escapes too.
                int32_t end = 0;
                // This only looks ahead; the loop then reads the tag's letters as ordinary text.
                // The flag lasts through the rest of this nextsym() call and so reaches the token
                // after the comment.
                if (readsAt(e >= 0 ? e : bp, "@deprecated", end) && endsDocTag(end)) deprecatedFlag = true;
                lineStart = false;
            } else if (!(isDocSpace(ch) || ch == '*')) {
                // Only blanks, tabs, form feeds and stars may stand before a tag.
                lineStart = false;
            }
            prevStar = ch == '*';
            advance();
        }
    }
    (void)start;
    if (ch == '=') {
        sym = SlashEquals;
        name = kw.symName[SlashEquals];
        advance();
        return true;
    }
    if (esc >= 0) {
        // The decoded character belongs to the next token. Going back to the byte after the slash
        // lets that token start at the beginning of its escape.
        bp = slashBp + 1;
        setCh();
    }
    sym = Slash;
    name = kw.symName[Slash];
    return true;
}

}  // namespace compiler
