// The IDE's four syntax highlighters for the kernel's registry: Java (also
// used for C and C++ files), Pascal-style, SQL and IDL. Each is a scan
// callback (one colour attribute per byte) and an end-state callback (the
// state handed to the next line).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <editkernel/EkKernel.h>

namespace ide::editor {

enum ColourAttr : uint8_t {
    kAttrWhitespace = 0,
    kAttrComment = 1,
    kAttrReserved = 2,
    kAttrIdentifier = 3,
    kAttrSymbol = 4,
    kAttrString = 5,
    kAttrNumber = 6,
    kAttrPreprocessor = 11,
    kAttrIllegal = 12,
    kAttrAssembler = 13,
    kAttrPlain = 14,
};

enum HighlighterId : uint8_t { kHlNone = 0, kHlJava = 1, kHlPascal = 2, kHlSql = 3, kHlIdl = 4 };

// Adjusts the character tables to the code page (CodePage::Current()); the
// kernel loader runs it before registering.
void PrepareHighlighterTables();
void PreparePascalSqlTables();

// A keyword table in the kernel's form whose entries it owns; the kernel
// chains the entries in place when the table is registered.
struct KeywordTable {
    std::vector<EkKeyword> entries;
    EkKeywordTable table{};
};
KeywordTable MakeJavaKeywords();
KeywordTable MakeIdlKeywords();

// Kernel callback forms.
uint8_t JavaScan(uint8_t* attrs, uint16_t length, const char* text, uint8_t state, EkHighlighter* h);
uint8_t JavaEndState(uint16_t length, const char* text, uint8_t state);
uint8_t IdlScan(uint8_t* attrs, uint16_t length, const char* text, uint8_t state, EkHighlighter* h);
uint8_t IdlEndState(uint16_t length, const char* text, uint8_t state);
void ReleaseHighlighter(EkHighlighter* h);

// The table-driven scanners with keyword tables of their own.
uint8_t PascalScan(uint8_t* attrs, uint16_t length, const char* text, uint8_t state);
uint8_t PascalEndState(uint16_t length, const char* text, uint8_t state);
uint8_t SqlScan(uint8_t* attrs, uint16_t length, const char* text, uint8_t state);
uint8_t SqlEndState(uint16_t length, const char* text, uint8_t state);
// Their adapters to the kernel's form.
uint8_t PascalScanAdapter(uint8_t* attrs, uint16_t length, const char* text, uint8_t state, EkHighlighter* h);
uint8_t SqlScanAdapter(uint8_t* attrs, uint16_t length, const char* text, uint8_t state, EkHighlighter* h);
void ReleaseNothing(EkHighlighter* h);
// True when the word is a keyword of the language (the 32-bucket tables).
bool IsPascalKeyword(const char* word, int length);
bool IsSqlKeyword(const char* word, int length);

// Error highlighting of Java names: when on and a lookup is installed, a
// name that the lookup answers as unresolved (kind 2) is coloured Illegal.
void SetHighlightErrors(bool on);
bool HighlightErrors();
void SetSymbolKindLookup(std::function<int(const std::string& name)> lookup);

}  // namespace ide::editor
