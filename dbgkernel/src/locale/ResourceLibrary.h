// The kernel's translated texts: a string-table file of ours, "kernres42"
// with the user's locale as its extension, beside the host program. It is
// chosen once per process (the registry's override for the host program,
// then the locale's language name, then its first two letters, then
// "kernres42.dll") and kept until the process ends; without one every table
// uses its built-in English texts.
//
// The file is UTF-8 text, one text a line: "<id>=<text>", the id a decimal
// number up to 65535, "\n", "\t" and "\\" escapes in the text; lines that
// begin with '#' or ';' and lines of another form are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dbk {

class ResourceLibrary {
public:
    // Reads the file; null when it cannot be opened.
    static std::unique_ptr<ResourceLibrary> load(const std::string& path);

    // The text of an id, at most 1023 bytes (a longer one is cut); false
    // when the file has none.
    bool loadString(uint32_t id, std::string& text) const;

    const std::string& path() const { return path_; }
    // How many texts were asked for, for tests that check a table loads once.
    uint32_t lookups() const { return lookups_; }

private:
    std::string path_;
    std::map<uint32_t, std::string> texts_;
    mutable uint32_t lookups_ = 0;
};

// Where the library is looked for and with which names.
struct ResourceSearch {
    std::string directory;        // the host program's directory
    std::string localeOverride;   // the registry's value for the host program, "" when none
    std::string languageName;     // the locale's abbreviated language name ("DEU"), "" when none
};

// The candidate file names in the order they are tried.
std::vector<std::string> resourceLibraryCandidates(const ResourceSearch& search);
// The first candidate that loads, or null.
std::unique_ptr<ResourceLibrary> findResourceLibrary(const ResourceSearch& search);

// What this process searches with: the host program's directory, the value
// named by the host program's full path under
// HKEY_CURRENT_USER\Software\Corvane\Locales (at most 5 characters of
// letters, digits, '_' or '-'; another value is not used), and the language
// name of the locale of messages (LC_ALL, else LC_MESSAGES, else LANG).
ResourceSearch currentResourceSearch();

// The abbreviated language name of a locale text ("de_DE.UTF-8" -> "DEU",
// "en_US" -> "ENU", "pt" -> "PTB"); a language without a known name gives its
// two letters in capitals; "C", "POSIX" and "" give "".
std::string abbreviatedLanguageName(const std::string& locale);

// The process's library, found on the first call and kept; null when none.
const ResourceLibrary* getResourceLibrary();
// For tests: forget the kept library, so the next call searches again.
void resetResourceLibraryForTest();

}  // namespace dbk
