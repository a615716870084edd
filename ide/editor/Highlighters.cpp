/*
 * Colours lines of Java and IDL by writing one attribute byte per text byte, and works out the
 * state a line hands to the next: 0 for plain, 1 inside a block comment, 2 for a continued IDL
 * preprocessor line. PrepareHighlighterTables must run first, since the scans pick each token by
 * the class of its first byte in the tables it fills. The scans share the token helpers, and words
 * go to the highlighter's own match routine. EndState finds the same line state without colouring,
 * so a change to comment, literal or preprocessor rules has to be made in both places.
 */
#include "ide/editor/Highlighters.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "ide/editor/CodePage.h"

namespace ide::editor {

namespace {

// kOther is 0, so a table that has not been filled yet classes every byte as kOther, which the
// scans colour as illegal. kHash is assigned in the IDL table only.
enum CharClass : uint8_t { kOther, kBlank, kLetter, kDigit, kQuote, kDQuote, kSlash, kEscape, kSymbol, kHash };

// The three tables are plain arrays without a lock, so they must not be rebuilt while a scan is
// running.
uint8_t gJava[256];
uint8_t gIdl[256];
uint8_t gLead[256];  // lead bytes of the code page the tables were built for

std::atomic<bool> gHighlightErrors{true};
std::mutex gLookupMutex;
std::function<int(const std::string&)> gLookup;

// Later assignments win: a character listed in symbols overrides any class given to it above.
// Adding 32 to an ASCII capital gives its small letter, 'A' 65 to 'a' 97.
void BaseClasses(uint8_t* t, const char* symbols, const char* escapes) {
    std::memset(t, kOther, 256);
    t['\t'] = t[' '] = kBlank;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = kLetter;
    t['_'] = kLetter;
    for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
    t['\''] = kQuote;
    t['"'] = kDQuote;
    t['/'] = kSlash;
    for (const char* p = escapes; *p; ++p) t[static_cast<uint8_t>(*p)] = kEscape;
    for (const char* p = symbols; *p; ++p) t[static_cast<uint8_t>(*p)] = kSymbol;
}

bool IsHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// One keyword table: case-sensitive, class 2, entries unchained.
KeywordTable MakeTable(std::initializer_list<const char*> words) {
    KeywordTable k;
    for (const char* w : words) k.entries.push_back(EkKeyword{-1, 0, w});
    // The table points into k.entries, so the address is taken only after the last push_back;
    // growing the list could move the entries.
    k.table.entries = k.entries.data();
    k.table.count = static_cast<uint16_t>(k.entries.size());
    k.table.caseSensitive = 1;
    k.table.wordClass = 2;
    return k;
}

// Without a highlighter or a match routine each word counts as an identifier. The routine is held
// untyped and cast back to its real signature before the call.
uint8_t MatchWord(EkHighlighter* h, const char* word, int length) {
    if (!h || !h->matchRoutine) return kAttrIdentifier;
    auto match = reinterpret_cast<EkMatchKeywordProc>(h->matchRoutine);
    return match(h, word, static_cast<int16_t>(length));
}

// Skips a literal that opens at i; answers the index after it (or the length).
int SkipLiteral(const uint8_t* t, int n, int i) {
    uint8_t q = t[i++];
    while (i < n) {
        uint8_t c = t[i];
        // A backslash or lead byte takes the next byte with it, so an escaped quote, or a trail
        // byte that looks like a quote, does not close the literal. In "a\"b" with its outer
        // quotes, the quote at index 3 is skipped and the one at 5 closes, giving 6.
        if (c == '\\' || gLead[c]) {
            i += 2;
            continue;
        }
        ++i;
        if (c == q) return i;
    }
    // Answers n and not i, because a backslash as the last byte has moved i to n + 1. An unclosed
    // literal ends with its line; no state carries it on.
    return n;
}

// The end of a number token that starts at i (digits of the Java form).
int ScanNumber(const uint8_t* t, int n, int i) {
    // The prefix picks the digits: 0x takes hex digits, 0 followed by a digit takes octal ones,
    // anything else decimal ones. For 089 the octal run stops before the 8, so 89 becomes a number
    // token of its own.
    if (t[i] == '0' && i + 1 < n && t[i + 1] == 'x') {
        i += 2;
        while (i < n && IsHex(t[i])) ++i;
    } else if (t[i] == '0' && i + 1 < n && t[i + 1] >= '0' && t[i + 1] <= '9') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '7') ++i;
    } else {
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    }
    // Takes fraction and exponent in one loose run without checking their form. In 1.5e-3f this
    // covers .5e-3, and the suffix test below takes the f.
    if (i < n && (t[i] == '.' || t[i] == 'E' || t[i] == 'e')) {
        while (i < n && (t[i] == '+' || t[i] == '-' || t[i] == '.' || (t[i] >= '0' && t[i] <= '9') || t[i] == 'E' ||
                         t[i] == 'e'))
            ++i;
    }
    // The extra test of t[i] is needed because strchr also finds the terminating NUL of its
    // string, so a NUL byte in the text would pass as a suffix.
    if (i < n && std::strchr("dDfFlL", t[i]) && t[i]) ++i;
    return i;
}

// A block comment from i: answers the index after "*/", or n with *open set.
int ScanBlockComment(const uint8_t* t, int n, int i, bool* open) {
    for (; i + 1 < n; ++i)
        if (t[i] == '*' && t[i + 1] == '/') {
            *open = false;
            return i + 2;
        }
    *open = true;
    return n;
}

// The escape token: the backslash, an optional u and at most four hex digits.
int ScanEscape(const uint8_t* t, int n, int i) {
    ++i;
    if (i < n && t[i] == 'u') {
        ++i;
        for (int k = 0; k < 4 && i < n && IsHex(t[i]); ++k) ++i;
    }
    return i;
}

void Fill(uint8_t* attrs, int from, int to, uint8_t a) { std::memset(attrs + from, a, static_cast<size_t>(to - from)); }

// The tokens the Java and IDL scans share: numbers, literals, comments,
// escapes, symbols and bytes of no token. Answers the index after the token.
int ScanCommonToken(uint8_t cls, const uint8_t* t, int n, int i, uint8_t* attrs, bool* inComment) {
    int start = i;
    // Each case moves i forward by at least one byte, which is what lets the scan loops of the
    // callers end.
    switch (cls) {
        case kDigit:
            i = ScanNumber(t, n, i);
            Fill(attrs, start, i, kAttrNumber);
            break;
        case kQuote:
        case kDQuote:
            i = SkipLiteral(t, n, i);
            Fill(attrs, start, i, kAttrString);
            break;
        case kSlash:
            if (i + 1 < n && t[i + 1] == '*') {
                // An unclosed comment answers n, so the caller's loop stops with inComment still
                // set and passes state 1 on.
                i = ScanBlockComment(t, n, i + 2, inComment);
                Fill(attrs, start, i, kAttrComment);
            } else if (i + 1 < n && t[i + 1] == '/') {
                i = n;
                Fill(attrs, start, i, kAttrComment);
            } else {
                attrs[i++] = kAttrSymbol;
            }
            break;
        case kEscape:
            i = ScanEscape(t, n, i);
            Fill(attrs, start, i, kAttrSymbol);
            break;
        case kSymbol:
            attrs[i++] = kAttrSymbol;
            break;
        default:
            attrs[i++] = kAttrIllegal;
            break;
    }
    return i;
}

bool UnresolvedName(const uint8_t* t, int from, int to) {
    if (!gHighlightErrors.load()) return false;
    std::function<int(const std::string&)> lookup;
    {
        // The function is copied under the lock and called after it is released. A slow lookup
        // therefore holds nobody up, and it may itself call SetSymbolKindLookup without a
        // deadlock.
        std::lock_guard<std::mutex> g(gLookupMutex);
        lookup = gLookup;
    }
    if (!lookup) return false;
    // Import forms are trimmed to the bare name before the lookup: java.util.* becomes java.util,
    // and a trailing dot is dropped.
    std::string name(reinterpret_cast<const char*>(t + from), static_cast<size_t>(to - from));
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0)
        name.resize(name.size() - 2);
    else if (!name.empty() && name.back() == '.')
        name.pop_back();
    // Only the answer 2 marks the name as unresolved; other answers keep the identifier colour.
    return lookup(name) == 2;
}

}  // namespace

void PrepareHighlighterTables() {
    const CodePage& cp = CodePage::Current();
    BaseClasses(gJava, "!$%&()*+,-.:;<=>?[]^{}~", "\\|");
    BaseClasses(gIdl, "%&()*+,-.;<=>?[]^{|}~", "\\");
    // The colon is a letter so that "::name" can open a word; IdlScan sorts out the colons that do
    // not.
    gIdl[':'] = kLetter;
    gIdl['#'] = kHash;
    auto idlStaticLetter = [](int c) {
        return (c >= 0xC0 && c <= 0xCF) || (c >= 0xD1 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDC) ||
               (c >= 0xDF && c <= 0xEF) || (c >= 0xF1 && c <= 0xF6) || (c >= 0xF9 && c <= 0xFC) || c == 0xFF;
    };
    for (int c = 128; c < 256; ++c)
        if (idlStaticLetter(c)) gIdl[c] = kLetter;
    // The lead bytes are copied before the branches below, because the double-byte one reads
    // gLead.
    for (int c = 0; c < 256; ++c) gLead[c] = cp.LeadBytes()[c];
    if (!cp.DoubleByte()) {
        for (int c = 0; c < 256; ++c)
            if (cp.IsAlpha(c)) gJava[c] = kLetter;
        for (int c = 128; c < 256; ++c)
            if (cp.IsAlpha(c)) gIdl[c] = kOther;
    } else {
        for (int c = 0; c < 256; ++c)
            if (gLead[c]) {
                // A lead byte opens or continues a word in Java, while in IDL it has no token and
                // is coloured illegal.
                gJava[c] = kLetter;
                gIdl[c] = kOther;
            }
        // In the Japanese code page 0xA1 to 0xDF are the single-byte half-width katakana, which
        // count as letters in both languages.
        if (cp.PrimaryLanguage() == kLangJapanese)
            for (int c = 0xA1; c <= 0xDF; ++c) gJava[c] = gIdl[c] = kLetter;
    }
}

KeywordTable MakeJavaKeywords() {
    return MakeTable({"abstract", "boolean",    "break",     "byte",      "byvalue",  "case",         "cast",
                      "catch",    "char",       "class",     "const",     "continue", "default",      "do",
                      "double",   "else",       "extends",   "false",     "final",    "finally",      "float",
                      "for",      "future",     "generic",   "goto",      "if",       "implements",   "import",
                      "inner",    "instanceof", "int",       "interface", "long",     "native",       "new",
                      "null",     "operator",   "outer",     "package",   "private",  "protected",    "public",
                      "rest",     "return",     "short",     "static",    "super",    "switch",       "synchronized",
                      "this",     "throw",      "throws",    "transient", "true",     "try",          "var",
                      "void",     "volatile",   "while",     "Quilo"});
}

KeywordTable MakeIdlKeywords() {
    return MakeTable({"any",      "attribute", "boolean",  "case",      "char",   "const",    "context",
                      "default",  "double",    "enum",     "exception", "extensible", "FALSE", "fixed",
                      "float",    "in",        "inout",    "interface", "long",   "module",   "Object",
                      "octet",    "oneway",    "out",      "raises",    "readonly", "sequence", "short",
                      "string",   "struct",    "switch",   "TRUE",      "typedef", "union",   "unsigned",
                      "void",     "wchar",     "wstring"});
}

void SetHighlightErrors(bool on) { gHighlightErrors = on; }
bool HighlightErrors() { return gHighlightErrors.load(); }
void SetSymbolKindLookup(std::function<int(const std::string&)> lookup) {
    // Scans take their own copy under the same lock, so a lookup already running finishes with the
    // old function. Passing an empty function turns the name check off.
    std::lock_guard<std::mutex> g(gLookupMutex);
    gLookup = std::move(lookup);
}

// ---- Java ----

uint8_t JavaScan(uint8_t* attrs, uint16_t length, const char* text, uint8_t state, EkHighlighter* h) {
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const int n = length;
    int i = 0;
    bool inComment = false;
    // The line begins inside a comment: everything up to its end is comment, and the normal scan
    // resumes from there. If the comment does not close, e is n and the loop below is skipped.
    if (state == 1) {
        int e = ScanBlockComment(t, n, 0, &inComment);
        Fill(attrs, 0, e, kAttrComment);
        i = e;
    }
    while (i < n) {
        uint8_t c = t[i];
        int start = i;
        uint8_t cls = gJava[c];
        switch (cls) {
            case kBlank:
                while (i < n && gJava[t[i]] == kBlank) ++i;
                Fill(attrs, start, i, kAttrWhitespace);
                break;
            case kLetter: {
                while (i < n) {
                    uint8_t d = t[i];
                    // Tested before the classes, since a trail byte may have any value and must
                    // not end the word. A lead byte that ends the line has no partner and is taken
                    // alone.
                    if (gLead[d]) {
                        i += (i + 1 < n) ? 2 : 1;
                    } else if (gJava[d] == kLetter || gJava[d] == kDigit || d == '.') {
                        ++i;
                    } else if (d == '*' && t[i - 1] == '.') {
                        ++i;
                    } else {
                        break;
                    }
                }
                uint8_t a = MatchWord(h, text + start, i - start);
                if (a == kAttrIdentifier && UnresolvedName(t, start, i)) a = kAttrIllegal;
                Fill(attrs, start, i, a);
                break;
            }
            default:
                i = ScanCommonToken(cls, t, n, i, attrs, &inComment);
                break;
        }
    }
    return inComment ? 1 : 0;
}

namespace {

bool EndsWithBackslash(const uint8_t* t, int n) { return n > 0 && t[n - 1] == '\\'; }

// The end state of a Java or IDL line (IDL: preprocessor lines, state 2).
uint8_t EndState(const uint8_t* t, int n, uint8_t state, bool idl) {
    // A continued preprocessor line is preprocessor text throughout, as the
    // scan colours it; it hands on state 2 only when it ends in a backslash.
    if (idl && state == 2) return EndsWithBackslash(t, n) ? 2 : 0;
    bool inComment = state == 1;
    bool onlyBlanks = true;
    int i = 0;
    while (i < n) {
        uint8_t c = t[i];
        if (c != ' ' && c != '\t' && c != '#') onlyBlanks = false;
        if (!inComment && (c == '\'' || c == '"')) {
            i = SkipLiteral(t, n, i);
        } else if (inComment && c == '*' && i + 1 < n && t[i + 1] == '/') {
            inComment = false;
            i += 2;
        } else if (!inComment && c == '/' && i + 1 < n && t[i + 1] == '/') {
            break;
        } else if (!inComment && c == '/' && i + 1 < n && t[i + 1] == '*') {
            inComment = true;
            i += 2;
        } else if (idl && !inComment && c == '#' && onlyBlanks) {
            return EndsWithBackslash(t, n) ? 2 : 0;
        } else {
            ++i;
        }
    }
    return inComment ? 1 : 0;
}

}  // namespace

uint8_t JavaEndState(uint16_t length, const char* text, uint8_t state) {
    return EndState(reinterpret_cast<const uint8_t*>(text), length, state, false);
}

// ---- IDL ----

uint8_t IdlScan(uint8_t* attrs, uint16_t length, const char* text, uint8_t state, EkHighlighter* h) {
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const int n = length;
    if (state == 2) {
        Fill(attrs, 0, n, kAttrPreprocessor);
        return EndsWithBackslash(t, n) ? 2 : 0;
    }
    int i = 0;
    bool inComment = false;
    bool onlyBlanks = true;
    if (state == 1) {
        int e = ScanBlockComment(t, n, 0, &inComment);
        Fill(attrs, 0, e, kAttrComment);
        i = e;
        if (e > 0) onlyBlanks = false;
    }
    while (i < n) {
        uint8_t c = t[i];
        int start = i;
        uint8_t cls = gIdl[c];
        if (cls != kBlank && cls != kHash) {
            if (cls == kLetter && c == ':') {
                // Only "::name" starts a name; a lone colon is a symbol.
                if (!(i + 2 < n && t[i + 1] == ':' && gIdl[t[i + 2]] == kLetter && t[i + 2] != ':')) {
                    onlyBlanks = false;
                    attrs[i++] = kAttrSymbol;
                    continue;
                }
            }
            onlyBlanks = false;
        }
        switch (cls) {
            case kBlank:
                while (i < n && gIdl[t[i]] == kBlank) ++i;
                Fill(attrs, start, i, kAttrWhitespace);
                break;
            case kLetter:
                if (c == ':') i += 2;
                while (i < n && t[i] != ':' && (gIdl[t[i]] == kLetter || gIdl[t[i]] == kDigit)) ++i;
                Fill(attrs, start, i, MatchWord(h, text + start, i - start));
                break;
            case kHash:
                if (onlyBlanks) {
                    Fill(attrs, i, n, kAttrPreprocessor);
                    return EndsWithBackslash(t, n) ? 2 : 0;
                }
                attrs[i++] = kAttrSymbol;
                break;
            default:
                i = ScanCommonToken(cls, t, n, i, attrs, &inComment);
                break;
        }
    }
    return inComment ? 1 : 0;
}

uint8_t IdlEndState(uint16_t length, const char* text, uint8_t state) {
    return EndState(reinterpret_cast<const uint8_t*>(text), length, state, true);
}

}  // namespace ide::editor
