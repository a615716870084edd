#include "ide/debugger/eval/ExprEvaluator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "ide/bridge/JniVM.h"
#include "ide/debugger/windows/EvalMod.h"
#include "platform/Dispatcher.h"
#include "platform/HostProcess.h"

namespace ide::debugger {

namespace {

void CopyResult(const std::string& text, char* result, int32_t size) {
    if (!result || size <= 0) return;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(result, text.data(), n);
    result[n] = 0;
}

}  // namespace

std::string StripOneQuotePair(const std::string& text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

// ---- the evaluations under way ------------------------------------------------------------

const TEvaluationTable::Entry& TEvaluationTable::Open(ITDebugThread* thread, const TDebugCodePos& pos) {
    Entry e;
    // Two words that only this evaluation answers to; never reused in the process.
    e.key = next_++;
    e.location = next_++;
    if (next_ > 0x7FFFFF00) next_ = 0x4000;
    e.thread = thread;
    e.pos = pos;
    live_.push_back(e);
    return live_.back();
}

void TEvaluationTable::Close(int32_t key) {
    std::erase_if(live_, [key](const Entry& e) { return e.key == key; });
}

const TEvaluationTable::Entry* TEvaluationTable::Find(int32_t key, int32_t location) const {
    for (const Entry& e : live_)
        if (e.key == key && e.location == location) return &e;
    return nullptr;
}

// ---- the fetcher ----------------------------------------------------------------------------

std::string TVariableFetcher::getVariableValue(int32_t key, int32_t location, const std::string& name) {
    std::string value;
    // The Java evaluator calls from its own thread; the back end is the main thread's.
    auto fetch = [&] {
        const TEvaluationTable::Entry* e = table_.Find(key, location);
        if (!e || !e->thread) return;
        ++fetches_;
        value = EvaluateWithThread(e->thread, e->pos, name);
    };
    platform::Dispatcher* d = platform::MainDispatcher();
    if (d && !d->IsMainThread())
        d->Send(fetch);
    else
        fetch();
    return StripOneQuotePair(value);
}

// ---- the evaluator --------------------------------------------------------------------------

TExpressionEvaluator::~TExpressionEvaluator() {
    // The Java object goes with the VM; its reference is given up here.
    java_ = nullptr;
    fetcher_ = nullptr;
}

void TExpressionEvaluator::EnsureJavaEvaluator() {
    if (java_) return;
    fetcher_ = new TVariableFetcher(table_);
    bridge::IJniVM* vm = bridge::MainVM();
    bridge::ComPtr<bridge::IJavaEvaluator> made;
    if (vm) {
        try {
            bridge::ComPtr<bridge::IInterface> out;
            vm->CreateObject(u"com/corvane/tarnwick/evaluator/TJavaEvaluator", bridge::IJavaEvaluator::IID, out, 1);
            if (out) made = bridge::CastTo<bridge::IJavaEvaluator>(out.Get());
        } catch (const std::exception&) {
            made = nullptr;
        }
    }
    if (!made) throw std::runtime_error(kNoJavaEvaluator);
    made->init(fetcher_.Get());
    java_ = made;
}

bool TExpressionEvaluator::EvaluateExpr(IEvalProcess& process, const std::string& expr, ITDebugThread* thread,
                                        const TDebugCodePos& pos, char* result, int32_t size) {
    CopyResult("", result, size);
    const std::string source = process.GetSourceName(pos);
    if (source.empty()) return false;
    std::string nodeUrl;
    if (process.IsStubbedSource(source, nodeUrl)) {
        CopyResult(kStubbedSourceError, result, size);
        return false;
    }
    EnsureJavaEvaluator();

    // The key value is the thread: part of the cache key, and what the
    // fetcher evaluates with.
    const intptr_t key = reinterpret_cast<intptr_t>(thread);
    TExprCache& cache = process.ExpressionCache();
    std::shared_ptr<TMemStorage> storage = cache.FindShared(expr, key, pos);
    if (!storage) {
        storage = std::make_shared<TMemStorage>();
        bridge::ComPtr<TComMemStorage> target(new TComMemStorage(storage));
        ++compiles_;
        std::string error = compile_ ? compile_(kEvalPackage, kEvalClass, target.Get(), pos.line, source, expr)
                                     : std::string("No build service to compile the expression.");
        if (!error.empty()) {
            // Nothing is cached for an expression that did not compile.
            storage->close();
            CopyResult(error, result, size);
            return false;
        }
        cache.Add(expr, key, pos, storage);
    }
    // Each evaluation loads the class anew, from its first byte.
    storage->Rewind();
    bridge::ComPtr<TComMemStorage> classFile(new TComMemStorage(storage));

    const TEvaluationTable::Entry entry = table_.Open(thread, pos);
    std::string value;
    try {
        value = java_->evaluateExpression(std::string(kEvalPackage) + "." + kEvalClass, entry.key, entry.location,
                                          classFile.Get());
    } catch (...) {
        table_.Close(entry.key);
        throw;
    }
    table_.Close(entry.key);
    CopyResult(value, result, size);
    return true;
}

// ---- per process ----------------------------------------------------------------------------

TExprCache& TProcessExprCaches::Of(const void* process, int stopCount) {
    for (Item& i : items_)
        if (i.process == process) {
            if (i.stop != stopCount) {
                // The program ran since: nothing compiled for the last stop is used again.
                i.cache->Clear();
                i.stop = stopCount;
            }
            return *i.cache;
        }
    items_.push_back({process, stopCount, std::make_unique<TExprCache>()});
    return *items_.back().cache;
}

void TProcessExprCaches::Drop(const void* process) {
    std::erase_if(items_, [&](const Item& i) { return i.process == process; });
}

namespace {

// A debug process as the evaluator sees it.
class TProcessView final : public IEvalProcess {
public:
    TProcessView(TDebugProcess& p, TProcessExprCaches& caches) : p_(p), caches_(caches) {}
    std::string GetSourceName(const TDebugCodePos& pos) override { return p_.GetSourceName(pos); }
    // The project model marks no source as a stub: every source can be evaluated in.
    bool IsStubbedSource(const std::string&, std::string&) override { return false; }
    TExprCache& ExpressionCache() override { return caches_.Of(&p_, p_.StopCount()); }

private:
    TDebugProcess& p_;
    TProcessExprCaches& caches_;
};

class TJoinedEvaluator final : public IExpressionEvaluator {
public:
    explicit TJoinedEvaluator(TCompileExpression compile) : evaluator(std::move(compile)) {}
    bool EvaluateExpr(TDebugProcess& process, const char* expr, ITDebugThread* thread, const TDebugCodePos& pos,
                      char* result, int32_t size) override {
        TProcessView view(process, caches_);
        try {
            return evaluator.EvaluateExpr(view, expr, thread, pos, result, size);
        } catch (const std::exception& e) {
            // The back end's call fails with the reason; nothing crosses into the kernel.
            CopyResult(e.what(), result, size);
            return false;
        } catch (...) {
            CopyResult("The Java evaluator failed.", result, size);
            return false;
        }
    }
    void ProcessEnded(TDebugProcess& process) override { caches_.Drop(&process); }

    TExpressionEvaluator evaluator;

private:
    TProcessExprCaches caches_;
};

TJoinedEvaluator* g_joined = nullptr;

}  // namespace

void JoinExpressionEvaluator(TCompileExpression compile) {
    // Kept to the program's end: the Java evaluator's reference goes with the VM.
    if (!g_joined) g_joined = new TJoinedEvaluator(std::move(compile));
    SetExpressionEvaluator(g_joined);
}

TExpressionEvaluator* JoinedExpressionEvaluator() { return g_joined ? &g_joined->evaluator : nullptr; }

std::string EvaluatorJarPath() {
    std::filesystem::path program = platform::HostProgramPath();
    return (program.parent_path().parent_path() / "lib" / "tarnwick-evaluator.jar").lexically_normal().string();
}

}  // namespace ide::debugger
