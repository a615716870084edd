// The Java source scanner of the IDE's own declaration parser: a single pass
// over the text of one editor buffer, read in 16 KB chunks through a reader,
// with one class lookup per byte and a small hashed keyword table. It knows
// only what the declaration parser needs: names, numbers, literals, comments,
// punctuation and 36 keywords.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ide::editor {
class TEditReader;
}

namespace ide::editor::completion {

// Token codes. Punctuation tokens (and "\") carry their own character code.
enum TokenCode : int {
    tkEnd = 0,
    tkOther = 1,  // "@", "`", or a malformed escape
    tkIdentifier = 2,
    tkNumber = 3,
    tkLiteral = 5,
    tkPublic = 6,
    tkProtected = 7,
    tkPrivate = 8,
    tkAbstract = 9,
    tkStatic = 10,
    tkFinal = 11,
    tkVolatile = 12,
    tkTransient = 13,
    tkNative = 14,
    tkSynchronized = 15,
    tkInterface = 16,
    tkClass = 17,
    tkExtends = 18,
    tkImplements = 19,
    tkPackage = 20,
    tkThrows = 21,
    tkImport = 22,
    tkVoid = 24,
    tkBoolean = 25,
    tkByte = 26,
    tkShort = 27,
    tkInt = 28,
    tkLong = 29,
    tkChar = 30,
    tkDouble = 31,
    tkFloat = 127,
    tkReturn = 128,
    tkElse = 129,
    tkNew = 130,
    tkCase = 131,
    tkInstanceof = 132,
    tkTry = 133,
    tkCatch = 134,
    tkFinally = 135,
    tkIfWhile = 136,  // "if" and "while" share one code
};

// An entry of a symbol table: its chain link and its name.
struct TSymbol {
    TSymbol* Next = nullptr;
    std::string Name;
    virtual ~TSymbol() = default;
};

struct TJavaSymbol : TSymbol {
    int Code = 0;
};

// 32 buckets of singly linked chains; a new entry goes to the head of its chain.
class TSymbolTable {
public:
    static constexpr int kBuckets = 32;
    TSymbolTable() = default;
    ~TSymbolTable() { Clear(); }
    TSymbolTable(const TSymbolTable&) = delete;
    TSymbolTable& operator=(const TSymbolTable&) = delete;

    // The bucket of a text: an 8-bit sum of (byte XOR 0x0A) - 1, low five bits.
    static int Bucket(const char* text, size_t length);
    void Add(TSymbol* symbol);  // takes ownership
    TSymbol* Find(const char* text, size_t length) const { return FindIn(Bucket(text, length), text, length); }
    // With the bucket already known (the scanner sums it while it reads a name).
    TSymbol* FindIn(int bucket, const char* text, size_t length) const;
    void Clear();
    const TSymbol* Head(int bucket) const { return buckets_[bucket]; }

private:
    TSymbol* buckets_[kBuckets] = {};
};

// The keyword table of the Java scanner, filled in the fixed order of the
// built-in list. Set up by the source model's start-up.
const TSymbolTable& JavaKeywords();
// The keyword code of a text, or tkIdentifier when it is no keyword.
int JavaKeywordCode(const std::string& text);

// Start-up and shutdown of the scanner's tables (the source model's module
// calls these): the keyword table, and the lead bytes of the code page.
void ScannerStartup();
void ScannerShutdown();

class TJavaScanner {
public:
    static constexpr long kBufferSize = 16384;
    static constexpr long kChunkSize = kBufferSize - 1;

    TJavaScanner() = default;
    TJavaScanner(const TJavaScanner&) = delete;
    TJavaScanner& operator=(const TJavaScanner&) = delete;

    // Takes the reader, allocates the buffer and reads the first token.
    void Start(TEditReader* reader);
    // Frees the buffer.
    void Finish();

    int NextToken();
    int Code() const { return code_; }
    int PreviousCode() const { return prevCode_; }
    // The current token's text (with escapes turned into characters for names).
    std::string Text() const;
    int64_t Offset() const { return chunkBase_ + static_cast<int64_t>(tokStart_); }
    int32_t Column() const { return static_cast<int32_t>(Offset() - lineStart_ + 1); }
    int32_t Line() const { return line_; }
    bool AtEnd() const { return code_ == tkEnd; }
    bool HasEscape() const { return escape_; }

private:
    int Scan();
    int ScanAny();
    bool Refill();
    void ScanIdentifierRest();
    void ScanLiteral(char quote);
    // A Unicode escape at the position: its code point and length, or false.
    bool DecodeEscape(size_t at, uint32_t& codePoint, size_t& length);
    // A byte at the position, reading the next chunk when the chunk ends
    // there (only used outside tokens). 0 at the end of the text.
    unsigned char PeekRefill();
    void LineBreak(size_t after);
    void Narrow();

    TEditReader* reader_ = nullptr;
    std::unique_ptr<char[]> buf_;
    int64_t chunkBase_ = 0;
    size_t pos_ = 0;
    size_t tokStart_ = 0;
    size_t tokEnd_ = 0;
    int32_t line_ = 1;
    int64_t lineStart_ = 0;  // offset in the whole text where the current line begins
    int code_ = tkEnd;
    int prevCode_ = tkEnd;
    bool escape_ = false;
    bool ended_ = false;
    bool narrowedValid_ = false;
    std::string narrowed_;
    uint8_t sum_ = 0;  // the keyword hash of the name being read
};

}  // namespace ide::editor::completion
