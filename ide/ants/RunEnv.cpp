/*
 * Runs a project's Java, HTML and C nodes, under a debugger when one is registered and as plain
 * child processes otherwise. StartRunEnv finds or creates the node's environment and calls its
 * Start, which hands the program to the debugger or turns back to the list's RunJavaFile or
 * RunNativeFile. Those build an argument vector from the project's settings and pass it to
 * StartRun, which keeps the runner until TerminateAll. Debugger callbacks change an environment's
 * process and finally remove the environment from the list.
 */
#include "ide/ants/RunEnv.h"

#include <fstream>
#include <mutex>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/JavaSettings.h"
#include "ide/common/ShellServices.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/ProcessUtil.h"
#include "ide/util/TextConv.h"
#include "platform/HostEnvironment.h"

namespace ide::ants {

namespace {
// Not owned here and null while no debugger has joined, so users must test for it.
IDebugController* gController = nullptr;
std::mutex gProviderLock;
// The function-local static is built on first use, so a provider can be set during the start-up of
// other modules. Access it only with gProviderLock held.
std::function<std::string(TAnt*)>& Provider() {
    static std::function<std::string(TAnt*)> p;
    return p;
}

// The node's source path (its URL's last token value).
std::string SourcePathOf(TAnt* node) { return node->ParsedURL()->GetLastTokenValue(); }

// The source's file name up to its first ".java".
std::string BaseClassName(TAnt* node) {
    std::string name = ExtractFileName(SourcePathOf(node));
    size_t java = name.find(".java");
    return java == std::string::npos ? name : name.substr(0, java);
}

// Package "com.acme" and base "Foo" give "com\acme\Foo.class"; the default package gives just
// "Foo.class".
std::string ClassFileName(const std::string& package, const std::string& base) {
    std::string dir = package;
    for (char& c : dir)
        if (c == '.') c = '\\';
    if (!dir.empty()) dir += '\\';
    return dir + base + ".class";
}

void AppendWithSemicolon(std::string& list, const std::string& entry) {
    if (entry.empty()) return;
    if (!list.empty()) list += ';';
    list += entry;
}

// Appends the words of a parameter text (split as a command line, never by a shell).
void AppendWords(std::vector<std::string>& argv, const std::string& text) {
    for (auto& w : SplitCommandLine(text)) argv.push_back(w);
}
}  // namespace

IDebugController* DebugController() { return gController; }
void SetDebugController(IDebugController* controller) { gController = controller; }

std::string ScanPackageName(const std::string& s) {
    size_t i = 0, n = s.size();
    auto skip = [&] {
        // Repeats until neither a blank nor a comment follows, since they can alternate. A line
        // comment stops at its newline, which the next round skips as a blank.
        for (;;) {
            while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
            if (i + 1 < n && s[i] == '/' && s[i + 1] == '/') {
                while (i < n && s[i] != '\n') ++i;
            } else if (i + 1 < n && s[i] == '/' && s[i + 1] == '*') {
                size_t e = s.find("*/", i + 2);
                i = e == std::string::npos ? n : e + 2;
            } else {
                return;
            }
        }
    };
    skip();
    // The character after the keyword must be a blank or the start of a comment, so "packages" is
    // refused. skip never moves i past n, which keeps compare from throwing.
    if (s.compare(i, 7, "package") != 0 || i + 7 >= n || !(static_cast<unsigned char>(s[i + 7]) <= ' ' || s[i + 7] == '/'))
        return {};
    i += 7;
    std::string name;
    for (;;) {
        skip();
        // The end of the text closes the name as a semicolon does.
        if (i >= n || s[i] == ';') break;
        // Bytes from 0x80 up are accepted so that names with non-ASCII letters survive in whatever
        // encoding the source uses. The cast matters because isalnum is undefined for negative
        // values.
        if (s[i] == '.' || s[i] == '_' || s[i] == '$' || std::isalnum(static_cast<unsigned char>(s[i])) ||
            static_cast<unsigned char>(s[i]) >= 0x80)
            name += s[i++];
        else
            return {};
    }
    return name;
}

std::string PackageNameOfNode(TAnt* node) {
    std::function<std::string(TAnt*)> p;
    {
        // The lock covers only the copy. The provider runs outside it, so it may take its time or
        // even call SetPackageNameProvider without a deadlock.
        std::lock_guard g(gProviderLock);
        p = Provider();
    }
    // A provider replaces the scan altogether; its empty answer is final and the file is not read.
    if (p) return p(node);
    std::ifstream in(ToNativePath(SourcePathOf(node)), std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ScanPackageName(text);
}

void SetPackageNameProvider(std::function<std::string(TAnt*)> provider) {
    std::lock_guard g(gProviderLock);
    Provider() = std::move(provider);
}

std::string NativeClassPath(const std::string& internalPathList) {
    std::vector<std::string> entries;
    SplitPathToStrings(internalPathList, false, entries, false);
    std::string out;
    for (auto& e : entries) {
        // Empty entries must not get through: in a Java class path an empty element means the
        // current directory.
        if (e.empty()) continue;
        if (!out.empty()) out += ':';
        out += ToNativePath(e);
    }
    return out;
}

namespace {

// Whether the file is a 32-bit x86 ELF program (a "-m32" build).
bool IsI386Program(const std::string& nativePath) {
    std::ifstream in(nativePath, std::ios::binary);
    // Twenty bytes reach just to the machine field at offsets 18 and 19, low byte first. A file
    // that is shorter or cannot be read counts as not being i386.
    unsigned char h[20] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    return h[0] == 0x7F && h[1] == 'E' && h[2] == 'L' && h[3] == 'F' && h[4] == 1 /* 32-bit */ &&
           h[5] == 1 /* little-endian */ && (h[18] | h[19] << 8) == 3 /* EM_386 */;
}

}  // namespace

// Cuts the two characters of ".c": "\p\hello.c" gives "\p\hello". Call it only for nodes that pass
// IsNativeSourceNode.
std::string NativeProgramOf(TAnt* node) {
    const std::string source = SourcePathOf(node);
    return source.substr(0, source.size() - 2);
}

bool IsNativeSourceNode(const TAnt* node) {
    // The ending is compared case-sensitively, so "X.C" does not count. A null node is allowed and
    // gives false.
    return node && node->Kind() == AntKind::TextFile && node->URL().ends_with(".c");
}

// ---- TAntRunEnv ----

TAntRunEnv::~TAntRunEnv() {
    if (process_) process_->Release();
}

// Looks for the compiled class in the output path, then in the source's own folder, then on the
// class path; the first hit wins. On failure the error is shown and path holds the relative class
// name, so callers must go by the return value.
bool TAntRunEnv::FindClassFile(std::string& path) {
    auto settings = TJavaSettings::Create(*hill_);
    std::string out = settings->GetOutPath();
    if (out.empty()) out = hill_->DefaultPaths().OutPath;
    std::string list;
    AppendWithSemicolon(list, out);
    AppendWithSemicolon(list, RemoveTrailingBackslash(ExtractFilePath(SourcePathOf(node_))));
    AppendWithSemicolon(list, settings->GetClassPath());
    std::string name = ClassFileName(PackageNameOfNode(node_), BaseClassName(node_));
    std::string found = FindFileOnPathString(name, list, false);
    if (!found.empty()) {
        path = found;
        return true;
    }
    hill_->ShowError(name + " not found in OutPath, ClassPath or SourcePath.");
    path = name;
    return false;
}

void TAntRunEnv::Start() {
    // A node that already has a process is resumed; newly set Parameters have no effect on it.
    if (process_) {
        process_->Run();
        return;
    }
    IDebugController* dbg = DebugController();
    if (!dbg) {
        // No debugger joined: the node still runs, without one.
        if (node_->Kind() == AntKind::HTMLFile) {
            auto settings = TJavaSettings::Create(*hill_);
            TAnt_Project* project = settings->GetProject();
            std::string viewer =
                GetJdkToolPath(project ? project->Paths().Jdk : hill_->Defaults().DefaultJdk, "appletviewer");
            hill_->ShowError("Cannot find " + ToNativePath(viewer));
        } else if (IsNativeSourceNode(node_)) {
            // The plain runs take their arguments from the project's settings; the Parameters of
            // this environment reach only the debugger.
            hill_->RunEnvs().RunNativeFile(node_);
        } else {
            hill_->RunEnvs().RunJavaFile(node_);
        }
        return;
    }
    std::string program;
    if (IsNativeSourceNode(node_)) {
        std::string built = NativeProgramOf(node_);
        if (FileExists(built)) program = built;
        else hill_->ShowError(ToNativePath(built) + " not found.");
    } else if (node_->Kind() == AntKind::HTMLFile) {
        // The page is read from disk by its path, so unsaved edits are written first.
        if (node_->isModified()) node_->save(false, false);
        program = SourcePathOf(node_);
    } else {
        std::string found;
        // Linux paths have no drive letter to lower-case.
        if (FindClassFile(found)) program = found;
    }
    // An empty program means that the error has already been shown; process_ then stays null and a
    // later Start tries again.
    if (!program.empty()) process_ = dbg->StartProcess(program, Parameters, this);
}

void TAntRunEnv::ProcessChanged(IDebugProcess* process) {
    if (process) {
        // Being told of the same process again changes nothing, which keeps the reference count
        // balanced. For a new one the old reference is released and one is added for process_,
        // matching the Release in the destructor.
        if (process_ != process) {
            if (process_) process_->Release();
            process_ = process;
            process_->AddRef();
        }
    } else if (process_) {
        process_->Release();
        process_ = nullptr;
    }
}

// Remove can destroy this very object, so nothing may touch members after the call.
void TAntRunEnv::ProcessEnded() { hill_->RunEnvs().Remove(node_); }

// ---- TAntRunEnvList ----

TAntRunEnvList::~TAntRunEnvList() { TerminateAll(); }

// A node can have several environments, one for each process, so the debugger's current process
// must match too. Without a debugger, current is null and finds the environment that has no
// process.
int TAntRunEnvList::IndexOf(TAnt* node) const {
    IDebugController* dbg = DebugController();
    IDebugProcess* current = dbg ? dbg->GetCurrentProcess() : nullptr;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Node() == node && items_[i]->Process() == current) return static_cast<int>(i);
    return -1;
}

void TAntRunEnvList::StartRunEnv(TAnt* node, std::vector<std::string> parameters) {
    int i = IndexOf(node);
    TAntRunEnv* env;
    if (i >= 0) {
        env = items_[static_cast<size_t>(i)].get();
    } else {
        items_.push_back(std::make_unique<TAntRunEnv>(hill_, node));
        // The environments are held through unique_ptr, so this pointer stays valid if the vector
        // grows while Start runs.
        env = items_.back().get();
    }
    ++starting_;
    node->RunStarting = true;
    env->Parameters = std::move(parameters);
    // The destructor undoes both marks even when Start throws. starting_ is a counter, so one
    // start may happen inside another.
    struct Done {
        TAntRunEnvList* list;
        TAnt* node;
        ~Done() {
            node->RunStarting = false;
            --list->starting_;
        }
    } done{this, node};
    env->Start();
}

void TAntRunEnvList::Remove(TAnt* node) {
    int i = IndexOf(node);
    if (i >= 0) items_.erase(items_.begin() + i);
}

void TAntRunEnvList::TerminateAll() {
    // Counting down keeps the remaining indexes valid if a Reset leads to ProcessEnded and the
    // entry is erased during the call.
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->Process()) items_[i]->Process()->Reset();
    for (size_t i = runners_.size(); i-- > 0;) {
        // Terminate has to come first, or Join would wait for a program that may not end by
        // itself.
        runners_[i]->Terminate();
        runners_[i]->Join();
    }
    runners_.clear();
}

void TAntRunEnvList::TerminateRuns() {
    // Only stops the programs: the runners stay in the list, and TerminateAll joins and clears
    // them.
    for (auto& r : runners_)
        if (r->Running()) r->Terminate();
}

bool TAntRunEnvList::BuildJavaCommand(TAnt* node, TRunCommand& command) {
    auto settings = TJavaSettings::Create(*hill_);
    TAnt_Project* project = settings->GetProject();
    std::string classPath = settings->GetClassPath();
    // The compiler's stub archive holds no code: the VM uses its own classes.
    if (!JdkStubArchive().empty()) {
        std::vector<std::string> entries;
        SplitPathToStrings(classPath, false, entries, false);
        // Removes entries whose text equals the archive's path exactly; the order of the others is
        // kept.
        std::erase(entries, JdkStubArchive());
        classPath = JoinPathList(entries);
    }
    std::string package = PackageNameOfNode(node);
    std::string base = BaseClassName(node);
    std::string className = package.empty() ? base : package + "." + base;
    // The search uses the list without the stub archive, so a class found only there is reported
    // here instead of failing in the VM.
    if (FindFileOnPathString(ClassFileName(package, base), classPath, false).empty()) {
        hill_->ShowError(className + " not found in OutPath, ClassPath or SourcePath.");
        return false;
    }
    bool useLog = project && project->GetSetting("UseExecutionLog") == "1";
    bool closeConsole = project && project->GetSetting("CloseConsole") == "1";
    // One java program serves both: Linux has no console-less variant.
    std::string program = GetJdkToolPath(project ? project->Paths().Jdk : hill_->Defaults().DefaultJdk, "java");
    // A name without a backslash has no location to check and is left to the search at start. A
    // missing file only causes a message; the run goes on.
    if (program.find('\\') != std::string::npos && !FileExists(program))
        hill_->ShowError("Cannot find java.exe on the path so this may fail (trying anyway)...");
    // The bootstrap class is used only for a console that stays open after the run, so neither
    // with the execution log nor when the console is to close.
    if (project && !useLog && !closeConsole) {
        IShellServices* shell = ShellServices();
        std::string progDir = shell ? shell->ProgramDirectory() : hill_->ProgramDirectory();
        std::string util = NormalizePathEntry(AddTrailingBackslash(progDir) + "..\\lib\\tarnwick-util.zip");
        std::string longer = util + ";" + classPath;
        // If the utility archive lacks the class or is not there, the program runs directly with
        // the unchanged class path.
        if (!FindFileOnPathString("com\\corvane\\tarnwick\\util\\BootStrap.class", longer, false).empty()) {
            command.className = className;
            className = "com.corvane.tarnwick.util.BootStrap";
            classPath = longer;
        }
    }
    // The java launcher takes everything after the class name as the program's arguments, so VM
    // parameters must come before it and run parameters after it. Class com.acme.Foo with VM
    // parameter -Xmx64m and run parameter a gives java -classpath <list> -Xmx64m com.acme.Foo a;
    // with the bootstrap, its name stands before com.acme.Foo.
    command.argv = {ToNativePath(program), "-classpath", NativeClassPath(classPath)};
    if (project) AppendWords(command.argv, settings->GetJavaVmParameters());
    command.argv.push_back(className);
    if (!command.className.empty()) command.argv.push_back(command.className);  // the bootstrap's first argument
    if (project) AppendWords(command.argv, settings->GetRunParameters());
    // Until this line a filled command.className means that the bootstrap is in use, so the caller
    // must pass a command with that field empty. Afterwards it names the user's class in both
    // cases.
    if (command.className.empty()) command.className = className;
    command.useExecutionLog = useLog;
    command.closeConsole = closeConsole;
    return true;
}

bool TAntRunEnvList::BuildNativeCommand(TAnt* node, TRunCommand& command) {
    const std::string program = NativeProgramOf(node);
    if (!FileExists(program)) {
        hill_->ShowError(ToNativePath(program) + " not found.");
        return false;
    }
    auto settings = TJavaSettings::Create(*hill_);
    TAnt_Project* project = settings->GetProject();
    command.argv.clear();
#if !defined(__i386__)
    // This host runs no 32-bit x86 code of its own: the emulator runs it.
    if (IsI386Program(ToNativePath(program))) {
        // The emulator becomes argv[0] and the program its first argument. Without the emulator
        // the run is given up, since the program could not start.
        std::string emulator = platform::FindProgramOnPath("qemu-i386");
        if (emulator.empty()) {
            hill_->ShowError("Cannot find qemu-i386 on the path to run " + ToNativePath(program));
            return false;
        }
        command.argv.push_back(emulator);
    }
#endif
    command.argv.push_back(ToNativePath(program));
    if (project) AppendWords(command.argv, settings->GetRunParameters());
    command.className = ExtractFileName(program);
    command.useExecutionLog = project && project->GetSetting("UseExecutionLog") == "1";
    command.closeConsole = project && project->GetSetting("CloseConsole") == "1";
    return true;
}

bool TAntRunEnvList::RunNativeFile(TAnt* node) {
    TRunCommand command;
    // StartRun is reached only when the command was built; a failed build has already shown its
    // message.
    return BuildNativeCommand(node, command) && StartRun(node, command);
}

bool TAntRunEnvList::RunJavaFile(TAnt* node) {
    TRunCommand command;
    return BuildJavaCommand(node, command) && StartRun(node, command);
}

bool TAntRunEnvList::StartRun(TAnt* node, const TRunCommand& command) {
    std::string fileName = ExtractFileName(SourcePathOf(node));
    // The end of a run may be reported after the list is gone. The callback therefore holds a weak
    // pointer and does nothing once alive_ has been destroyed.
    std::weak_ptr<TAntRunEnvList*> alive = alive_;
    auto ended = [alive, fileName](int code) {
        auto list = alive.lock();
        if (list && (*list)->listener_.ended) (*list)->listener_.ended(fileName, code);
    };
    // Told first: without a main dispatcher the end may come at once.
    if (listener_.started) listener_.started(fileName);
    auto runner = std::make_unique<LoggingRunner>();
    std::string error;
    bool started;
    if (command.useExecutionLog) {
        // Must be set before Start, because the program may end before Start returns.
        runner->OnEnded = ended;
        // The result is negated: a true value from LoggingRunner::Start counts as failure.
        started = !runner->Start(command.argv, command.className, false);
    } else {
        started = StartConsoleProcess(runner.get(), command.argv, command.className, command.closeConsole, ended, error);
    }
    if (!started) {
        // The listener was already told of a start, so it gets a matching end, with -1 as the
        // code.
        if (listener_.ended) listener_.ended(fileName, -1);
        // Only the console route fills the error text; a failure with the execution log gets the
        // general message.
        hill_->ShowError(error.empty() ? "Cannot start " + command.argv[0] : error);
        return false;
    }
    // Kept only after a successful start; a runner that failed is destroyed when the function
    // returns.
    runners_.push_back(std::move(runner));
    return true;
}

}  // namespace ide::ants
