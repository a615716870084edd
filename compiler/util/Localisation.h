// The translation of the message table: when the user's language is not
// English, "<tarnwick.home>/lib/twcomp_<language>.properties" maps message
// numbers to replacement texts. Loaded once, on the first message that looks
// its number up.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace compiler {

class Localisation {
public:
    // The translated text of a message number, or nullptr (no translation
    // loaded, or no key for that number).
    static const std::string* lookup(int32_t number);
    // A translation file was found and loaded completely.
    static bool active();
    // Forgets the loaded table; the next lookup decides again from the
    // current settings. For tests.
    static void reset();

    // Parses the Java properties format (ISO-8859-1 bytes; comment lines
    // starting with # or !; key=value, key:value or key value; backslash line
    // continuation and escapes, \uXXXX). Keys and values come back in UTF-8.
    static std::map<std::string, std::string> parseProperties(const std::string& bytes);
};

}  // namespace compiler
