// The process entry of the command-line tools twcomp and twmake: expands
// response files, separates runtime (VM) options from the tool's arguments,
// creates the runtime that hosts the tool, and calls the tool's main entry.
// Both tools share it; they differ only in the main entry built in.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace launcher {

inline constexpr int32_t JNI_VERSION_1_2 = 0x00010002;
// Slots of the option table; a further option is not added.
inline constexpr int32_t maxVmOptions = 32;
// Characters of one response-file line read as one argument.
inline constexpr size_t maxLineLength = 4095;

struct JavaVMOption {
    std::string optionString;
    void* extraInfo = nullptr;
};

struct JavaVMInitArgs {
    int32_t version = 0;
    int32_t nOptions = 0;
    std::array<JavaVMOption, maxVmOptions> options;
    bool ignoreUnrecognized = false;
};

void vmArgsInit(JavaVMInitArgs& args, bool ignoreUnrecognized);
// Appends one option; false (and nothing added) when the table is full.
bool vmArgsAddOption(JavaVMInitArgs& args, const std::string& option, void* extraInfo = nullptr);

// The growable list of program arguments: capacity, elements, count.
struct ArgList {
    int32_t size = 0;
    std::vector<std::string> elements;
    int32_t count = 0;
};

void argListInit(ArgList& list, int32_t capacity);
// Doubles the capacity when full, then appends.
void argListAdd(ArgList& list, std::string arg);

// Reads the arguments after the program name (argv[1..]) with response files
// expanded: VM options go to `vm` (after what it holds), program arguments to
// `args`. VM options beyond the table's capacity are reported on `err`.
// False, with a message on `err`, when a response file cannot be read or a
// chain of response files comes back to one of its files.
bool readArguments(int argc, const char* const* argv, JavaVMInitArgs& vm, ArgList& args, std::ostream& err);

// The runtime that hosts a tool. `create` answers 0, or a negative error
// code (as JNI_CreateJavaVM does) when an option is not accepted.
class ToolRuntime {
public:
    virtual ~ToolRuntime() = default;
    virtual int32_t create(const JavaVMInitArgs& args) = 0;
    virtual void destroy() {}
};

// The tool's main entry: takes the program arguments, answers the exit status.
using ToolMain = int (*)(const std::vector<std::string>& args);

struct MainClass {
    const char* name = nullptr;  // for messages; may be absent
    ToolMain main = nullptr;
};

// The whole launch; answers the process's exit status. Messages go to `err`.
int launcherMain(int argc, const char* const* argv, ToolRuntime& runtime, const MainClass& mainClass,
                 std::ostream& err);

}  // namespace launcher
