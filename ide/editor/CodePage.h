// The editor's code page: one table of character facts shared by the kernel
// callbacks, the highlighters' start-up steps and the identifier character
// sets. It is a setting chosen before the editor subsystem starts:
// Windows-1252 (the default, as the files of the era are), UTF-8, or the
// double-byte Japanese code page 932 (kept for the lead-byte rules).
#pragma once

#include <cstdint>

namespace ide::editor {

constexpr unsigned kCodePage1252 = 1252;
constexpr unsigned kCodePageUtf8 = 65001;
constexpr unsigned kCodePage932 = 932;
constexpr int kLangJapanese = 0x11;

class CodePage {
public:
    // The process-wide table, built on first use from the setting.
    static const CodePage& Current();
    // Chooses the code page; takes effect for tables built afterwards (the
    // editor subsystem builds its tables when it starts). False for a code
    // page that is not one of the three.
    static bool Select(unsigned codePage);
    static unsigned Selected();

    unsigned Number() const { return number_; }
    // The largest character of the code page has two bytes.
    bool DoubleByte() const { return doubleByte_; }
    // The primary language of the locale that goes with the code page.
    int PrimaryLanguage() const { return language_; }
    bool IsLeadByte(int c) const { return c >= 0 && c < 256 && (flags_[c] & kLead); }
    bool IsAlpha(int c) const { return c >= 0 && c < 256 && (flags_[c] & kAlpha); }
    bool IsAlphaNumeric(int c) const { return IsAlpha(c) || (c >= '0' && c <= '9'); }
    bool IsUpper(int c) const { return c >= 0 && c < 256 && (flags_[c] & kUpper); }
    int ToUpper(int c) const { return c >= 0 && c < 256 ? upper_[c] : c; }
    int ToLower(int c) const { return c >= 0 && c < 256 ? lower_[c] : c; }
    // The 256-entry lead-byte table (1 for a lead byte).
    const uint8_t* LeadBytes() const { return lead_; }

    explicit CodePage(unsigned number);

private:
    enum : uint8_t { kLead = 1, kAlpha = 2, kUpper = 4 };
    unsigned number_;
    bool doubleByte_ = false;
    int language_ = 0x09;  // English
    uint8_t flags_[256] = {};
    uint8_t lead_[256] = {};
    uint8_t upper_[256] = {};
    uint8_t lower_[256] = {};
};

}  // namespace ide::editor
