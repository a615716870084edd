// A real source tree in a temporary directory, with file times set
// explicitly, and one make over it as a fresh process would run it: a fresh
// zone and compiler state, the engine over the real compiler facade, a host
// that records the compile questions, and a log that records the messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/make/ClassGraph.h"
#include "compiler/interfaces/Log.h"

namespace compiler {
class JavaMaker;
}

namespace compiler::maketest {

namespace fs = std::filesystem;

// The facade with a counting seam: every batch and every source pulled in is
// recorded, the compile itself is the real one.
class CountingCompiler : public JavaCompiler {
public:
    std::vector<std::vector<std::string>> batches;  // file names per batch
    std::vector<std::string> also;
    // Fails every compile with a failure the engine does not expect.
    bool failInCompile = false;
    std::vector<ClassObj*> compile(const std::vector<Storage*>& sources, Storage* out, Log* log) override;
    void compileAlso(Storage* source) override;
    using JavaCompiler::compile;
};

struct Reported {
    int32_t number;
    bool error;
    std::string text;
};

class MakeLog : public Log {
public:
    std::vector<Reported> messages;
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(Storage*, int32_t, const ErrorInfo& message) override;
    void printWarning(Storage*, int32_t, const ErrorInfo& message) override;
    int32_t nerrors() const override;
    int32_t nwarnings() const override;
    bool has(int32_t number) const;
};

class RecordingEnv : public IdeEnv {
public:
    // Compile questions: "<file name>: <reason>".
    std::vector<std::string> asked;
    std::vector<std::string> upToDate;
    int32_t parses = 0;
    // Answers no from this question on (-1: never).
    int32_t refuseFrom = -1;
    bool authorizeParsing(ClassGraph*, Storage*) override {
        parses++;
        return true;
    }
    bool authorizeCompile(ClassGraph*, Storage* source, const std::string& reason) override;
    void notifyClassUpToDate(ClassGraph*, const std::string& name) override { upToDate.push_back(name); }
};

// What one make did.
struct MakeResult {
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> also;
    std::vector<std::string> asked;
    std::vector<std::string> upToDate;
    std::vector<Reported> messages;
    int32_t parses = 0;
    int32_t errors = 0;
    // All source file names compiled, sorted.
    std::vector<std::string> compiled() const;
    bool has(int32_t number) const;
};

struct MakeOptions {
    bool rebuild = false;
    bool sync = false;
    bool noCheckStable = false;
    int32_t refuseFrom = -1;
    // Roots: every source below src/ when empty.
    std::vector<std::string> sources;
    std::vector<std::string> packages;
    // Further root sources, as paths.
    std::vector<std::string> extraRoots;
    // When set (seconds since 1970), every class file the make writes takes
    // this time instead of the tree's next one: a rewrite within one stamp.
    int64_t classTime = 0;
    // When set (nanoseconds since 1970), every class file the make writes
    // takes exactly this modification time.
    int64_t classTimeNs = 0;
    // The tree's lib/ directory follows the output directory on the class path.
    bool libraryDir = false;
    // Runs on the engine before the make (and before closing the graph).
    std::function<void(JavaMaker&)> before;
};

class SourceTree {
public:
    SourceTree();
    ~SourceTree();
    SourceTree(const SourceTree&) = delete;
    SourceTree& operator=(const SourceTree&) = delete;

    fs::path root() const { return dir_; }
    fs::path src() const { return dir_ / "src"; }
    fs::path out() const { return dir_ / "out"; }
    fs::path lib() const { return dir_ / "lib"; }

    // Writes a source under src/ with the tree's current source time.
    void write(const std::string& rel, const std::string& text);
    void remove(const std::string& rel);
    // Gives the file a new modification time, later than every earlier one.
    void touch(const std::string& rel);
    std::vector<std::string> allSources() const;

    MakeResult make(const MakeOptions& options = {});

    // Gives the file the tree's next time.
    void stamp(const fs::path& p);
    // Gives a source under src/ this modification time (nanoseconds since 1970).
    void setTime(const std::string& rel, int64_t ns);

    // While on, every source written or touched takes one stamp a few
    // seconds after the real clock's time when first turned on (in or after
    // the 2-second unit of the makes that follow soon), and keeps it when
    // written again: rewrites that the stamp does not tell, as a quick edit
    // after a make gives.
    void sourcesAtTheClock(bool on);

private:
    void stampSource(const fs::path& p);

    fs::path dir_;
    int64_t clock_;
    int64_t sourceTime_ = 0;
    bool atTheClock_ = false;
};

bool haveJdkStubs();
std::string javaTool(const std::string& tool);
int runCommand(const std::string& command, std::string& output);

}  // namespace compiler::maketest
