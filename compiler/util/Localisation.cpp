/*
 * Loads the translated message texts once and answers lookups from them. lookup() and active()
 * both call decide() first, which picks the file from the settings, reads it whole and hands its
 * bytes to parseProperties(); that joins lines, splits each into key and value and passes both
 * through unescape(). The outcome lives in one shared State, which reset() replaces so that the
 * next call decides again. A file that is missing, unreadable or malformed means no translation
 * rather than an error.
 */
#include "compiler/util/Localisation.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "compiler/util/Convert.h"
#include "compiler/util/SystemProperties.h"

namespace compiler {

namespace {
struct State {
    bool decided = false;
    bool translate = false;  // a file was found and loaded completely
    std::map<std::string, std::string> resource;
};

State& state() {
    static State s;
    return s;
}

void decide() {
    State& s = state();
    if (s.decided) return;
    // Set before the work, so that a missing or malformed file is not tried again on every
    // message.
    s.decided = true;
    std::string language = SystemProperties::get("user.language", "");
    if (language == "en") return;
    std::string home = SystemProperties::get("tarnwick.home", "");
    if (home.empty()) return;
    std::string file = home + "/lib/twcomp_" + language + ".properties";
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (in.bad()) return;
        s.resource = Localisation::parseProperties(bytes.str());
        // Set only after the parse returns, so a malformed escape late in the file leaves no
        // half-loaded table in use.
        s.translate = true;
    } catch (const std::exception&) {
        // An unreadable or malformed file leaves the English texts.
        s.resource.clear();
    }
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f'; }

// Unescapes one key or value of a logical line.
std::u16string unescape(const std::u16string& raw) {
    std::u16string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        char16_t c = raw[i];
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        c = raw[++i];
        switch (c) {
            case u't': out += u'\t'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u'f': out += u'\f'; break;
            case u'u': {
                int value = 0;
                for (int k = 1; k <= 4; ++k) {
                    if (i + k >= raw.size()) throw std::invalid_argument("malformed \\uxxxx");
                    char16_t d = raw[i + k];
                    int digit = d >= u'0' && d <= u'9'   ? d - u'0'
                                : d >= u'a' && d <= u'f' ? d - u'a' + 10
                                : d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                         : -1;
                    if (digit < 0) throw std::invalid_argument("malformed \\uxxxx");
                    value = value * 16 + digit;
                }
                out += static_cast<char16_t>(value);
                i += 4;
                break;
            }
            default: out += c;
        }
    }
    return out;
}
}  // namespace

// The pointer reaches into the shared table, so it holds only until reset(). Keys are matched as
// plain decimal text: 111 finds "111", not "0111".
const std::string* Localisation::lookup(int32_t number) {
    decide();
    State& s = state();
    if (!s.translate) return nullptr;
    auto it = s.resource.find(std::to_string(number));
    return it == s.resource.end() ? nullptr : &it->second;
}

bool Localisation::active() {
    decide();
    return state().translate;
}

void Localisation::reset() { state() = State(); }

std::map<std::string, std::string> Localisation::parseProperties(const std::string& bytes) {
    // The file is ISO-8859-1: each byte is one character.
    std::u16string text;
    text.reserve(bytes.size());
    // Through unsigned char, since a signed char would turn byte 0xE9 into 0xFFE9.
    for (char b : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(b));

    std::map<std::string, std::string> result;
    size_t i = 0;
    while (i < text.size()) {
        // Gather one logical line: natural lines joined where a line ends in
        // an odd number of backslashes; leading blanks of each natural line go.
        std::u16string line;
        bool first = true;
        bool comment = false;
        for (;;) {
            while (i < text.size() && isBlank(text[i])) ++i;
            size_t start = i;
            while (i < text.size() && text[i] != u'\n' && text[i] != u'\r') ++i;
            std::u16string natural = text.substr(start, i - start);
            if (i < text.size()) {
                if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
                ++i;
            }
            // Only the first natural line can be a comment; a continued line that starts with # is
            // text.
            if (first && !natural.empty() && (natural[0] == u'#' || natural[0] == u'!')) {
                comment = true;
                break;
            }
            first = false;
            // An even run is escaped backslashes: two at the end close the line, three leave one
            // that joins the next.
            size_t backslashes = 0;
            while (backslashes < natural.size() && natural[natural.size() - 1 - backslashes] == u'\\') ++backslashes;
            if (backslashes % 2 == 1 && i < text.size()) {
                natural.pop_back();
                line += natural;
                continue;
            }
            if (backslashes % 2 == 1) natural.pop_back();
            line += natural;
            break;
        }
        if (comment || line.empty()) continue;

        size_t k = 0;
        while (k < line.size()) {
            char16_t c = line[k];
            if (c == u'\\') {
                k += 2;
                continue;
            }
            if (c == u'=' || c == u':' || isBlank(c)) break;
            ++k;
        }
        // An escape steps two places and can pass the end, hence the bound.
        size_t keyEnd = std::min(k, line.size());
        size_t v = keyEnd;
        while (v < line.size() && isBlank(line[v])) ++v;
        // At most one separator is taken, so "12 = = x" gives key 12 and value "= x".
        if (v < line.size() && (line[v] == u'=' || line[v] == u':')) ++v;
        while (v < line.size() && isBlank(line[v])) ++v;
        // Split before unescaping, so an escaped = or blank stays in the key. A repeated key keeps
        // its last value.
        result[Convert::utf8(unescape(line.substr(0, keyEnd)))] = Convert::utf8(unescape(line.substr(v)));
    }
    return result;
}

}  // namespace compiler
