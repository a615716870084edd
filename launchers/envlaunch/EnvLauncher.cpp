/*
 * Turns a command line into a plan and starts the planned program. RunEnvLaunch drops its own name
 * from the arguments, PlanEnvLaunch sorts the rest into program, arguments and environment
 * changes, and SetEnvironmentLine applies each change to a copy of the inherited lines. The
 * launcher's own environment is not touched, and nothing is started unless the whole command line
 * was understood.
 */
#include "envlaunch/EnvLauncher.h"

#include <cstdio>

#include "platform/Process.h"

namespace launchers {

namespace {

// Changes only the letters a to z and keeps the length, so an offset found in the upper-case copy
// also fits the original token.
std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void SetEnvironmentLine(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        // A line that begins with "=" has an empty name and never matches (name is never empty).
        if (it->size() > name.size() && it->compare(0, name.size(), name) == 0 && (*it)[name.size()] == '=') {
            // The character after the name must be "=", so PATH does not match "PATHX=1". Erasing
            // makes the iterator invalid, which is why the loop is left at once.
            if (value.empty())
                lines.erase(it);
            else
                *it = name + "=" + value;
            return;
        }
    }
    if (!value.empty()) lines.push_back(name + "=" + value);
}

bool PlanEnvLaunch(const std::vector<std::string>& tokens, std::vector<std::string> inherited,
                   EnvLaunchPlan& plan, std::string& error) {
    if (tokens.empty() || tokens[0].empty()) {
        error = "no program given\nusage: envlaunch PROGRAM [/SETENV:NAME=VALUE] [/MINIMIZE] [ARGUMENT ...]";
        return false;
    }
    plan = EnvLaunchPlan{};
    // The first token is the program even when it looks like an option.
    plan.program = tokens[0];
    plan.environment = std::move(inherited);
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const std::string upper = AsciiUpper(token);
        if (StartsWith(upper, "/SETENV:") || StartsWith(upper, "-SETENV:")) {
            // Both prefixes are 8 characters long. The cut is made in the original token, so name
            // and value keep their case.
            const std::string setting = token.substr(8);
            const auto eq = setting.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "'" + token + "' names no variable: write " + token.substr(0, 8) + "NAME=VALUE";
                return false;
            }
            // The first "=" splits: "/SETENV:A=b=c" gives A the value "b=c", and "/SETENV:A="
            // gives an empty value, which removes A. Settings apply in order, so a later one for
            // the same name wins.
            SetEnvironmentLine(plan.environment, setting.substr(0, eq), setting.substr(eq + 1));
        } else if (upper == "/MINIMIZE" || upper == "-MINIMIZE") {
            plan.minimize = true;
        } else {
            plan.arguments.push_back(token);
        }
    }
    return true;
}

int RunEnvLaunch(int argc, char** argv) {
    // With argc 0 both ends are argv and the list is empty, which PlanEnvLaunch rejects.
    std::vector<std::string> tokens(argv + (argc > 0 ? 1 : 0), argv + argc);
    EnvLaunchPlan plan;
    std::string error;
    if (!PlanEnvLaunch(tokens, platform::CurrentEnvironmentLines(), plan, error)) {
        std::fprintf(stderr, "envlaunch: %s\n", error.c_str());
        return 2;
    }
    // The program has no window of ours to minimise: /MINIMIZE is taken and not passed on.
    platform::ProcessOptions options;
    options.program = plan.program;
    options.arguments = plan.arguments;
    options.environmentLines = plan.environment;
    auto child = platform::Process::Start(options, error);
    if (!child) {
        std::fprintf(stderr, "envlaunch: %s\n", error.c_str());
        return 1;
    }
    return 0;  // the program runs on; envlaunch does not wait for it
}

}  // namespace launchers
