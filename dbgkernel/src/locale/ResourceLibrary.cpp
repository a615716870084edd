/*
 * Finds the one text library this process uses, parses it into a map from id to text and answers
 * lookups from that map. The search runs in stages: currentResourceSearch collects directory,
 * override and language, resourceLibraryCandidates turns them into file names, and
 * findResourceLibrary takes the first one that opens. getResourceLibrary runs these stages under
 * gLibLock and keeps the outcome, even when it is null. Override and language name both become
 * part of a path, so both must pass isExtensionText first.
 */
#include "locale/ResourceLibrary.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "DbkTrace.h"
#include "platform/HostProcess.h"
#include "platform/Registry.h"

namespace dbk {

namespace {

constexpr const char* kLibraryName = "kernres42.dll";
constexpr const char* kLocalesKey = "HKEY_CURRENT_USER\\Software\\Corvane\\Locales";
constexpr size_t kMaxText = 1023;      // what a 1024-character buffer holds
constexpr size_t kMaxOverride = 5;

// A backslash before a character other than n or t yields that character, so "\\" gives one
// backslash and "\q" gives "q". A lone backslash at the end of the text has nothing to escape and
// is kept.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// An extension must stay an extension: nothing that could name another
// directory or file reaches the path.
bool isExtensionText(const std::string& s) {
    // An empty text must fail too: it means "none given", and would otherwise add the bare stem
    // "kernres42." as a candidate.
    if (s.empty() || s.size() > kMaxOverride) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

}  // namespace

std::unique_ptr<ResourceLibrary> ResourceLibrary::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    auto lib = std::make_unique<ResourceLibrary>();
    lib->path_ = path;
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the line feed, and binary mode leaves the carriage return of a CR
        // LF file in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const auto eq = line.find('=');
        // eq is also the number of id characters. Five digits reach 99999 at most, so the sum
        // below cannot overflow, and the range check after it drops 65536 to 99999.
        if (eq == 0 || eq == std::string::npos || eq > 5) continue;
        uint32_t id = 0;
        bool digits = true;
        for (size_t i = 0; i < eq; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(line[i]))) digits = false;
            else id = id * 10 + uint32_t(line[i] - '0');
        }
        if (!digits || id > 0xFFFF) continue;
        std::string text = unescape(line.substr(eq + 1));
        // The cut comes after unescaping, so the limit counts the bytes a caller receives, not
        // those in the file.
        if (text.size() > kMaxText) text.resize(kMaxText);
        // A later line with the same id replaces the earlier text.
        lib->texts_[id] = std::move(text);
    }
    return lib;
}

bool ResourceLibrary::loadString(uint32_t id, std::string& text) const {
    // Counted before the search, so ids the file lacks count as well. On a miss the caller's text
    // stays unchanged.
    ++lookups_;
    const auto it = texts_.find(id);
    if (it == texts_.end()) return false;
    text = it->second;
    return true;
}

std::vector<std::string> resourceLibraryCandidates(const ResourceSearch& search) {
    std::vector<std::string> names;
    const std::string lib = kLibraryName;
    // The + 1 keeps the dot. With override "FRA" and language "DEU" the order is kernres42.FRA,
    // kernres42.DEU, kernres42.DE, kernres42.dll.
    const std::string stem = lib.substr(0, lib.rfind('.') + 1);
    if (isExtensionText(search.localeOverride)) names.push_back(stem + search.localeOverride);
    if (isExtensionText(search.languageName)) {
        names.push_back(stem + search.languageName);
        if (search.languageName.size() > 2) names.push_back(stem + search.languageName.substr(0, 2));
    }
    names.push_back(lib);
    return names;
}

std::unique_ptr<ResourceLibrary> findResourceLibrary(const ResourceSearch& search) {
    // Only files in the host program's directory are ever opened.
    if (search.directory.empty() || search.directory[0] != '/') return nullptr;
    const std::string dir = search.directory.back() == '/' ? search.directory : search.directory + "/";
    for (const auto& name : resourceLibraryCandidates(search)) {
        const std::string path = dir + name;
        if (auto lib = ResourceLibrary::load(path)) {
            DBK_LOG("getResourceLibrary %s", path.c_str());
            return lib;
        }
    }
    return nullptr;
}

std::string abbreviatedLanguageName(const std::string& locale) {
    // language[_TERRITORY][.codeset][@modifier]
    std::string lang, terr;
    size_t i = 0;
    while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
        lang += char(std::tolower(static_cast<unsigned char>(locale[i++])));
    if (i < locale.size() && locale[i] == '_')
        for (++i; i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])); ++i)
            terr += char(std::toupper(static_cast<unsigned char>(locale[i])));
    // "C" stops here because its language part has only one letter.
    if (lang.size() < 2 || lang.size() > 3 || locale == "POSIX") return "";
    // The system's abbreviated names: language, then the territory's letter.
    struct Name { const char* lang; const char* terr; const char* name; };
    // The search takes the first match and an empty territory matches any, so that entry must stay
    // last for its language. "de_CH" finds DES, while "de_LU" passes DE, CH and AT and ends at
    // DEU.
    static const Name kNames[] = {
        {"en", "US", "ENU"}, {"en", "GB", "ENG"}, {"en", "AU", "ENA"}, {"en", "CA", "ENC"},
        {"en", "NZ", "ENZ"}, {"en", "IE", "ENI"}, {"en", "", "ENU"},
        {"de", "DE", "DEU"}, {"de", "CH", "DES"}, {"de", "AT", "DEA"}, {"de", "", "DEU"},
        {"fr", "FR", "FRA"}, {"fr", "BE", "FRB"}, {"fr", "CA", "FRC"}, {"fr", "CH", "FRS"}, {"fr", "", "FRA"},
        {"it", "IT", "ITA"}, {"it", "CH", "ITS"}, {"it", "", "ITA"},
        {"es", "ES", "ESP"}, {"es", "MX", "ESM"}, {"es", "", "ESP"},
        {"nl", "NL", "NLD"}, {"nl", "BE", "NLB"}, {"nl", "", "NLD"},
        {"pt", "BR", "PTB"}, {"pt", "PT", "PTG"}, {"pt", "", "PTB"},
        {"sv", "", "SVE"}, {"da", "", "DAN"}, {"nb", "", "NOR"}, {"no", "", "NOR"}, {"fi", "", "FIN"},
        {"ja", "", "JPN"}, {"ko", "", "KOR"}, {"zh", "TW", "CHT"}, {"zh", "", "CHS"},
        {"ru", "", "RUS"}, {"pl", "", "PLK"}, {"cs", "", "CSY"}, {"hu", "", "HUN"},
        {"tr", "", "TRK"}, {"el", "", "ELL"},
    };
    for (const auto& n : kNames)
        if (lang == n.lang && (terr == n.terr || !*n.terr)) return n.name;
    // Only two letters are kept, even of a three-letter language: "uk_UA" gives "UK" and "ast_ES"
    // gives "AS".
    std::string up;
    for (char c : lang.substr(0, 2)) up += char(std::toupper(static_cast<unsigned char>(c)));
    return up;
}

ResourceSearch currentResourceSearch() {
    ResourceSearch s;
    const std::string host = platform::HostProgramPath();
    const auto slash = host.rfind('/');
    // For a program directly under the root the slash itself is kept, since findResourceLibrary
    // refuses an empty directory.
    if (slash != std::string::npos) s.directory = host.substr(0, slash == 0 ? 1 : slash);
    std::string value;
    if (!host.empty() && platform::registry::GetValue(kLocalesKey, host, value) == platform::REG_OK) {
        // A value is taken whole or not at all: at most five characters, and
        // a text at that, ending where it ends.
        value = std::string(value.c_str());
        if (isExtensionText(value)) s.localeOverride = value;
        else DBK_LOG("getResourceLibrary locale override of %u bytes not used", unsigned(value.size()));
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable that is not empty decides, even when it yields no name: with
        // LC_ALL=C, a German LANG is not consulted.
        if (v && *v) {
            s.languageName = abbreviatedLanguageName(v);
            break;
        }
    }
    return s;
}

namespace {
std::mutex gLibLock;
// Kept apart from gLib because a null gLib is also a valid outcome; without the flag, a process
// with no library would search the disk again on each call.
bool gLibSearched = false;
std::unique_ptr<ResourceLibrary> gLib;
}  // namespace

const ResourceLibrary* getResourceLibrary() {
    std::lock_guard<std::mutex> g(gLibLock);
    if (!gLibSearched) {
        gLib = findResourceLibrary(currentResourceSearch());
        gLibSearched = true;
    }
    return gLib.get();
}

// Destroys the kept library, so pointers from earlier getResourceLibrary calls must not be used
// afterwards.
void resetResourceLibraryForTest() {
    std::lock_guard<std::mutex> g(gLibLock);
    gLib.reset();
    gLibSearched = false;
}

}  // namespace dbk
