// The IDE's evaluator of Java expressions at a stop: the expression is
// compiled by the build service into a small class kept in memory
// (TMemStorage, cached per debug process), and the class runs in the IDE's
// own Java VM (com.corvane.tarnwick.evaluator.TJavaEvaluator), which asks
// back for the value of each variable it reads (TVariableFetcher).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/bridge/generated/Bridges.h"
#include "ide/debugger/DebugProcess.h"
#include "ide/debugger/api/DebugApi.h"
#include "ide/debugger/windows/DebugCaches.h"

namespace ide::debugger {

inline constexpr const char* kEvalPackage = "com.corvane.compiler.loader";
inline constexpr const char* kEvalClass = "temporaryEvalClass";
inline constexpr const char* kJavaEvaluatorClass = "com/corvane/tarnwick/evaluator/TJavaEvaluator";
inline constexpr const char* kStubbedSourceError = "Error: Cannot evaluate in stubbed source.";
inline constexpr const char* kNoJavaEvaluator =
    "Could not create java object com.corvane.tarnwick.evaluator.TJavaEvaluator";

// What the evaluator asks of the debug process it evaluates for.
class IEvalProcess {
public:
    virtual ~IEvalProcess() = default;
    // The source file of a location; empty when it has none.
    virtual std::string GetSourceName(const TDebugCodePos& pos) = 0;
    // True for a stub source; nodeUrl receives the file's node URL when it has a node.
    virtual bool IsStubbedSource(const std::string& file, std::string& nodeUrl) = 0;
    // The compiled expressions of the run.
    virtual TExprCache& ExpressionCache() = 0;
};

// The shell's compile of a debugger expression: the class goes into the
// storage; answers the error text, empty on success.
using TCompileExpression = std::function<std::string(
    const std::string& packageName, const std::string& className, bridge::ComStorage* storage, int32_t line,
    const std::string& sourceFile, const std::string& expression)>;

// A memory storage as the bridge's storage interface (what the build service
// writes into and the Java evaluator reads from).
class TComMemStorage final : public platform::ComObject<bridge::ComStorage> {
public:
    explicit TComMemStorage(std::shared_ptr<TMemStorage> storage) : storage_(std::move(storage)) {}
    std::string asString() override { return storage_->asString(); }
    int32_t modDate() override { return storage_->modDate(); }
    std::string getName() override { return storage_->getName(); }
    std::string getPath() override { return storage_->getPath(); }
    int32_t getAvailable() override { return storage_->getAvailable(); }
    int32_t read(int32_t n, uint8_t* data) override { return storage_->read(data, n); }
    void write(int32_t n, const uint8_t* data, int32_t offset) override { storage_->write(data, n, offset); }
    void close() override { storage_->close(); }

private:
    std::shared_ptr<TMemStorage> storage_;
};

// A value text without one pair of enclosing quotes (both " or both ').
std::string StripOneQuotePair(const std::string& text);

// The evaluations under way: the 32-bit words the Java evaluator is given for
// the thread and the location name an entry here, checked on every fetch
// (never a pointer on the wire).
class TEvaluationTable {
public:
    struct Entry {
        int32_t key = 0, location = 0;
        ITDebugThread* thread = nullptr;
        TDebugCodePos pos;
    };
    const Entry& Open(ITDebugThread* thread, const TDebugCodePos& pos);
    void Close(int32_t key);
    // The live evaluation named by both words, or null.
    const Entry* Find(int32_t key, int32_t location) const;

private:
    std::vector<Entry> live_;
    int32_t next_ = 0x4000;
};

// The fetcher the Java evaluator calls back: the value of a name, evaluated
// with the evaluation's thread at its location on the main thread.
class TVariableFetcher final : public platform::ComObject<bridge::IVariableFetcher> {
public:
    explicit TVariableFetcher(TEvaluationTable& table) : table_(table) {}
    std::string getVariableValue(int32_t key, int32_t location, const std::string& name) override;
    int Fetches() const { return fetches_; }

private:
    TEvaluationTable& table_;
    int fetches_ = 0;
};

class TExpressionEvaluator {
public:
    explicit TExpressionEvaluator(TCompileExpression compile) : compile_(std::move(compile)) {}
    ~TExpressionEvaluator();
    // evaluateExpr for a back end: true when result holds a value; result
    // always receives the text, cut to size. Throws std::runtime_error with
    // kNoJavaEvaluator when the Java evaluator cannot be made.
    bool EvaluateExpr(IEvalProcess& process, const std::string& expr, ITDebugThread* thread,
                      const TDebugCodePos& pos, char* result, int32_t size);
    // How many expressions were compiled (each one not found in a cache).
    int Compiles() const { return compiles_; }
    int Fetches() const { return fetcher_ ? fetcher_->Fetches() : 0; }

private:
    void EnsureJavaEvaluator();
    TCompileExpression compile_;
    TEvaluationTable table_;
    bridge::ComPtr<TVariableFetcher> fetcher_;
    bridge::ComPtr<bridge::IJavaEvaluator> java_;
    int compiles_ = 0;
};

// The compiled expressions of each debug process, valid for one stop: a
// stop count other than the last one asked with (every step) starts the
// cache afresh, the end of a run drops it.
class TProcessExprCaches {
public:
    TExprCache& Of(const void* process, int stopCount);
    void Drop(const void* process);
    size_t Count() const { return items_.size(); }

private:
    struct Item {
        const void* process;
        int stop;
        std::unique_ptr<TExprCache> cache;
    };
    std::vector<Item> items_;
};

// The evaluator joined to the controller: every debug process's back end
// evaluates through it. compile is the shell's compile of an expression.
void JoinExpressionEvaluator(TCompileExpression compile);
// The joined evaluator (null before the join).
TExpressionEvaluator* JoinedExpressionEvaluator();

// The Java evaluator's jar: <program dir>/../lib/tarnwick-evaluator.jar.
std::string EvaluatorJarPath();

}  // namespace ide::debugger
