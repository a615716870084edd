/*
 * Sorts the program's arguments into switch flags and files to open, and packs the file names into
 * one text that passes between two instances. ParseSwitches and CollectFileArguments read the
 * argument list separately and share no state, so they must agree on what counts as a switch.
 * SplitHandOverText undoes HandOverText, relying on names that are not empty and hold no NUL.
 */
#include "ide/app/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace ide::app {

namespace {
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool IsSwitchName(const std::string& lowerName);
}  // namespace

namespace {
bool IsSwitchName(const std::string& lowerName) {
    // Holds the same names as the chain in ParseSwitches. A switch added there but missing here
    // would, written as "/name", also be taken for a file to open.
    static const char* const kNames[] = {"noaddins", "heapmonitor", "heapverify", "heap", "optit", "multi", "nologo", "ud", "guitest"};
    return std::find(std::begin(kNames), std::end(kNames), lowerName) != std::end(kNames);
}
}  // namespace

TCommandLine ParseSwitches(const std::vector<std::string>& args) {
    TCommandLine cl;
    for (const std::string& arg : args) {
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
        std::string name = Lower(arg.substr(1));
        if (name == "noaddins") cl.noAddins = true;
        else if (name == "heapmonitor") cl.heapMonitor = true;
        else if (name == "heapverify") cl.heapVerify = true;
        else if (name == "heap") cl.heapMonitor = cl.heapVerify = true;
        else if (name == "optit") cl.optit = true;
        else if (name == "multi") cl.multi = true;
        else if (name == "nologo") cl.noLogo = true;
        else if (name == "ud") cl.showAtOnce = true;
        else if (name == "guitest") cl.guiTest = true;
    }
    return cl;
}

std::vector<std::string> CollectFileArguments(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string a = TrimBlanks(args[i]);
        if (a.empty() || a[0] == '-') continue;
        // An absolute path starts with "/" here: only the switch names are switches.
        if (a[0] == '/' && IsSwitchName(Lower(a.substr(1)))) continue;
        files.push_back(a);
    }
    return files;
}

std::string HandOverText(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& f : files) {
        text += f;
        text += '\0';
    }
    // The cut comes before the closing NUL is added, so a text cut inside a name still ends with
    // one.
    if (text.size() > kHandOverLimit) text.resize(kHandOverLimit);
    text += '\0';
    return text;
}

std::vector<std::string> SplitHandOverText(const std::string& data) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\0', start);
        if (end == std::string::npos) end = data.size();
        // For "a", NUL, "b", NUL, NUL the third search finds its NUL at the start position 4 and
        // ends the list with two names.
        if (end == start) break;
        names.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace ide::app
