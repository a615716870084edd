// envlaunch: starts a program with a changed environment and does not wait for it.
//   envlaunch PROGRAM [token ...]
// Tokens: "/SETENV:NAME=VALUE" or "-SETENV:NAME=VALUE" (prefix in any case) sets
// NAME for the program (an empty VALUE removes it); "/MINIMIZE" or "-MINIMIZE"
// asks for the program's window minimised; anything else is one argument.
#pragma once

#include <string>
#include <vector>

namespace launchers {

// What envlaunch starts: the program, its arguments and its environment lines.
struct EnvLaunchPlan {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // "NAME=VALUE" lines in order
    bool minimize = false;
};

// Sets NAME in the lines: the first line whose name equals NAME (names compare
// with case, as the system does) takes the new value in its place; a new name
// goes after the others; an empty value removes the line.
void SetEnvironmentLine(std::vector<std::string>& lines, const std::string& name, const std::string& value);

// Builds the plan from the tokens after envlaunch's own name and the inherited
// environment lines. False with error on bad input (no program, a setting
// without "NAME=").
bool PlanEnvLaunch(const std::vector<std::string>& tokens, std::vector<std::string> inherited,
                   EnvLaunchPlan& plan, std::string& error);

// The program: exit code 0 when the program was started, 1 when it could not
// be started, 2 on bad input; messages go to stderr.
int RunEnvLaunch(int argc, char** argv);

}  // namespace launchers
