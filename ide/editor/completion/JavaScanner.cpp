// The Java source scanner: character classes, chunked reading, tokens.
#include "ide/editor/completion/JavaScanner.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "ide/editor/CodePage.h"
#include "ide/editor/EditReader.h"
#include "ide/util/TextConv.h"

namespace ide::editor::completion {

namespace {

// Splits Java text into tokens by looking up byte classes in a table. Start reads the first token;
// NextToken then calls Scan, which handles names and punctuation and leaves the rest to ScanAny,
// and turns names into keyword codes. Refill brings the text in chunks ended by a NUL, so
// positions are buffer indexes plus chunkBase_. The tables and the keyword list are shared by all
// scanners; ScannerStartup must run before double-byte text is read, because the lead bytes are
// unknown until then. Finish releases the buffer.
enum CharClass : uint8_t {
    ccEnd,
    ccSpace,
    ccPunct,
    ccDigit,
    ccQuote,
    ccIdentStart,
    ccOther,
    ccSlash,
    ccCR,
    ccLF,
    ccBackslash,
    ccLead,
};

// What a byte does inside a name: ends it, continues it, is a lead byte
// (takes the next byte along), or may start a Unicode escape.
enum PartClass : uint8_t { pcStop, pcIdent, pcLead, pcBackslash };

// `cls` sorts the byte that begins a token and `part` a byte inside a name. `ident` is asked for
// characters written as escapes, and `lead` marks the first byte of a two-byte character.
struct Tables {
    uint8_t cls[256];
    bool ident[256];
    bool lead[256];
    uint8_t part[256];
};

Tables MakeTables() {
    Tables t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = ccSpace;
        // NUL must be tested first: strchr also finds the terminating NUL of its string, so
        // further down byte 0 would become punctuation and the end of a chunk would go unnoticed.
        if (c == 0) k = ccEnd;
        else if (c == '\r') k = ccCR;
        else if (c == '\n') k = ccLF;
        else if (c < 32 || c == ' ' || c == '!' || c == '#') k = ccSpace;
        else if (std::strchr("%&()*+,-.:;<=>?[]^{|}~", c)) k = ccPunct;
        else if (c >= '0' && c <= '9') k = ccDigit;
        else if (c == '"' || c == '\'') k = ccQuote;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_' || c >= 128) k = ccIdentStart;
        else if (c == '@' || c == '`') k = ccOther;
        else if (c == '/') k = ccSlash;
        else if (c == '\\') k = ccBackslash;
        else if (c == 127) k = ccSpace;
        t.cls[c] = k;
        t.ident[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' ||
                     c == '_' || c >= 128;
        t.lead[c] = false;
        t.part[c] = c == '\\' ? pcBackslash : t.ident[c] ? pcIdent : pcStop;
    }
    return t;
}

// Not const, because ScannerStartup rewrites entries 128 to 255 for the code page. Until then
// these bytes count as single-byte letters.
Tables g_tables = MakeTables();

struct KeywordEntry {
    int code;
    const char* name;
};

// The built-in list, in the order the table is filled.
constexpr KeywordEntry kKeywords[] = {
    {tkPublic, "public"},         {tkProtected, "protected"},   {tkPrivate, "private"},
    {tkClass, "class"},           {tkInterface, "interface"},   {tkExtends, "extends"},
    {tkImplements, "implements"}, {tkPackage, "package"},       {tkThrows, "throws"},
    {tkAbstract, "abstract"},     {tkStatic, "static"},         {tkFinal, "final"},
    {tkVolatile, "volatile"},     {tkTransient, "transient"},   {tkNative, "native"},
    {tkSynchronized, "synchronized"}, {tkImport, "import"},     {tkVoid, "void"},
    {tkBoolean, "boolean"},       {tkByte, "byte"},             {tkShort, "short"},
    {tkInt, "int"},               {tkLong, "long"},             {tkChar, "char"},
    {tkDouble, "double"},         {tkFloat, "float"},           {tkReturn, "return"},
    {tkElse, "else"},             {tkNew, "new"},               {tkCase, "case"},
    {tkInstanceof, "instanceof"}, {tkTry, "try"},               {tkCatch, "catch"},
    {tkFinally, "finally"},       {tkIfWhile, "if"},            {tkIfWhile, "while"},
};

// The keywords by their 8-bit name sum (the low five bits of which are the
// keyword table's bucket), for the scanner's lookup of plain names.
struct KeywordHash {
    // Four slots for each sum. MakeKeywordHash does not check the limit, so a new keyword must not
    // become the fifth with the same sum.
    uint8_t count[256] = {};
    uint8_t entry[256][4] = {};
};

// Must give the same sum that Scan and ScanIdentifierRest build byte by byte, or keywords are not
// found. For "if" it is 98 + 107 = 205; larger totals wrap at 256.
uint8_t NameSum(const char* text) {
    uint8_t sum = 0;
    for (; *text; ++text) sum = static_cast<uint8_t>(sum + ((static_cast<uint8_t>(*text) ^ 0x0A) - 1));
    return sum;
}

KeywordHash MakeKeywordHash() {
    KeywordHash h;
    for (size_t i = 0; i < sizeof kKeywords / sizeof kKeywords[0]; ++i) {
        uint8_t sum = NameSum(kKeywords[i].name);
        h.entry[sum][h.count[sum]++] = static_cast<uint8_t>(i);
    }
    return h;
}

const KeywordHash g_keywordHash = MakeKeywordHash();

// The keyword code of a plain name given its sum, or tkIdentifier.
inline int PlainKeywordCode(uint8_t sum, const char* text, size_t length) {
    // The sum does not depend on the order of the letters, so different words can share it and the
    // text has to decide.
    for (int k = 0; k < g_keywordHash.count[sum]; ++k) {
        const KeywordEntry& e = kKeywords[g_keywordHash.entry[sum][k]];
        size_t i = 0;
        while (i < length && e.name[i] == text[i]) ++i;
        // Both texts must end here, so a name that merely begins like a keyword does not match.
        if (i == length && e.name[i] == 0) return e.code;
    }
    return tkIdentifier;
}

std::mutex g_startMutex;
// Doubles as the sign that startup is done. It is read without the mutex, so it may be set only
// when the tables are complete.
std::atomic<TSymbolTable*> g_keywords{nullptr};

void FillKeywords(TSymbolTable& table) {
    for (const auto& k : kKeywords) {
        // The table takes ownership; its Clear deletes the symbols.
        auto* s = new TJavaSymbol;
        s->Name = k.name;
        s->Code = k.code;
        table.Add(s);
    }
}

// Answers -1 for anything else, including NUL, which also ends the digit loops at the end of a
// chunk.
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The mask keeps the low bits of the sum, which requires kBuckets to be a power of two. With 32
// buckets "if" has the sum 205 and goes to bucket 13.
int TSymbolTable::Bucket(const char* text, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + ((static_cast<uint8_t>(text[i]) ^ 0x0A) - 1));
    return sum & (kBuckets - 1);
}

// New symbols go to the head of the chain, so of two with the same name the later one is found.
void TSymbolTable::Add(TSymbol* symbol) {
    int b = Bucket(symbol->Name.data(), symbol->Name.size());
    symbol->Next = buckets_[b];
    buckets_[b] = symbol;
}

// The bucket must come from Bucket for the same text. Lengths are compared first, so memcmp does
// not read past a shorter name.
TSymbol* TSymbolTable::FindIn(int bucket, const char* text, size_t length) const {
    for (TSymbol* s = buckets_[bucket]; s; s = s->Next)
        if (s->Name.size() == length && std::memcmp(s->Name.data(), text, length) == 0) return s;
    return nullptr;
}

void TSymbolTable::Clear() {
    for (auto*& head : buckets_) {
        while (head) {
            // The link is read before its symbol is deleted. `head` refers to the bucket itself,
            // so the table ends up empty and can be filled again.
            TSymbol* next = head->Next;
            delete head;
            head = next;
        }
    }
}

void ScannerStartup() {
    std::lock_guard<std::mutex> g(g_startMutex);
    // A second call changes nothing, so the code page found at the first start stays in force
    // until ScannerShutdown.
    if (g_keywords) return;
    const CodePage& cp = CodePage::Current();
    for (int c = 128; c < 256; ++c) {
        bool lead = cp.IsLeadByte(c);
        g_tables.lead[c] = lead;
        g_tables.cls[c] = lead ? ccLead : ccIdentStart;
        g_tables.part[c] = lead ? pcLead : pcIdent;
    }
    auto* table = new TSymbolTable;
    FillKeywords(*table);
    // Stored last: a thread that sees the pointer also sees the finished byte tables and keywords.
    g_keywords = table;
}

// References obtained from JavaKeywords end here, so no scanner may be at work. Without an earlier
// start this deletes a null pointer, which does nothing.
void ScannerShutdown() {
    std::lock_guard<std::mutex> g(g_startMutex);
    delete g_keywords.exchange(nullptr);
}

// Starts the scanner tables on first use. Once they stand, callers pass without taking the mutex.
const TSymbolTable& JavaKeywords() {
    TSymbolTable* table = g_keywords.load(std::memory_order_acquire);
    if (!table) {
        ScannerStartup();
        table = g_keywords.load(std::memory_order_acquire);
    }
    return *table;
}

int JavaKeywordCode(const std::string& text) {
    const TSymbol* s = JavaKeywords().Find(text.data(), text.size());
    // The cast holds because FillKeywords puts nothing but TJavaSymbol objects into this table.
    // tkIdentifier means that the text is no keyword.
    return s ? static_cast<const TJavaSymbol*>(s)->Code : tkIdentifier;
}

// Keeps the plain pointer, so the reader must live until Finish. The first token is already
// current on return.
void TJavaScanner::Start(TEditReader* reader) {
    reader_ = reader;
    buf_.reset(new char[kBufferSize]);
    // An empty chunk makes the first scan meet the NUL at once and fetch the text through Refill.
    buf_[0] = 0;
    chunkBase_ = 0;
    pos_ = tokStart_ = tokEnd_ = 0;
    line_ = 1;
    lineStart_ = 0;
    code_ = prevCode_ = tkEnd;
    escape_ = false;
    ended_ = false;
    NextToken();
}

// Text gives an empty string after this, and Start must run again before the next NextToken.
void TJavaScanner::Finish() {
    buf_.reset();
    reader_ = nullptr;
}

bool TJavaScanner::Refill() {
    if (ended_) return false;
    // Moves on by what was used, not by what was read. If a chunk was cut at index 991, the next
    // one is read from 991 bytes further on, so the cut-off rest is not lost.
    chunkBase_ += static_cast<int64_t>(pos_);
    long got = reader_ ? reader_->GetText(chunkBase_, buf_.get(), kChunkSize) : 0;
    if (got < 0) got = 0;
    if (got > kChunkSize) got = kChunkSize;
    // The buffer must hold at least kChunkSize + 1 bytes, because this NUL follows a full chunk.
    // The scanning loops rely on it to stop.
    buf_[got] = 0;
    // A shorter read is taken as the end of the text and left whole. Names, literals and escapes
    // do not cross a line break, so after the cut their loops can look ahead without refilling.
    if (got == kChunkSize) {
        // Cut the chunk after its last line feed, so that it ends at a line
        // start; the rest comes again with the next chunk.
        for (long i = got - 2; i >= 0; --i) {
            if (buf_[i] == '\n') {
                buf_[i + 1] = 0;
                break;
            }
        }
    }
    pos_ = 0;
    // Besides an empty read, a NUL in the text itself leads here: the scan stops on it, the next
    // read begins with it, and the text counts as ended.
    if (buf_[0] == 0) {
        ended_ = true;
        return false;
    }
    return true;
}

// For comments, which may run over the end of a chunk. Afterwards pos_ may point into new text, so
// indexes taken before the call no longer hold.
unsigned char TJavaScanner::PeekRefill() {
    unsigned char c = static_cast<unsigned char>(buf_[pos_]);
    if (c == 0 && Refill()) c = static_cast<unsigned char>(buf_[pos_]);
    return c;
}

// `after` is the index of the new line's first byte. The line start is kept as an offset in the
// whole text so that it outlives a refill. A CR LF pair must be consumed first and counted with
// one call.
void TJavaScanner::LineBreak(size_t after) {
    ++line_;
    lineStart_ = chunkBase_ + static_cast<int64_t>(after);
}

bool TJavaScanner::DecodeEscape(size_t at, uint32_t& codePoint, size_t& length) {
    const char* b = buf_.get();
    if (b[at] != '\\' || b[at + 1] != 'u') return false;
    size_t j = at + 1;
    while (b[j] == 'u') ++j;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        int h = HexValue(static_cast<unsigned char>(b[j + k]));
        if (h < 0) return false;  // stops at the NUL that ends the chunk too
        v = v * 16 + static_cast<uint32_t>(h);
    }
    codePoint = v;
    length = j + 4 - at;
    return true;
}

// Takes the rest of a name or number, and adds plain bytes to the sum. Two-byte characters and
// escapes are left out of it: no keyword contains the former, and names with the latter are looked
// up in another way.
inline void TJavaScanner::ScanIdentifierRest() {
    // Position and sum in locals: stores through byte-sized members could
    // alias the buffer and would force reloads on every byte.
    const char* b = buf_.get();
    size_t p = pos_;
    uint8_t sum = sum_;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(b[p]);
        uint8_t k = g_tables.part[c];
        if (k == pcIdent) {
            sum = static_cast<uint8_t>(sum + ((c ^ 0x0A) - 1));
            ++p;
        } else if (k == pcLead) {
            ++p;
            // A NUL here is the end of the chunk, not a second byte, and must stay for Refill to
            // be called.
            if (b[p] != 0) ++p;
        } else if (k == pcBackslash) {
            uint32_t cp;
            size_t len;
            if (!DecodeEscape(p, cp, len)) break;
            // An escaped operator or bracket ends the name and is read as the next token. Escaped
            // characters from 128 up are taken as part of the name.
            if (cp < 128 && !g_tables.ident[cp]) break;
            escape_ = true;
            p += len;
        } else {
            break;
        }
    }
    pos_ = p;
    sum_ = sum;
}

// Starts behind the opening quote and takes the closing one. A line break is left in place, so
// that the main loop counts the line.
void TJavaScanner::ScanLiteral(char quote) {
    const char* b = buf_.get();
    for (;;) {
        unsigned char c = static_cast<unsigned char>(b[pos_]);
        // The chunk's end or a line break ends an unterminated literal.
        if (c == 0 || c == '\r' || c == '\n') return;
        ++pos_;
        if (c == static_cast<unsigned char>(quote)) return;
        if (c == '\\') {
            unsigned char n = static_cast<unsigned char>(b[pos_]);
            if (n == 'u') escape_ = true;
            // The byte after a backslash is taken with it, so the escaped quote in "a\"b" does not
            // end the literal.
            if (n != 0 && n != '\r' && n != '\n') ++pos_;
        } else if (g_tables.lead[c]) {
            unsigned char n = static_cast<unsigned char>(b[pos_]);
            if (n != 0 && n != '\r' && n != '\n') ++pos_;
        }
    }
}

// The usual tokens, a name or punctuation after at most a run of blanks,
// without the full dispatch; everything else goes to ScanAny.
inline int TJavaScanner::Scan() {
    if (!ended_) {
        const char* b = buf_.get();
        size_t p = pos_;
        unsigned char c = static_cast<unsigned char>(b[p]);
        uint8_t k = g_tables.cls[c];
        int prev = prevCode_;
        if (k == ccSpace) {
            do ++p;
            while (g_tables.cls[static_cast<unsigned char>(b[p])] == ccSpace);
            // Records that blanks stood before the token. NextToken therefore treats "Foo.class"
            // as a class literal, but not a "class" set apart from the dot.
            prev = 32;
            c = static_cast<unsigned char>(b[p]);
            k = g_tables.cls[c];
        }
        if (k == ccIdentStart) {
            escape_ = false;
            prevCode_ = prev;
            // The sum begins with the first byte, because ScanIdentifierRest adds just those after
            // it.
            sum_ = static_cast<uint8_t>((c ^ 0x0A) - 1);
            tokStart_ = p;
            pos_ = p + 1;
            ScanIdentifierRest();
            tokEnd_ = pos_;
            return tkIdentifier;
        }
        if (k == ccPunct) {
            escape_ = false;
            prevCode_ = prev;
            tokStart_ = p;
            pos_ = tokEnd_ = p + 1;
            // A punctuation token's code is its character, and each one is a token by itself: ">>"
            // comes out as two.
            return c;
        }
        // The blanks stay consumed, so ScanAny begins at the byte that needs the full dispatch.
        pos_ = p;
        prevCode_ = prev;
    }
    return ScanAny();
}

int TJavaScanner::ScanAny() {
    escape_ = false;
    for (;;) {
        if (ended_) {
            // At the end the token is empty, and further calls give tkEnd again.
            tokStart_ = tokEnd_ = pos_;
            return tkEnd;
        }
        const char* b = buf_.get();
        // White space and line breaks first, so that the dispatch below
        // runs once per token.
        size_t p = pos_;
        unsigned char c = static_cast<unsigned char>(b[p]);
        uint8_t k = g_tables.cls[c];
        if (k == ccSpace || k == ccLF || k == ccCR) {
            int prev = prevCode_;
            for (;;) {
                if (k == ccSpace) {
                    do ++p;
                    while (g_tables.cls[static_cast<unsigned char>(b[p])] == ccSpace);
                    prev = 32;
                } else if (k == ccLF) {
                    ++p;
                    // LF CR counts as one break, just as CR LF does below.
                    if (b[p] == '\r') ++p;
                    LineBreak(p);
                    prev = 10;
                } else if (k == ccCR) {
                    ++p;
                    if (b[p] == '\n') ++p;
                    LineBreak(p);
                    prev = 13;
                } else {
                    break;
                }
                k = g_tables.cls[static_cast<unsigned char>(b[p])];
            }
            pos_ = p;
            prevCode_ = prev;
            c = static_cast<unsigned char>(b[p]);
        }
        if (k == ccIdentStart) {
            sum_ = static_cast<uint8_t>((c ^ 0x0A) - 1);
            tokStart_ = pos_++;
            ScanIdentifierRest();
            tokEnd_ = pos_;
            return tkIdentifier;
        }
        switch (k) {
        case ccEnd:
            // The chunk is used up. With new text the loop starts again at its first byte.
            if (!Refill()) {
                tokStart_ = tokEnd_ = pos_;
                return tkEnd;
            }
            continue;
        case ccSpace:
            do ++pos_;
            while (g_tables.cls[static_cast<unsigned char>(b[pos_])] == ccSpace);
            prevCode_ = 32;
            continue;
        case ccCR:
            ++pos_;
            if (b[pos_] == '\n') ++pos_;
            LineBreak(pos_);
            prevCode_ = 13;
            continue;
        case ccLF:
            ++pos_;
            if (b[pos_] == '\r') ++pos_;
            LineBreak(pos_);
            prevCode_ = 10;
            continue;
        case ccPunct:
            tokStart_ = pos_++;
            tokEnd_ = pos_;
            return c;
        case ccDigit:
            tokStart_ = pos_++;
            // Letters belong to the number, so "0x1F" is one token. A dot does not, so "1.5" gives
            // a number, "." and another number.
            ScanIdentifierRest();
            tokEnd_ = pos_;
            return tkNumber;
        case ccQuote:
            tokStart_ = pos_++;
            ScanLiteral(static_cast<char>(c));
            tokEnd_ = pos_;
            return tkLiteral;
        case ccIdentStart:
            sum_ = static_cast<uint8_t>((c ^ 0x0A) - 1);
            tokStart_ = pos_++;
            ScanIdentifierRest();
            tokEnd_ = pos_;
            return tkIdentifier;
        // The sum is not set here. NextToken looks up plain names only when they begin with "a" to
        // "z", so an old value is not used.
        case ccLead:
            tokStart_ = pos_++;
            if (b[pos_] != 0) ++pos_;
            ScanIdentifierRest();
            tokEnd_ = pos_;
            return tkIdentifier;
        case ccOther:
            tokStart_ = pos_++;
            tokEnd_ = pos_;
            return tkOther;
        case ccSlash: {
            unsigned char n = static_cast<unsigned char>(b[pos_ + 1]);
            if (n == '*') {
                pos_ += 2;
                bool star = false;
                for (;;) {
                    unsigned char d = PeekRefill();
                    if (d == 0) {
                        // An unterminated block comment ends the text.
                        ended_ = true;
                        tokStart_ = tokEnd_ = pos_;
                        return tkEnd;
                    }
                    ++pos_;
                    if (star && d == '/') break;
                    star = d == '*';
                    if (d == '\r') {
                        // The LF may be in the next chunk, hence the look through PeekRefill; the
                        // pair is still counted as one line.
                        if (PeekRefill() == '\n') ++pos_;
                        LineBreak(pos_);
                    } else if (d == '\n') {
                        LineBreak(pos_);
                    } else if (g_tables.lead[d]) {
                        if (buf_[pos_] != 0) ++pos_;
                    }
                }
                // A comment separates tokens like a blank.
                prevCode_ = 32;
                continue;
            }
            if (n == '/') {
                pos_ += 2;
                for (;;) {
                    // The plain run of the comment, then the byte that needs a look.
                    unsigned char d;
                    while ((d = static_cast<unsigned char>(buf_[pos_])) > '\r' && !g_tables.lead[d]) ++pos_;
                    d = PeekRefill();
                    // The line break is not consumed, so the main loop counts it.
                    if (d == 0 || d == '\r' || d == '\n') break;
                    ++pos_;
                    if (g_tables.lead[d] && buf_[pos_] != 0 && buf_[pos_] != '\r' && buf_[pos_] != '\n') ++pos_;
                }
                prevCode_ = 32;
                continue;
            }
            tokStart_ = pos_++;
            tokEnd_ = pos_;
            return '/';
        }
        case ccBackslash: {
            uint32_t cp;
            size_t len;
            if (!DecodeEscape(pos_, cp, len)) {
                tokStart_ = pos_++;
                if (b[pos_] == 'u') {
                    // "\u" without four hexadecimal digits
                    while (b[pos_] == 'u') ++pos_;
                    while (HexValue(static_cast<unsigned char>(b[pos_])) >= 0) ++pos_;
                    tokEnd_ = pos_;
                    // A malformed escape becomes a single token, digits included, so its pieces
                    // are not mistaken for a name or number.
                    return tkOther;
                }
                tokEnd_ = pos_;
                return '\\';
            }
            // The escape stands for its character.
            if (cp > 255) {
                tokStart_ = pos_;
                pos_ += len;
                escape_ = true;
                ScanIdentifierRest();
                tokEnd_ = pos_;
                return tkIdentifier;
            }
            uint8_t k = g_tables.cls[cp];
            if (cp == '\r' || cp == '\n') k = ccSpace;  // an escaped line break is white space
            switch (k) {
            // line_ does not move even for an escaped line break, because the text itself goes on
            // in the same line.
            case ccSpace:
                pos_ += len;
                prevCode_ = 32;
                continue;
            case ccPunct:
                tokStart_ = pos_;
                pos_ += len;
                tokEnd_ = pos_;
                return static_cast<int>(cp);
            case ccDigit:
                tokStart_ = pos_;
                pos_ += len;
                escape_ = true;
                ScanIdentifierRest();
                tokEnd_ = pos_;
                return tkNumber;
            case ccIdentStart:
            case ccLead:
                tokStart_ = pos_;
                pos_ += len;
                escape_ = true;
                ScanIdentifierRest();
                tokEnd_ = pos_;
                return tkIdentifier;
            case ccQuote:
                tokStart_ = pos_;
                pos_ += len;
                escape_ = true;
                ScanLiteral(static_cast<char>(cp));
                tokEnd_ = pos_;
                return tkLiteral;
            case ccSlash:
                tokStart_ = pos_;
                pos_ += len;
                tokEnd_ = pos_;
                return '/';
            case ccBackslash:
                tokStart_ = pos_;
                pos_ += len;
                tokEnd_ = pos_;
                return '\\';
            default:  // NUL, "@", "`"
                tokStart_ = pos_;
                pos_ += len;
                tokEnd_ = pos_;
                return tkOther;
            }
        }
        }
    }
}

void TJavaScanner::Narrow() {
    narrowed_.clear();
    const char* b = buf_.get();
    for (size_t i = tokStart_; i < tokEnd_;) {
        uint32_t cp;
        size_t len;
        if (b[i] == '\\' && DecodeEscape(i, cp, len)) {
            if (cp < 128) {
                narrowed_.push_back(static_cast<char>(cp));
            } else {
                std::u16string w(1, static_cast<char16_t>(cp));
                std::string bytes = WideToAnsiCp(SystemCodePage(), w);
                narrowed_.append(bytes.substr(0, 5));
            }
            i += len;
        } else {
            narrowed_.push_back(b[i++]);
        }
    }
}

int TJavaScanner::NextToken() {
    // Set before the scan, which replaces it when white space or a comment comes first. It thus
    // holds the last token's code only if the two tokens touch.
    prevCode_ = code_;
    narrowedValid_ = false;
    int code = Scan();
    if (code == tkIdentifier) {
        if (escape_) {
            Narrow();
            narrowedValid_ = true;
            if (const TSymbol* s = JavaKeywords().Find(narrowed_.data(), narrowed_.size()))
                code = static_cast<const TJavaSymbol*>(s)->Code;
        } else {
            // Keywords are 2 to 12 lower-case letters.
            size_t len = tokEnd_ - tokStart_;
            unsigned char first = static_cast<unsigned char>(buf_[tokStart_]);
            if (len >= 2 && len <= 12 && first >= 'a' && first <= 'z')
                code = PlainKeywordCode(sum_, buf_.get() + tokStart_, len);
        }
        // ReadDottedName can then take "Foo.class" as one name, and the parser's skips do not stop
        // at it as if a declaration began.
        if (code == tkClass && prevCode_ == '.') code = tkIdentifier;  // a class literal reads as a name
    }
    code_ = code;
    return code;
}

// Empty before Start. Names with escapes come out spelled out, literals and numbers as they were
// written. The answer is a copy, because the next token may refill the buffer.
std::string TJavaScanner::Text() const {
    if (!buf_) return {};
    if (narrowedValid_) return narrowed_;
    return std::string(buf_.get() + tokStart_, tokEnd_ - tokStart_);
}

}  // namespace ide::editor::completion
