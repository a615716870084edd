// The Pascal-style and SQL highlighters: table-driven scanners with keyword
// tables of their own (32 buckets by an 8-bit byte sum).
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ide/editor/CodePage.h"
#include "ide/editor/Highlighters.h"

namespace ide::editor {

namespace {

// Classes of a byte in Pascal text. PascalScan switches on the class of a token's first byte, so a
// class decides which rule reads the token.
enum PasClass : uint8_t {
    pOther, pSymbol, pBraceOpen, pParenOpen, pBraceClose, pAsterisk, pParenClose, pQuote, pDollar, pSlash,
    pLetter, pDigit, pHash, pAt
};
enum SqlClass : uint8_t { sOther, sSymbol, sAsterisk, sQuote, sSlash, sLetter, sDigit, sAt };

// Layout of the Pascal line state: the low four bits hold the kind of open comment, the bits above
// them hold flags. Both parts can be set together, because a comment may stay open inside an asm
// block or a property declaration.
constexpr uint8_t kPasBrace = 1, kPasParen = 2, kPasCommentMask = 0x0F, kPasProperty = 0x20, kPasAsm = 0x40;
constexpr uint8_t kSqlComment = 2;

struct Tables {
    uint8_t pas[256];
    uint8_t sql[256];
    Tables() {
        // The fill must come first, since the assignments below overwrite single entries of it.
        std::memset(pas, pOther, sizeof pas);
        std::memset(sql, sOther, sizeof sql);
        for (const char* p = "!\"%&+,-.:;<=>?[\\]^`|~"; *p; ++p) pas[static_cast<uint8_t>(*p)] = pSymbol;
        pas['{'] = pBraceOpen;
        pas['('] = pParenOpen;
        pas['}'] = pBraceClose;
        pas['*'] = pAsterisk;
        pas[')'] = pParenClose;
        pas['\''] = pQuote;
        pas['$'] = pDollar;
        pas['/'] = pSlash;
        pas['#'] = pHash;
        pas['@'] = pAt;
        for (const char* p = "!#$%&()+,-.:;<=>?[\\]^`{|}~"; *p; ++p) sql[static_cast<uint8_t>(*p)] = sSymbol;
        sql['*'] = sAsterisk;
        sql['\''] = sql['"'] = sQuote;
        sql['/'] = sSlash;
        sql['@'] = sAt;
        for (int c = 'A'; c <= 'Z'; ++c) {
            // Adding 32 turns an ASCII capital into its small letter, so both cases share a class.
            pas[c] = pas[c + 32] = pLetter;
            sql[c] = sql[c + 32] = sLetter;
        }
        pas['_'] = pLetter;
        sql['_'] = sLetter;
        for (int c = '0'; c <= '9'; ++c) {
            pas[c] = pDigit;
            sql[c] = sDigit;
        }
    }
};

// Built on the first call and shared by both scanners. Bytes from 128 up stay in the "other" class
// until PreparePascalSqlTables files them.
Tables& T() {
    static Tables t;
    return t;
}

// A keyword table: 32 buckets of upper-case words.
class KeywordHash {
public:
    // The words must be given in upper case: Contains raises only the probed word, and a
    // lower-case entry would never match.
    explicit KeywordHash(std::initializer_list<const char*> words) {
        for (const char* w : words) buckets_[Bucket(w, static_cast<int>(std::strlen(w)))].push_back(w);
    }
    bool Contains(const char* word, int length) const {
        // The limit of 19 keeps the copy inside the 20-byte buffer; a longer word is reported as
        // no keyword.
        if (length < 1 || length > 19) return false;
        char up[20];
        for (int i = 0; i < length; ++i) {
            auto c = static_cast<uint8_t>(word[i]);
            // The tables hold plain ASCII words, so one high byte settles the answer.
            if (c >= 128) return false;
            up[i] = static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
        }
        // Different words can share a bucket (ON and NO have the same sum), so length and bytes
        // are compared as well.
        for (const std::string& k : buckets_[Bucket(up, length)])
            if (static_cast<int>(k.size()) == length && std::memcmp(k.data(), up, static_cast<size_t>(length)) == 0)
                return true;
        return false;
    }

private:
    // Adds each byte less one, modulo 256, and takes the remainder by 32. For "DO" that is 67 + 78
    // = 145, which gives bucket 17. The constructor and Contains must use the same sum, or stored
    // words would not be found.
    static int Bucket(const char* w, int n) {
        uint8_t sum = 0;
        for (int i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(w[i]) - 1);
        return sum % 32;
    }
    std::array<std::vector<std::string>, 32> buckets_;
};

const KeywordHash& PascalKeywords() {
    static const KeywordHash k{
        "ABSOLUTE", "ABSTRACT", "AND", "ARRAY", "AS", "ASM", "ASSEMBLER", "AUTOMATED", "BEGIN", "CASE", "CDECL",
        "CLASS", "CONST", "CONSTRUCTOR", "DEFAULT", "DESTRUCTOR", "DIV", "DO", "DOWNTO", "DYNAMIC", "ELSE", "END",
        "EXCEPT", "EXPORT", "EXPORTS", "EXTERNAL", "FAR", "FILE", "FINALIZATION", "FINALLY", "FOR", "FORWARD",
        "FUNCTION", "GOTO", "IF", "IMPLEMENTATION", "IN", "INDEX", "INHERITED", "INITIALIZATION", "INLINE",
        "INTERFACE", "INTERRUPT", "IS", "LABEL", "LIBRARY", "MESSAGE", "MOD", "NEAR", "NIL", "NODEFAULT", "NOT",
        "OBJECT", "OF", "ON", "OR", "OVERRIDE", "PACKED", "PASCAL", "PRIVATE", "PROCEDURE", "PROGRAM", "PROPERTY",
        "PROTECTED", "PUBLIC", "PUBLISHED", "RAISE", "READ", "RECORD", "REGISTER", "REPEAT", "SET", "SHL", "SHR",
        "STDCALL", "STORED", "STRING", "THEN", "THREADVAR", "TO", "TRY", "TYPE", "UNIT", "UNTIL", "USES", "VAR",
        "VIRTUAL", "WHILE", "WITH", "WRITE", "XOR"};
    return k;
}

// Words that PascalScan shows as reserved only while the property flag is set. They must also be
// in PascalKeywords, because the scan looks there first and then takes the rank away.
const KeywordHash& PropertyDirectives() {
    static const KeywordHash k{"DEFAULT", "INDEX", "NODEFAULT", "READ", "STORED", "WRITE"};
    return k;
}

// Words that cannot belong to a property declaration, so meeting one clears the property flag.
const KeywordHash& PropertyEnders() {
    static const KeywordHash k{"AUTOMATED", "END",       "FUNCTION",  "PRIVATE",
                               "PROCEDURE", "PROTECTED", "PUBLIC",    "PUBLISHED"};
    return k;
}

const KeywordHash& SqlKeywords() {
    static const KeywordHash k{
        "ACTIVE", "AFTER", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "ASCENDING", "AT", "AUTO", "AUTOINC",
        "BASE_NAME", "BEFORE", "BEGIN", "BETWEEN", "BOTH", "BY", "CACHE", "CAST", "CHECK", "COLUMN", "COMMIT",
        "COMMITTED", "COMPUTED", "CONDITIONAL", "CONSTRAINT", "CONTAINING", "COUNT", "CREATE", "CURRENT", "CURSOR",
        "DATABASE", "DEBUG", "DECLARE", "DEFAULT", "DELETE", "DESC", "DESCENDING", "DISTINCT", "DO", "DOMAIN", "DROP",
        "ELSE", "END", "ENTRY_POINT", "ESCAPE", "EXCEPTION", "EXECUTE", "EXISTS", "EXIT", "EXTERNAL", "EXTRACT",
        "FILTER", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GENERATOR", "GRANT", "GROUP", "HAVING", "IF", "IN",
        "INACTIVE", "INDEX", "INNER", "INSERT", "INTO", "IS", "ISOLATION", "JOIN", "KEY", "LEADING", "LEFT", "LEVEL",
        "LIKE", "MERGE", "NAMES", "NO", "NOT", "NULL", "OF", "ON", "ONLY", "OR", "ORDER", "OUTER", "PARAMETER",
        "PASSWORD", "PIVOT", "PLAN", "POSITION", "PRIMARY", "PRIVILEGES", "PROCEDURE", "PROTECTED", "READ", "RETAIN",
        "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "SCHEMA", "SELECT", "SET", "SHADOW", "SHARED", "SNAPSHOT", "SOME",
        "SUSPEND", "TABLE", "THEN", "TO", "TRAILING", "TRANSACTION", "TRANSFORM", "TRIGGER", "UNCOMMITTED", "UNION",
        "UNIQUE", "UPDATE", "USER", "USING", "VIEW", "WAIT", "WHEN", "WHERE", "WHILE", "WITH", "WORK"};
    return k;
}

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

void Fill(uint8_t* attrs, int from, int to, uint8_t a) {
    // The end is exclusive, and an empty range writes nothing; the test also keeps a negative
    // length from becoming a huge size.
    if (to > from) std::memset(attrs + from, a, static_cast<size_t>(to - from));
}

// A number of the Pascal form from i (decimal digits, fraction, exponent).
int ScanDecimal(const uint8_t* t, int n, int i) {
    while (i < n && IsDigit(t[i])) ++i;
    // A dot followed by another dot is a range, not a fraction: in "1..5" the number ends after
    // the 1. A single dot is taken even with no digit behind it, as in "3.".
    if (i < n && t[i] == '.' && !(i + 1 < n && t[i + 1] == '.')) {
        ++i;
        while (i < n && IsDigit(t[i])) ++i;
    }
    // The exponent letter and sign are taken before digits are looked for, so "2.5e-3" is one
    // number and so is "1e".
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        while (i < n && IsDigit(t[i])) ++i;
    }
    return i;
}

// Carets after a string or character code: each caret and the byte after it.
int ScanCarets(const uint8_t* t, int n, int i) {
    while (i < n && t[i] == '^') i = (i + 1 < n) ? i + 2 : i + 1;
    // For 'a'^M^J the caller passes the place after the closing quote, and each pair moves i by 2.
    // A caret that is the last byte moves it by 1, so the result never passes n.
    return i;
}

// The end of a comment of the given kind that is open at i.
int ScanPascalComment(const uint8_t* t, int n, int i, uint8_t kind, bool* open) {
    // The caller starts i behind the opener (or at 0 on a continued line), so the asterisk of "(*"
    // is not taken for the start of "*)".
    for (; i < n; ++i) {
        if (kind == kPasBrace && t[i] == '}') {
            *open = false;
            return i + 1;
        }
        if (kind == kPasParen && t[i] == '*' && i + 1 < n && t[i + 1] == ')') {
            *open = false;
            // The result is the first byte after the two-byte closer, where normal scanning goes
            // on.
            return i + 2;
        }
    }
    *open = true;
    // No closer on this line: all of it is comment, and the caller must carry the kind over to the
    // next line.
    return n;
}

// Compares without regard to ASCII case; word must be given in upper case. Only the byte behind
// the match is examined, not the one before i, so callers pass the start of a word.
bool SameWordNoCase(const uint8_t* t, int n, int i, const char* word) {
    int len = static_cast<int>(std::strlen(word));
    if (i + len > n) return false;
    for (int k = 0; k < len; ++k) {
        uint8_t c = t[i + k];
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
        if (c != static_cast<uint8_t>(word[k])) return false;
    }
    int after = i + len;
    // A letter or digit behind the match means a longer word: ASMX is not ASM. The end of the text
    // counts as a word end.
    return after >= n || !((t[after] >= 'A' && t[after] <= 'Z') || (t[after] >= 'a' && t[after] <= 'z') ||
                           IsDigit(t[after]));
}

}  // namespace

// Files bytes 128 to 255 by the current code page. It has to run again after the code page
// changes, as the scanners read only the table; both outcomes are written, so no entry of an
// earlier page remains.
void PreparePascalSqlTables() {
    Tables& t = T();
    const CodePage& cp = CodePage::Current();
    for (int c = 128; c < 256; ++c) {
        bool alpha = cp.IsAlpha(c);
        t.pas[c] = alpha ? pLetter : pOther;
        t.sql[c] = alpha ? sLetter : sOther;
    }
}

bool IsPascalKeyword(const char* word, int length) { return PascalKeywords().Contains(word, length); }
bool IsSqlKeyword(const char* word, int length) { return SqlKeywords().Contains(word, length); }

// Colours one line, writing one attribute for each text byte, and returns the state to pass in
// with the next line. Each turn of the main loop takes one token, chosen by the class of its first
// byte. Every case must move i forward, or the loop would not end.
uint8_t PascalScan(uint8_t* attrs, uint16_t length, const char* text, uint8_t state) {
    const uint8_t* cls = T().pas;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const int n = length;
    uint8_t comment = state & kPasCommentMask;
    uint8_t flags = state & (kPasProperty | kPasAsm);
    int i = 0;
    // A comment left open by an earlier line is finished before any token is read. If it does not
    // close here either, the same kind and flags are returned.
    if (comment == kPasBrace || comment == kPasParen) {
        bool open = false;
        i = ScanPascalComment(t, n, 0, comment, &open);
        Fill(attrs, 0, i, kAttrComment);
        if (open) return static_cast<uint8_t>(comment | flags);
    }
    // The carried comment has closed by now; without this reset it would be returned as still
    // open.
    comment = 0;
    while (i < n) {
        int start = i;
        // Read before the token is handled, so the word ASM itself is coloured as ordinary Pascal
        // and the assembler colour begins with the next token.
        bool inAsm = flags & kPasAsm;
        switch (cls[t[i]]) {
            case pSymbol:
            case pAsterisk:
            case pParenClose:
                attrs[i++] = inAsm ? kAttrAssembler : kAttrSymbol;
                break;
            case pBraceOpen: {
                bool open = false;
                i = ScanPascalComment(t, n, i + 1, kPasBrace, &open);
                Fill(attrs, start, i, kAttrComment);
                // Recorded only when the line ends inside the comment; i is then n and the loop
                // stops.
                if (open) comment = kPasBrace;
                break;
            }
            case pParenOpen:
                if (i + 1 < n && t[i + 1] == '*') {
                    bool open = false;
                    // Starting two bytes on keeps "(*)" from closing itself.
                    i = ScanPascalComment(t, n, i + 2, kPasParen, &open);
                    Fill(attrs, start, i, kAttrComment);
                    if (open) comment = kPasParen;
                } else {
                    attrs[i++] = inAsm ? kAttrAssembler : kAttrSymbol;
                }
                break;
            case pSlash:
                if (i + 1 < n && t[i + 1] == '/') {
                    Fill(attrs, i, n, kAttrComment);
                    // A line comment ends with the line, so comment stays 0 and nothing is carried
                    // over.
                    i = n;
                } else {
                    attrs[i++] = inAsm ? kAttrAssembler : kAttrSymbol;
                }
                break;
            // An unclosed string runs to the end of the line and does not reach the next one. A
            // doubled quote needs no rule: 'it''s' is read as two strings side by side, both in
            // the string colour.
            case pQuote: {
                ++i;
                while (i < n && t[i] != '\'') ++i;
                // i stands on the closing quote here; control characters written as carets join
                // the string only if it was closed.
                if (i < n) i = ScanCarets(t, n, i + 1);
                Fill(attrs, start, i, kAttrString);
                break;
            }
            case pHash:
                ++i;
                // A character code may be decimal or hexadecimal, as in #13 and #$0D.
                if (i < n && t[i] == '$') {
                    ++i;
                    while (i < n && IsHexDigit(t[i])) ++i;
                } else {
                    while (i < n && IsDigit(t[i])) ++i;
                }
                i = ScanCarets(t, n, i);
                Fill(attrs, start, i, kAttrString);
                break;
            case pDollar:
                ++i;
                while (i < n && IsHexDigit(t[i])) ++i;
                Fill(attrs, start, i, inAsm ? kAttrAssembler : kAttrNumber);
                break;
            case pDigit:
                i = ScanDecimal(t, n, i);
                Fill(attrs, start, i, inAsm ? kAttrAssembler : kAttrNumber);
                break;
            case pAt:
                // Outside assembler this is the address operator, a single symbol. Inside it
                // starts a word, so a label such as @@loop is read whole by the letter case.
                if (!inAsm) {
                    attrs[i++] = kAttrSymbol;
                    break;
                }
                [[fallthrough]];
            case pLetter: {
                while (i < n && (cls[t[i]] == pLetter || cls[t[i]] == pDigit || cls[t[i]] == pHash || cls[t[i]] == pAt))
                    ++i;
                const char* w = text + start;
                int len = i - start;
                uint8_t a = IsPascalKeyword(w, len) ? kAttrReserved : kAttrIdentifier;
                // Outside a property, a directive such as INDEX is an ordinary name and loses its
                // reserved colour.
                if (a == kAttrReserved && !(flags & kPasProperty) && PropertyDirectives().Contains(w, len))
                    a = kAttrIdentifier;
                if (PropertyEnders().Contains(w, len)) flags &= static_cast<uint8_t>(~kPasProperty);
                // Inside assembler the whole word takes the assembler colour, keyword or not; only
                // END is changed back below.
                if (inAsm) a = kAttrAssembler;
                bool isAsm = len == 3 && IsPascalKeyword(w, len) && SameWordNoCase(t, n, start, "ASM");
                bool isEnd = len == 3 && SameWordNoCase(t, n, start, "END");
                if (isAsm) flags |= kPasAsm;
                // END closes the asm block and is shown as reserved, although inAsm still holds
                // the older value for this word.
                if (isEnd) {
                    flags &= static_cast<uint8_t>(~kPasAsm);
                    a = kAttrReserved;
                }
                // Set after the word's own colour was chosen, so it affects the words that follow.
                // Inside assembler the word has no such meaning.
                if (!inAsm && len == 8 && SameWordNoCase(t, n, start, "PROPERTY")) flags |= kPasProperty;
                Fill(attrs, start, i, a);
                break;
            }
            // A closing brace with no open comment gets no symbol colour; it is treated like
            // blanks and unclassified bytes.
            case pBraceClose:
            default:
                attrs[i++] = kAttrWhitespace;
                break;
        }
    }
    // A line "asm {" returns 0x41: 0x40 from the asm flag and 1 from the open brace comment.
    return static_cast<uint8_t>(comment | flags);
}

// Works out a line's state from its text without writing attributes. It follows comment marks,
// strings and the words that switch the flags, and steps over the rest byte by byte.
uint8_t PascalEndState(uint16_t length, const char* text, uint8_t state) {
    const uint8_t* cls = T().pas;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const int n = length;
    uint8_t c = state & kPasCommentMask;
    uint8_t flags = state & (kPasProperty | kPasAsm);
    auto wordByte = [&](uint8_t b) { return cls[b] == pLetter || cls[b] == pDigit || cls[b] == pHash || cls[b] == pAt; };
    int i = 0;
    while (i < n) {
        uint8_t b = t[i];
        if (c == 0 && b == '{') {
            c = kPasBrace;
        } else if (c == kPasBrace && b == '}') {
            c = 0;
        } else if (c == 0 && b == '(' && i + 1 < n && t[i + 1] == '*') {
            c = kPasParen;
            ++i;  // the opener's asterisk cannot close the comment
        } else if (c == kPasParen && b == '*' && i + 1 < n && t[i + 1] == ')') {
            c = 0;
            // Together with the step at the loop's end this passes both bytes of the closer.
            ++i;
        } else if (c == 0 && b == '/' && i + 1 < n && t[i + 1] == '/') {
            // Nothing behind a line comment can change the state.
            break;
        } else if (c == 0 && b == '\'') {
            // The string is skipped whole so that a brace or "(*" inside it does not open a
            // comment.
            int j = i + 1;
            while (j < n && t[j] != '\'') ++j;
            // An unclosed string takes the rest of the line, so the state is already final.
            if (j >= n) break;
            i = j;
        } else if (b == ';') {
            flags &= static_cast<uint8_t>(~kPasProperty);
        } else if (c == 0 && (cls[b] == pLetter || (b == '@' && (flags & kPasAsm)))) {
            // A word: the whole of it, as the scan takes it.
            int end = i;
            while (end < n && wordByte(t[end])) ++end;
            // The flags are tried in order: in an asm block only END counts, in a property only
            // the enders do, and ASM or PROPERTY are looked for when neither flag is set.
            if (flags & kPasAsm) {
                if (SameWordNoCase(t, n, i, "END")) flags &= static_cast<uint8_t>(~kPasAsm);
            } else if (flags & kPasProperty) {
                if (PropertyEnders().Contains(text + i, end - i)) flags &= static_cast<uint8_t>(~kPasProperty);
            } else if (SameWordNoCase(t, n, i, "ASM")) {
                flags |= kPasAsm;
            } else if (SameWordNoCase(t, n, i, "PROPERTY")) {
                flags |= kPasProperty;
            }
            i = end;
            // i is already on the first byte after the word. Falling through to the increment
            // would skip that byte, and in "asm{" the comment would be missed.
            continue;
        }
        ++i;
    }
    return static_cast<uint8_t>(c | flags);
}

// Colours one line of SQL as PascalScan does for Pascal. The state is simpler: kSqlComment while a
// block comment is open, otherwise 0.
uint8_t SqlScan(uint8_t* attrs, uint16_t length, const char* text, uint8_t state) {
    const uint8_t* cls = T().sql;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const int n = length;
    int i = 0;
    uint8_t st = 0;
    // Returns the place after the closer. If there is none it returns n and, as a side effect,
    // sets st so that the next line starts inside the comment.
    auto blockComment = [&](int from) {
        for (int k = from; k + 1 < n; ++k)
            if (t[k] == '*' && t[k + 1] == '/') return k + 2;
        st = kSqlComment;
        return n;
    };
    if (state == kSqlComment) {
        // When the comment does not close, i becomes n, the loop below is passed over and st is
        // returned.
        i = blockComment(0);
        Fill(attrs, 0, i, kAttrComment);
    }
    while (i < n) {
        int start = i;
        switch (cls[t[i]]) {
            case sSymbol:
            case sAsterisk:
            case sAt:
                attrs[i++] = kAttrSymbol;
                break;
            case sQuote: {
                // The string ends only at the quote that opened it, so the apostrophe in "it's"
                // does not close it.
                uint8_t q = t[i++];
                while (i < n && t[i] != q) ++i;
                // Includes the closing quote; at the end of the line there is none to include.
                if (i < n) ++i;
                Fill(attrs, start, i, kAttrString);
                break;
            }
            case sSlash:
                if (i + 1 < n && t[i + 1] == '/') {
                    Fill(attrs, i, n, kAttrComment);
                    i = n;
                } else if (i + 1 < n && t[i + 1] == '*') {
                    i = blockComment(i + 2);
                    Fill(attrs, start, i, kAttrComment);
                } else {
                    attrs[i++] = kAttrSymbol;
                }
                break;
            // Digits and @ may continue a word but do not start one: a@b is a single word, while
            // @b is a symbol and then a word.
            case sLetter:
                while (i < n && (cls[t[i]] == sLetter || cls[t[i]] == sDigit || cls[t[i]] == sAt)) ++i;
                Fill(attrs, start, i, IsSqlKeyword(text + start, i - start) ? kAttrReserved : kAttrIdentifier);
                break;
            case sDigit:
                // Numbers follow the same form as in Pascal, including the rule for two dots.
                i = ScanDecimal(t, n, i);
                Fill(attrs, start, i, kAttrNumber);
                break;
            default:
                attrs[i++] = kAttrWhitespace;
                break;
        }
    }
    return st;
}

// Tracks only what can change the comment state: block comments, line comments and strings. Words
// and numbers are passed over because SQL carries no flags between lines.
uint8_t SqlEndState(uint16_t length, const char* text, uint8_t state) {
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const int n = length;
    uint8_t st = state == kSqlComment ? kSqlComment : 0;
    for (int i = 0; i < n; ++i) {
        uint8_t b = t[i];
        if (st == 0 && b == '/' && i + 1 < n && t[i + 1] == '*') {
            st = kSqlComment;
            // Steps over the asterisk so that it cannot also serve as the start of the closer.
            ++i;
        } else if (st == kSqlComment && b == '*' && i + 1 < n && t[i + 1] == '/') {
            st = 0;
            ++i;
        } else if (st == 0 && b == '/' && i + 1 < n && t[i + 1] == '/') {
            break;
        } else if (st == 0 && (b == '\'' || b == '"')) {
            // Comment marks inside a string do not count, so the search jumps to the matching
            // quote.
            int j = i + 1;
            while (j < n && t[j] != b) ++j;
            if (j >= n) break;
            i = j;
        }
    }
    return st;
}

// Gives the scan the signature with a highlighter argument, which it does not need: its tables are
// shared and its state arrives as a parameter.
uint8_t PascalScanAdapter(uint8_t* attrs, uint16_t length, const char* text, uint8_t state, EkHighlighter*) {
    return PascalScan(attrs, length, text, state);
}
uint8_t SqlScanAdapter(uint8_t* attrs, uint16_t length, const char* text, uint8_t state, EkHighlighter*) {
    return SqlScan(attrs, length, text, state);
}
// The two scanners keep nothing for a single highlighter, so there is nothing to free.
void ReleaseNothing(EkHighlighter*) {}

}  // namespace ide::editor
