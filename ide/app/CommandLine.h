// The IDE's command line: the switches (each with "/" or "-", in any case) and
// the files and projects to open.
#pragma once

#include <string>
#include <vector>

namespace ide::app {

struct TCommandLine {
    bool noAddins = false;     // "/noaddins"
    bool heapMonitor = false;  // "/heapmonitor" or "/heap"
    bool heapVerify = false;   // "/heapverify" or "/heap"
    bool optit = false;        // "/optit"
    bool multi = false;        // "/multi": a second IDE starts as a first one
    bool noLogo = false;       // "/nologo"
    bool showAtOnce = false;   // "/UD": desktop forms show at once
    bool guiTest = false;      // "/guitest": the GUI-test hook listens on its socket (off by default)
};

// Reads the switches from every argument (the program path included).
TCommandLine ParseSwitches(const std::vector<std::string>& args);

// The file arguments: every argument after the program path that, trimmed of
// leading and trailing characters up to the blank, is not empty and does not
// start with "-", nor is a switch written with "/" (an absolute path starts with "/").
std::vector<std::string> CollectFileArguments(const std::vector<std::string>& args);

// What a second instance hands to the first: each name followed by one NUL,
// cut to 16383 characters, then the closing NUL (at most 16384 bytes).
std::string HandOverText(const std::vector<std::string>& files);
// The names in a hand-over text: split at NULs; an empty piece ends the list.
std::vector<std::string> SplitHandOverText(const std::string& data);

constexpr std::size_t kHandOverLimit = 16383;

}  // namespace ide::app
