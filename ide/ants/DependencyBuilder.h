// The dependency files of a library's classes: made once, when the library
// definitions are saved, by running the make tool over every package of the
// library without compiling, twenty packages a run. They go to a directory of
// the library's own in the user's data directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ide::ants {

class TJavaLibrary;

// $XDG_DATA_HOME/tarnwick/dependency, else ~/.local/share/tarnwick/dependency.
std::string DependencyRoot();
// The root, "/~" and the name's letters, digits, "-" and "."; while that name
// exists, 2, 3, ... is appended.
std::string DependencyDirFor(const std::string& libraryName, const std::string& root = DependencyRoot());

// Every subdirectory below the class entries (directories) as a package name,
// sorted without regard to case, each name once.
std::vector<std::string> ScanPackages(const std::vector<std::string>& classEntries);

struct TDependencyProgress {
    std::function<void(const std::string& status)> status;
    std::function<void(int percent)> progress;
};

struct TDependencyResult {
    bool failed = false;
    std::string error;  // what the user is told
    int runs = 0;
};

// The builder's progress window (main thread): shows the caption and what
// the build reports, runs `build` on a thread of its own once the window's
// modal loop has begun, and closes when it ends. Answers the build's result;
// a failed build's error is shown to the user by the window.
class IDependencyWindow {
public:
    virtual ~IDependencyWindow() = default;
    virtual bool Run(const std::string& caption,
                     const std::function<bool(const TDependencyProgress&)>& build) = 0;
};
// The program's window; without one a build runs on the caller's thread.
void SetDependencyWindow(IDependencyWindow* window);

// Called for every library and JDK when the definitions are saved: files made
// before the dependency root was rotated to "~dependency" are moved back (a
// failed move leaves DependPath empty); a library without files, whose
// features lack bit 2, gets them built by the make tool of the program
// directory when it exists. DependPath keeps its value whether the build
// succeeds or not; false with the error when it failed.
bool EnsureDependencyFiles(TJavaLibrary& library, const std::string& programDir, std::string* error = nullptr);

// Runs the make tool (a child process per batch, the library's dependency
// directory as its working directory, waited for up to two minutes). A failed
// run keeps its output as "Output.log" and "Error.log" there and ends the
// loop. The directory is created first; one that cannot be written fails
// before any run.
TDependencyResult BuildDependencyFiles(const TJavaLibrary& library, const std::string& makeTool,
                                       const std::string& dependencyDir, const TDependencyProgress& progress = {});

}  // namespace ide::ants
