// Conversions between the IDE's 8-bit strings, UTF-16, UTF-8 and Java's
// 7-bit escaped form, and the small string helpers used all over the IDE.
//
// Code pages: 1252 (Western), 28591 (Latin-1), 65001 (UTF-8). The system
// code page (CP_ACP, 0) is UTF-8 on Linux. Unknown code pages read as Latin-1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ide {

class StringList;

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_1252 = 1252;
constexpr unsigned CP_LATIN1 = 28591;
constexpr unsigned CP_UTF8 = 65001;

// The code page the IDE's 8-bit strings use (UTF-8 here).
unsigned SystemCodePage();

// UTF-16 -> UTF-8. Stops at a NUL unit. A surrogate pair becomes one
// four-byte character; a lone surrogate is encoded by itself.
std::string WideToUtf8(std::u16string_view text);
// "\" -> "\\", units above 127 -> "\uXXXX" (upper-case hex), others copied.
std::string WideToJavaEscapes(std::u16string_view text);

// UTF-8 -> UTF-16 into the caller's buffer (size in bytes), NUL-terminated;
// returns the units written (without the NUL). Never reads past `len` bytes
// nor past a NUL byte, also when a sequence is cut short.
size_t Utf8ToWide(const char* text, size_t len, char16_t* buffer, size_t bufferBytes);
size_t Utf8JavaEscapesToWide(const char* text, size_t len, char16_t* buffer, size_t bufferBytes);
// Convenience forms that size the buffer themselves.
std::u16string Utf8ToWide(std::string_view text);
std::u16string Utf8JavaEscapesToWide(std::string_view text);

// 8-bit text of a code page <-> UTF-16.
std::u16string AnsiCpToWide(unsigned codePage, std::string_view text);
std::string WideToAnsiCp(unsigned codePage, std::u16string_view text);

std::string AnsiCpToUtf8(unsigned codePage, std::string_view text);
std::string AnsiCpToJavaEscapes(unsigned codePage, std::string_view text);
std::string Utf8ToAnsiCp(unsigned codePage, std::string_view text);
std::string JavaEscapesToAnsiCp(unsigned codePage, std::string_view text);

std::string AnsiToUtf8String(std::string_view text);
std::string AnsiToJavaEscapes(std::string_view text);
std::string JavaEscapesToAnsi(std::string_view text);
std::string Utf8ToAnsiString(std::string_view text);

bool IsAscii(std::string_view text);

// Locale-style compares of 8-bit text in the system code page: letters fold
// case (ASCII and Latin-1); the case-sensitive compare orders like a
// dictionary: without regard to case first, then lower case before upper.
int AnsiCompareText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

int CompareTextThenStr(std::string_view a, std::string_view b);
void SortStringList(StringList& list);

std::string AddTrailingBackslash(std::string_view text);
std::string RemoveTrailingBackslash(std::string_view text);
std::string ChopChars(std::string_view text, size_t n);
// The line (CR LF breaks only) holding the character at 1-based position.
std::string LineAt(std::string_view text, size_t position);
// 1-based position of the last occurrence of sub; 0 when none.
size_t LastPos(std::string_view sub, std::string_view text);
// Main.java -> Main.~ja (extension kept to three characters with its dot).
std::string MakeBackupFileName(std::string_view fileName);

// A text split at one delimiter character.
class DelimitedString {
public:
    explicit DelimitedString(char delimiter = ',') : delimiter_(delimiter) {}
    void SetText(std::string_view text);
    const std::string& Text() const { return text_; }
    int Count() const { return static_cast<int>(items_.size()); }
    std::string GetItem(int i) const;

private:
    char delimiter_;
    std::string text_;
    std::vector<std::string> items_;
};

}  // namespace ide
