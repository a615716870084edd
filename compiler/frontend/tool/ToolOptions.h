// What the command-line tools twcomp and twmake read alike: the options both
// take, an option's value, unrecognised options and source-file arguments,
// the class path made of the -classpath and -bootclasspath values, and the
// closing lines of a run (total time, counts, exit status).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace compiler {

class Proj;
class Storage;
class SystemLog;

class ToolOptions {
public:
    std::optional<std::string> classPathText;
    std::optional<std::string> bootClassPathText;
    // An option error: the usage follows and the run ends with status 1.
    bool error = false;

    // Takes args[i] when it is an option both tools read (and its value,
    // moving i past it); false when it is none of them.
    bool readCommon(const std::vector<std::string>& args, size_t& i, Proj* p);
    // The value of the option at args[i]: the next argument, with i moved to
    // it; when there is none, an option error.
    bool value(const std::vector<std::string>& args, size_t& i, std::string& v);
    // An argument that begins with "-" and that no tool took.
    void unrecognized(const std::string& arg);
    // A source-file argument as a plain file; null, with the message and an
    // option error, when no such file exists.
    Storage* sourceFile(const std::string& arg);
    // Sets the context's boot class path from -bootclasspath, then makes the
    // class path of the -classpath text, else of "java.class.path"; archives
    // already in `opened` are taken from there.
    std::vector<Storage*> classPath(Proj* p, const std::vector<Storage*>& opened = {}) const;

    // The total time when verbose, the error and warning counts; answers
    // the exit status (1 when errors were counted).
    static int finish(SystemLog* log, bool verbose, std::chrono::steady_clock::time_point started);
};

}  // namespace compiler
