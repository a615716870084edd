#include "tools/launcher/Launcher.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>

namespace launcher {

void vmArgsInit(JavaVMInitArgs& args, bool ignoreUnrecognized) {
    args.version = JNI_VERSION_1_2;
    args.nOptions = 0;
    args.ignoreUnrecognized = ignoreUnrecognized;
}

bool vmArgsAddOption(JavaVMInitArgs& args, const std::string& option, void* extraInfo) {
    if (args.nOptions >= maxVmOptions) return false;
    args.options[args.nOptions].optionString = option;
    args.options[args.nOptions].extraInfo = extraInfo;
    args.nOptions++;
    return true;
}

void argListInit(ArgList& list, int32_t capacity) {
    list.size = capacity;
    list.elements.assign(static_cast<size_t>(capacity), std::string());
    list.count = 0;
}

void argListAdd(ArgList& list, std::string arg) {
    if (list.count == list.size) {
        list.size = list.size > 0 ? 2 * list.size : 1;
        list.elements.resize(static_cast<size_t>(list.size));
    }
    list.elements[static_cast<size_t>(list.count++)] = std::move(arg);
}

namespace {

// One line of a response file: at most maxLineLength characters, without its
// line end. A longer line yields its rest on the next call. Response files
// are text files, so a line end of CR LF counts as one line end.
bool readLine(std::istream& in, std::string& line) {
    line.clear();
    int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    while (c != std::char_traits<char>::eof() && c != '\n') {
        line.push_back(static_cast<char>(c));
        if (line.size() == maxLineLength) {
            // A line of exactly the limit still ends here, not with an empty argument.
            if (in.peek() == '\n') in.get();
            return true;
        }
        c = in.get();
    }
    if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The identity of a response file, so a chain of @ lines that comes back to
// a file already read can be stopped instead of read for ever.
std::string fileIdentity(const std::string& name) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::canonical(name, ec);
    return ec ? name : p.string();
}

}  // namespace

bool readArguments(int argc, const char* const* argv, JavaVMInitArgs& vm, ArgList& args, std::ostream& err) {
    std::unique_ptr<std::ifstream> file;
    // The files of the current chain: the one named on the command line and
    // those its @ lines switched to.
    std::set<std::string> chain;
    int next = 1;
    std::string arg;
    while (true) {
        if (file) {
            if (!readLine(*file, arg)) {
                file.reset();
                continue;
            }
        } else if (next < argc) {
            const char* a = argv[next++];
            arg = a ? a : "";
            chain.clear();
        } else {
            break;
        }
        if (!arg.empty() && arg[0] == '@') {
            // Switches to the named file; the rest of an open one is not read.
            file.reset();
            std::string name = arg.substr(1);
            auto opened = std::make_unique<std::ifstream>(name, std::ios::in);
            std::error_code ec;
            if (!opened->is_open() || std::filesystem::is_directory(name, ec)) {
                // Its arguments would be lost without a word: the run stops.
                err << "cannot read response file " << name << "\n";
                return false;
            }
            if (!chain.insert(fileIdentity(name)).second) {
                err << "response file " << name << " is named again by a response file it leads to\n";
                return false;
            }
            file = std::move(opened);
            continue;
        }
        std::string option;
        bool isOption = false;
        if (arg.size() >= 2 && arg[0] == '=') {
            option = arg.substr(1);
            isOption = true;
        } else if (startsWith(arg, "-ms") || startsWith(arg, "-mx") || startsWith(arg, "-mn") ||
                   startsWith(arg, "-mm")) {
            option = arg.substr(1);
            isOption = true;
        }
        if (isOption) {
            if (!vmArgsAddOption(vm, option)) err << "too many VM options; ignored: " << option << "\n";
        } else {
            argListAdd(args, arg);
        }
    }
    return true;
}

int launcherMain(int argc, const char* const* argv, ToolRuntime& runtime, const MainClass& mainClass,
                 std::ostream& err) {
    JavaVMInitArgs vm;
    vmArgsInit(vm, false);
    vmArgsAddOption(vm, "mn2.5");
    vmArgsAddOption(vm, "mm1.5");
    ArgList args;
    argListInit(args, 30);
    if (!readArguments(argc, argv, vm, args, err)) {
        err.flush();
        return 1;
    }

    int32_t r = runtime.create(vm);
    if (r != 0) {
        err << "Error (" << r << ") occurred while creating Java VM instance\n";
        err.flush();
        return 1;
    }
    if (mainClass.main == nullptr) {
        err << "In class " << (mainClass.name ? mainClass.name : "<unknown>")
            << ": public static void main(String argv[]) is not defined\n";
        err.flush();
        runtime.destroy();
        return 1;
    }
    std::vector<std::string> programArgs(args.elements.begin(), args.elements.begin() + args.count);
    args.elements.clear();
    int status = 0;
    try {
        status = mainClass.main(programArgs);
    } catch (const std::exception& e) {
        err << "Exception in thread \"main\" " << e.what() << "\n";
        status = 1;
    } catch (...) {
        err << "Exception in thread \"main\"\n";
        status = 1;
    }
    err.flush();
    runtime.destroy();
    return status;
}

}  // namespace launcher
