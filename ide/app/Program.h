// The IDE program's whole run: the single-instance check, the splash, the
// environment options, the main window and its event loop, and the end.
#pragma once

#include <string>
#include <vector>

#include "ide/app/ShellSeams.h"

namespace ide::app {

struct ProgramOptions {
    std::vector<std::string> args;  // the program path first
    ShellSeams seams;
    std::vector<std::string>* trace = nullptr;
};

// Answers the exit code: 0 after a normal end and after a hand-over to the
// first instance, 1 when start-up failed.
int RunTarnwick(ProgramOptions options);

}  // namespace ide::app
