// Run environments: a runnable node (a Java source with a main class, an HTML
// page) is started either through the debugger controller, which keeps one
// environment per node while its process lives, or as a plain run: the java
// program started from an argument vector (program, -classpath, VM options,
// class, parameters), never through a shell. Without a debugger controller an
// environment's start is a plain run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/util/ProcessUtil.h"

namespace ide::ants {

class TAnt;
class TAntHill;
class TAntRunEnv;

// The debugger's process object as run environments use it.
class IDebugProcess {
public:
    virtual ~IDebugProcess() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void Run() = 0;
    virtual void Reset() = 0;
};

// The debugger controller as run environments use it.
class IDebugController {
public:
    virtual ~IDebugController() = default;
    virtual IDebugProcess* GetCurrentProcess() = 0;
    // Starts a process for the program (class file or HTML page); the
    // environment hears of the process and of its end through its callbacks.
    virtual IDebugProcess* StartProcess(const std::string& program, const std::vector<std::string>& parameters,
                                        TAntRunEnv* env) = 0;
    // What the model tells the debugger of files and breakpoints.
    virtual void FileOpened(TAnt*) {}
    virtual void FileClosed(TAnt*) {}
    virtual void SourceChanged(TAnt*) {}
    virtual void MoveBreakpoint(TAnt*, int /*line*/) {}
    virtual void SyncBreakpoint(TAnt*, int /*line*/, bool /*isNew*/) {}
    virtual void SetRunTarget(const std::string&) {}
    // The project file's debugger lines: read with the numbered node lines,
    // and written (added to the lines) before the writer sorts them.
    virtual void LoadDebugSettings(const std::vector<std::string>& /*lines*/,
                                   const std::vector<std::pair<int, std::string>>& /*nodes*/,
                                   const std::string& /*projectUrl*/) {}
    virtual void SaveDebugSettings(std::vector<std::string>& /*lines*/) {}
};

// The registered controller, or null (then debugger starts do nothing).
IDebugController* DebugController();
void SetDebugController(IDebugController* controller);

// The package a Java source declares ("" for the default package). The Java
// file node registers its own; the default reads the source's package clause.
std::string PackageNameOfNode(TAnt* node);
void SetPackageNameProvider(std::function<std::string(TAnt*)> provider);
// The package clause of Java source text (comments skipped).
std::string ScanPackageName(const std::string& source);

class TAntRunEnv {
public:
    TAntRunEnv(TAntHill* hill, TAnt* node) : hill_(hill), node_(node) {}
    ~TAntRunEnv();

    // The class file of the node along out path, source folder and class path.
    bool FindClassFile(std::string& path);
    void Start();
    // Debugger callbacks.
    void ProcessChanged(IDebugProcess* process);
    void ProcessEnded();

    TAnt* Node() const { return node_; }
    IDebugProcess* Process() const { return process_; }
    std::vector<std::string> Parameters;

private:
    IDebugProcess* process_ = nullptr;
    TAntHill* hill_;
    TAnt* node_;
};

// What a plain run starts.
struct TRunCommand {
    std::vector<std::string> argv;
    std::string className;
    bool useExecutionLog = false;
    bool closeConsole = false;
};

// What the shell hears of plain runs (main thread): a program started for a
// source file (by its file name, as "Main.java"), and its end with the exit
// code (-1 when it could not be read).
struct TRunListener {
    std::function<void(const std::string& fileName)> started;
    std::function<void(const std::string& fileName, int exitCode)> ended;
};

class TAntRunEnvList {
public:
    explicit TAntRunEnvList(TAntHill* hill) : hill_(hill), alive_(std::make_shared<TAntRunEnvList*>(this)) {}
    ~TAntRunEnvList();

    int IndexOf(TAnt* node) const;
    bool IsIdle() const { return starting_ == 0; }
    void StartRunEnv(TAnt* node, std::vector<std::string> parameters);
    void Remove(TAnt* node);
    void TerminateAll();
    // Ends the plain runs still going whose output goes to the log (each by
    // the id of its own process); the runners stay until TerminateAll.
    void TerminateRuns();
    int Count() const { return static_cast<int>(items_.size()); }

    // The plain run's command for the node; false (after the error box) when
    // its class file cannot be found.
    bool BuildJavaCommand(TAnt* node, TRunCommand& command);
    // Starts the plain run. With the execution log the output lines go to the
    // debugger's log; otherwise the program gets a console window. False when
    // nothing was started (after the error box).
    bool RunJavaFile(TAnt* node);
    // A C source's plain run: the program built beside it (the source's name
    // without ".c") with the project's run parameters; an i386 program runs
    // under qemu-i386 on a host that cannot run it. False (after the error
    // box) when the program or the emulator cannot be found.
    bool BuildNativeCommand(TAnt* node, TRunCommand& command);
    bool RunNativeFile(TAnt* node);
    void SetRunListener(TRunListener listener) { listener_ = std::move(listener); }
    // The runner of the latest plain run (kept until TerminateAll).
    ide::LoggingRunner* LastRunner() const { return runners_.empty() ? nullptr : runners_.back().get(); }

private:
    // Starts the command into the execution log or a console window.
    bool StartRun(TAnt* node, const TRunCommand& command);
    TAntHill* hill_;
    std::vector<std::unique_ptr<TAntRunEnv>> items_;
    int starting_ = 0;
    std::vector<std::unique_ptr<ide::LoggingRunner>> runners_;
    TRunListener listener_;
    // Gone with the list: ends that arrive later find no list.
    std::shared_ptr<TAntRunEnvList*> alive_;
};

// The native form of an internal ";" class path (":" separated).
std::string NativeClassPath(const std::string& internalPathList);

// A C source of a native program: a text file named *.c. As a run target
// its program is the file beside it named without the extension.
bool IsNativeSourceNode(const TAnt* node);
// The program a C source is built into: its path without ".c".
std::string NativeProgramOf(TAnt* node);

}  // namespace ide::ants
