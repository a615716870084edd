/*
 * Runs the Java compiler and make engine inside the IDE's process. Init must come first, as it
 * builds the engine; path and parameter calls then configure it, and make, compile, revalidate and
 * compileExpression do the work. Such a request turns source names into IDE storages, cached in
 * FusedStorages until they are closed, and runs the engine while an EngineScope keeps its zone and
 * shared symbols current. In a make or compile, messages pass from the engine through a RequestLog
 * to this service's print methods and on to FcurrentLog. Replacing the engine drops its zone, so
 * pointers into it must not be kept across newEngine.
 */
#include "compiler/jipctwmake/IdeBuildSystem_impl.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <stdexcept>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/jipctwmake/ComStorageWrapper.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/TraceStreams.h"

namespace jipctwmake {

using compiler::CompilerErrors;
using compiler::ErrorInfo;
using compiler::Storage;

namespace {

// Trace lines and failures go to the error stream of the hosting process,
// or to the trace log it names.
void Trace(const std::string& line) { compiler::TraceErr() << line << std::endl; }

std::string FailureOf(std::exception_ptr e) { return javaport::FailureText(e); }

std::string Lower(std::string s) {
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const char* tail) {
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A source name for which the IDE supplies no storage.
class MissingSource : public std::runtime_error {
public:
    explicit MissingSource(const std::string& name)
        : std::runtime_error(CompilerErrors::substitute(CompilerErrors::cannotReadSource, name)) {}
};

ErrorInfo Filled(const ErrorInfo& table, const std::string& text) {
    return ErrorInfo(table.getNumber(), text, table.getHelpContext(), false);
}

// The message of a request that failed outside the engine's own reporting:
// 700 for a source the IDE cannot supply, else 2301.
ErrorInfo FailureInfo(std::exception_ptr failure) {
    // Rethrowing lets the catch clauses sort the failure by type; the pointer must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const MissingSource& e) {
        return Filled(CompilerErrors::cannotReadSource, e.what());
    } catch (...) {
        return Filled(CompilerErrors::internalCompilerError,
                      CompilerErrors::substitute(CompilerErrors::internalCompilerError, FailureOf(failure)));
    }
}

// The log of one make or compile as the engine and the compiler see it. The
// compiler writes no class file once errors are counted and drops messages
// past its limit, so it must count this request's messages only; each one
// still goes through the service, which forwards it to the IDE and counts it
// since doStart.
class RequestLog final : public compiler::Log {
public:
    explicit RequestLog(compiler::Log* service) : service_(service) {}
    void print(const std::string& text) override { service_->print(text); }
    void println(const std::string& text) override { service_->println(text); }
    void printError(Storage* source, int32_t pos, const ErrorInfo& info) override {
        ++errors_;
        service_->printError(source, pos, info);
    }
    void printWarning(Storage* source, int32_t pos, const ErrorInfo& info) override {
        ++warnings_;
        service_->printWarning(source, pos, info);
    }
    // After a make with 3 errors, a second one under the same doStart begins at 0 here, while the
    // service's own count stays at 3 and climbs from there.
    int32_t nerrors() const override { return errors_; }
    int32_t nwarnings() const override { return warnings_; }

private:
    compiler::Log* service_;
    int32_t errors_ = 0;
    int32_t warnings_ = 0;
};

}  // namespace

// The zone pointer is taken once, at construction, so the engine must not be replaced while a
// scope is alive. The shared symbols are set but not put back at the end; the next scope sets its
// own. Before the first engine FerrTyp is null and the symbols are left alone.
class IdeBuildSystem_impl::EngineScope {
public:
    explicit EngineScope(IdeBuildSystem_impl& service) : zone_(service.Fzone.get()) {
        if (service.FerrTyp == nullptr) return;
        compiler::Predef::errTyp = service.FerrTyp;
        compiler::Predef::anyTyp = service.FanyTyp;
        compiler::Predef::errObj = service.FerrObj;
    }

private:
    compiler::ZoneScope zone_;
};

IdeBuildSystem_impl::~IdeBuildSystem_impl() { forgetEngine(); }

void IdeBuildSystem_impl::forgetEngine() {
    // Each test checks that the shared state is still this engine's: another service may have put
    // its own there, and that must stay. The three symbols are set together, so errTyp speaks for
    // all of them.
    if (Ftwmake != nullptr && compiler::Proj::cur == Ftwmake->proj) compiler::Proj::cur = nullptr;
    if (compiler::Predef::errTyp == FerrTyp) {
        compiler::Predef::errTyp = nullptr;
        compiler::Predef::anyTyp = nullptr;
        compiler::Predef::errObj = nullptr;
    }
    // The reporting front may still name a log or source of the engine.
    compiler::Report::init(nullptr);
}

void IdeBuildSystem_impl::newEngine() {
    auto zone = std::make_unique<compiler::Zone>();
    {
        compiler::ZoneScope scope(zone.get());
        Ftwcomp = compiler::make<compiler::JavaCompiler>();
        Ftwmake = compiler::make<compiler::JavaMaker>(this, Ftwcomp);
    }
    // Making the context made its symbols the shared ones.
    FerrTyp = compiler::Predef::errTyp;
    FanyTyp = compiler::Predef::anyTyp;
    FerrObj = compiler::Predef::errObj;
    compiler::Report::init(nullptr);
    // The local now owns the old zone and frees it on return, with the old engine in it; on the
    // first call it is empty.
    Fzone.swap(zone);
}

void IdeBuildSystem_impl::closeEngine() {
    // This scope ends on return, before a caller goes on to newEngine and the zone it refers to is
    // dropped.
    EngineScope scope(*this);
    // No request is running, so closing messages go to a system log instead of the last request's
    // log, which would find FcurrentLog empty.
    Ftwmake->curLog(compiler::make<compiler::SystemLog>(Ftwmake->proj->encoding));
    Ftwmake->closeGraph(std::nullopt, std::nullopt);
}

void IdeBuildSystem_impl::renewEngine() {
    // Settings and paths are copied out first, since newEngine drops the engine they are read
    // from. The output directory is not among them: request sets it again before it runs the
    // engine.
    compiler::Switches switches = *Ftwmake->proj->switches;
    std::string encoding = Ftwmake->proj->encoding;
    std::vector<Storage*> classPath = Ftwmake->classPath(), sourcePath = Ftwmake->sourcePath();
    closeEngine();
    newEngine();
    *Ftwmake->proj->switches = switches;
    Ftwmake->proj->encoding = encoding;
    Ftwmake->classPath(classPath);
    Ftwmake->sourcePath(sourcePath);
}

void IdeBuildSystem_impl::Init(std::shared_ptr<portal::ComIdeEnv> env) {
    Fide = std::move(env);
    newEngine();
    Ftwmake->proj->switches->debugInfo = true;
    FsavedZips.clear();
    FusedStorages.clear();
    // Warnings are dropped in the reporting front while the current project says so.
    compiler::Report::nowarn = [] {
        // Looked up at each call, so a changed switch or a new current project counts at once;
        // with no current project, warnings pass.
        return compiler::Proj::cur != nullptr && compiler::Proj::cur->switches->nowarn;
    };
}

void IdeBuildSystem_impl::doStart() {
    Fwarnings = 0;
    Ferrors = 0;
}

void IdeBuildSystem_impl::doEnd() {
    clearCurLog();
    clearAll();
    // The hosting process has no collector to ask: storages are closed where they end.
}

void IdeBuildSystem_impl::clearAll() {
    clearClassPath();
    clearSourcePath();
    clearCurLog();
    clearExclusions();
}

void IdeBuildSystem_impl::setOutDir(const std::string& dir) {
    Trace("IdeBuildSystem_Impl: Setting outDir to " + dir);
    if (!Ftwmake) throw std::runtime_error("build service not initialised");
    Ftwmake->outDir(dir);
}

void IdeBuildSystem_impl::clearOutDir() {
    if (Ftwmake) Ftwmake->outDir(static_cast<Storage*>(nullptr));
}

void IdeBuildSystem_impl::setPath(const portal::StringList& list, bool isClassPath) {
    auto& field = isClassPath ? FlastClassInputs : FlastSourceInputs;
    auto old = std::move(field);
    // A moved-from optional still holds a value, so the reset is what makes the field absent.
    field.reset();
    // Zip storages stay open, as FsavedZips hands the same ones to later paths; the others were
    // made for the old path alone and are closed.
    if (old)
        for (Storage* s : *old)
            if (s && !FsavedZips.count(Lower(s->getPath()))) s->close();

    std::vector<Storage*> path;
    if (list) {
        for (const std::string& element : *list) {
            Trace("IdeBuildSystem_Impl: Path Storage created for: " + element);
            // Keys are lower case, so C:\Lib\A.JAR and c:\lib\a.jar share one ZipDir, made with
            // the spelling seen first.
            std::string key = Lower(element);
            if (EndsWith(key, ".zip") || EndsWith(key, ".jar")) {
                auto it = FsavedZips.find(key);
                if (it == FsavedZips.end()) it = FsavedZips.emplace(key, compiler::make<compiler::ZipDir>(element)).first;
                path.push_back(it->second);
            } else {
                path.push_back(compiler::make<compiler::PlainFile>(element));
            }
        }
    }
    try {
        if (!Ftwmake) throw std::runtime_error("build service not initialised");
        if (isClassPath) Ftwmake->classPath(path);
        else Ftwmake->sourcePath(path);
        // Recorded only once the engine has taken the path. An absent list gives the engine an
        // empty path and leaves the field absent; a failure is traced, not thrown.
        if (list) field = std::move(path);
    } catch (...) {
        Trace(FailureOf(std::current_exception()));
    }
}

Storage* IdeBuildSystem_impl::sourceOf(const std::string& name) {
    // One name gives one wrapper for as long as the cache holds it. ComStorageWrapper::equals
    // compares identity, so a second wrapper for the same source would count as another storage.
    auto it = FusedStorages.find(name);
    if (it != FusedStorages.end()) return it->second;
    Storage* s = nullptr;
    // A null answer and a throw both end as null. Neither is cached, so the next lookup asks the
    // IDE again.
    try {
        if (!Fide) throw std::runtime_error("no IDE environment");
        if (auto c = Fide->sourceOf(name)) s = compiler::make<ComStorageWrapper>(std::move(c));
    } catch (...) {
        Trace(FailureOf(std::current_exception()));
    }
    if (s) FusedStorages.emplace(name, s);
    return s;
}

void IdeBuildSystem_impl::clearUsedStores() {
    // The map is emptied before closing starts, so a lookup cannot return a closed storage from
    // it. The wrappers themselves are not deleted here: they belong to the engine's zone.
    auto used = std::move(FusedStorages);
    FusedStorages.clear();
    for (auto& [name, s] : used) s->close();
}

compiler::StorageList IdeBuildSystem_impl::storagesOf(const portal::StringList& names, const char* trace,
                                                      bool required) {
    if (!names) return std::nullopt;
    std::vector<Storage*> out;
    for (const std::string& name : *names) {
        Storage* s = sourceOf(name);
        if (!s && required) throw MissingSource(name);
        if (trace) Trace(trace + name + "/" + (s ? s->getCanonicalPath() : std::string("null")));
        out.push_back(s);
    }
    return out;
}

void IdeBuildSystem_impl::reportFailure(const ErrorInfo& info) {
    printError(nullptr, 0, info);
}

void IdeBuildSystem_impl::abandon(const std::shared_ptr<portal::ComLog>& log, std::exception_ptr failure) {
    // The request does not run: the IDE's log says why.
    Trace(FailureOf(failure));
    // The log must be set before the report, or printError finds none and can only trace the
    // message.
    setCurLog(log);
    reportFailure(FailureInfo(failure));
    clearCurLog();
    clearUsedStores();
}

void IdeBuildSystem_impl::request(const std::string& outDir, std::shared_ptr<portal::ComLog> log, bool outDirFirst,
                                  const std::function<void()>& run) {
    try {
        if (outDirFirst) {
            setOutDir(outDir);
            setCurLog(log);
        } else {
            setCurLog(log);
            setOutDir(outDir);
        }
        // setOutDir has thrown by now if there is no engine, so Ftwmake is not null here. A new
        // log per request starts its counts at zero; the caller's EngineScope must be alive for
        // the engine's objects.
        Ftwmake->curLog(compiler::make<RequestLog>(this));
        run();
    } catch (...) {
        Trace(FailureOf(std::current_exception()));
        reportFailure(FailureInfo(std::current_exception()));
    }
    // Reached after success and failure alike, as the catch swallows what was thrown. Closing
    // waits until here because run still uses the storages.
    clearCurLog();
    clearUsedStores();
}

void IdeBuildSystem_impl::make(const portal::StringList& makeSources, const portal::StringList& makePackages,
                               const portal::StringList& projectSources, const portal::StringList& projectPackages,
                               const std::string& outDir, std::shared_ptr<portal::ComLog> log, bool rebuild) {
    compiler::StorageList roots, project;
    try {
        // Done before the engine is renewed, because cached storages live in the zone that renewal
        // drops.
        clearUsedStores();
        if (rebuild && Ftwmake && Ftwmake->proj) renewEngine();
    } catch (...) {
        abandon(log, std::current_exception());
        return;
    }
    // Made only now, since an earlier scope would hold the zone that renewEngine replaced. The
    // lookups below need it to make their wrappers in the new zone.
    EngineScope scope(*this);
    try {
        roots = storagesOf(makeSources, "Make source = ", true);
        project = storagesOf(projectSources, "Project source = ", true);
        if (makePackages)
            for (const std::string& p : *makePackages) Trace("Make package = " + p);
        Trace("Out Dir = " + outDir);
        if (!Ftwmake) throw std::runtime_error("build service not initialised");
    } catch (...) {
        abandon(log, std::current_exception());
        return;
    }
    request(outDir, std::move(log), false, [&] {
        Ftwmake->makeThem(roots, std::nullopt, makePackages, std::nullopt, project, projectPackages, rebuild);
    });
}

void IdeBuildSystem_impl::compile(const portal::StringList& sources, const portal::StringList& projectSources,
                                  const portal::StringList& projectPackages, const std::string& outDir,
                                  std::shared_ptr<portal::ComLog> log) {
    compiler::StorageList inputs, project;
    EngineScope scope(*this);
    try {
        clearUsedStores();
        inputs = storagesOf(sources, nullptr, true);
        project = storagesOf(projectSources, nullptr, true);
        if (!Ftwmake) throw std::runtime_error("build service not initialised");
    } catch (...) {
        abandon(log, std::current_exception());
        return;
    }
    request(outDir, std::move(log), true, [&] { Ftwmake->compileSources(inputs, project, projectPackages); });
}

// Failures leave as exceptions to the caller, as this call has no IDE log to report them to.
// Storages still cached then are closed by the next request, which starts with clearUsedStores.
void IdeBuildSystem_impl::revalidate(const portal::StringList& names, bool close) {
    EngineScope scope(*this);
    clearUsedStores();
    if (!Ftwmake) throw std::runtime_error("build service not initialised");
    std::vector<Storage*> list;
    if (names)
        for (const std::string& name : *names) {
            Storage* s = sourceOf(name);
            if (!s) throw MissingSource(name);
            Trace("Mark dirty: " + s->toString());
            list.push_back(s);
        }
    Ftwmake->curLog(compiler::make<compiler::SystemLog>(Ftwmake->proj->encoding));
    if (close) Ftwmake->closeGraph(list, std::nullopt);
    else Ftwmake->markDirty(list, std::nullopt);
    clearUsedStores();
}

std::optional<std::string> IdeBuildSystem_impl::compileExpression(const std::string& packageName,
                                                                  const std::string& className,
                                                                  const std::string& expression,
                                                                  const std::string& sourceName, int32_t line,
                                                                  std::shared_ptr<portal::ComStorage> target) {
    std::optional<std::string> answer;
    // Declared outside the try so that the release below also runs after a failure; null until the
    // wrapper has been made.
    ComStorageWrapper* out = nullptr;
    EngineScope scope(*this);
    try {
        clearUsedStores();
        Storage* source = sourceOf(sourceName);
        if (!source) throw MissingSource(sourceName);
        Trace("CompileExpression source = " + source->getCanonicalPath());
        if (!Ftwmake) throw std::runtime_error("build service not initialised");
        out = compiler::make<ComStorageWrapper>(std::move(target));
        answer = Ftwmake->compileExpression(packageName, className, expression, source, line, out);
        clearUsedStores();
    } catch (...) {
        // Failures come back as the answer's text instead of going to an IDE log.
        answer = FailureOf(std::current_exception());
        Trace(*answer);
    }
    // The target stays the IDE's: give up the reference without closing it.
    if (out) out->release();
    return answer;
}

bool IdeBuildSystem_impl::authorizeParsing(compiler::ClassGraph*, Storage* source) {
    try {
        std::string path = source ? source->getPath() : std::string("null");
        if (Ftwmake && Ftwmake->proj->switches->verbose) Trace("  parsing " + path);
        return true;
    } catch (...) {
        Trace(FailureOf(std::current_exception()));
        return false;
    }
}

bool IdeBuildSystem_impl::authorizeCompile(compiler::ClassGraph*, Storage* source, const std::string& reason) {
    try {
        std::string path = source ? source->getPath() : std::string("null");
        if (Ftwmake && Ftwmake->proj->switches->verbose)
            Trace("  " + path + " needs to be compiled, reason: " + reason);
        // A missing environment throws into the catch below and so counts as a refusal.
        if (!Fide) throw std::runtime_error("no IDE environment");
        return Fide->authorizeCompile(path, reason);
    } catch (...) {
        // A failure while asking stops the make like a refusal.
        Trace(FailureOf(std::current_exception()));
        return false;
    }
}

void IdeBuildSystem_impl::print(const std::string& text) {
    try {
        // A missing log or a failure in the IDE's log does not reach the engine: it is traced and
        // the text is dropped.
        if (!FcurrentLog) throw std::runtime_error("no current log");
        FcurrentLog->print(text);
    } catch (...) {
        Trace(FailureOf(std::current_exception()));
    }
}

void IdeBuildSystem_impl::println(const std::string& text) {
    try {
        if (!FcurrentLog) throw std::runtime_error("no current log");
        FcurrentLog->println(text.empty() ? std::string(" ") : text);
    } catch (...) {
        Trace(FailureOf(std::current_exception()));
    }
}

namespace {
// Each text starts as a single blank, and TextsOf replaces message and help only with non-empty
// values, so an unset one reaches the IDE as a blank.
struct MessageTexts {
    std::string path = " ", message = " ", help = " ";
    int32_t number = 0;
};

MessageTexts TextsOf(Storage* source, const ErrorInfo& info) {
    MessageTexts t;
    if (source) t.path = source->getCanonicalPath();
    if (!info.getMessage().empty()) t.message = info.getMessage();
    if (!info.getHelpContext().empty()) t.help = info.getHelpContext();
    t.number = info.getNumber();
    return t;
}
}  // namespace

void IdeBuildSystem_impl::printError(Storage* source, int32_t pos, const ErrorInfo& info) {
    // Declared outside the try for the trace in the catch: if TextsOf throws, it still holds the
    // blanks.
    MessageTexts t;
    try {
        t = TextsOf(source, info);
        if (!FcurrentLog) throw std::runtime_error("no current log");
        FcurrentLog->printError(t.path, compiler::Position::line(pos), compiler::Position::column(pos), t.number,
                                t.message, t.help);
    } catch (...) {
        Trace(FailureOf(std::current_exception()));
        Trace("Log error:" + t.path + " - " + t.message);
    }
    // Counted after the try, so an error that could not be forwarded still shows in nerrors.
    ++Ferrors;
}

void IdeBuildSystem_impl::printWarning(Storage* source, int32_t pos, const ErrorInfo& info) {
    try {
        MessageTexts t = TextsOf(source, info);
        if (!FcurrentLog) throw std::runtime_error("no current log");
        FcurrentLog->printWarning(t.path, compiler::Position::line(pos), compiler::Position::column(pos), t.number,
                                  t.message, t.help);
    } catch (...) {
        Trace(FailureOf(std::current_exception()));
    }
    ++Fwarnings;
}

void IdeBuildSystem_impl::setParameter(const std::string& key, const std::string& value) {
    // Only the exact text 1 switches on; true or yes switches off.
    bool on = value == "1";
    compiler::Switches* sw = Ftwmake ? Ftwmake->proj->switches : nullptr;
    // Guards the switch keys: throws to the caller when Init has not run. Keys without a branch,
    // or with an empty one, do nothing, engine or not.
    auto need = [&] {
        if (!sw) throw std::runtime_error("build service not initialised");
        return sw;
    };
    if (key == "ConfineToProject") {
    } else if (key == "DebugInfo") {
        need()->debugInfo = on;
    } else if (key == "Warnings") {
        // Stored inverted: a value of 1 sets nowarn to false.
        need()->nowarn = !on;
    } else if (key == "ExcludeClass") {
        need()->excludeClass = value.empty() ? nullptr : compiler::Name::fromString(std::string_view(value));
    } else if (key == "Encoding") {
        need();
        // "none" or nothing: the default encoding of this installation.
        Ftwmake->proj->encoding =
            compiler::LocalConvert::getEncoding(value.empty() || value == "none" ? std::string("default") : value);
    } else if (key == "NoCheckStable") {
        need()->noCheckStable = on;
    } else if (key == "NoMakeStable") {
        need()->noMakeStable = on;
    } else if (key == "Deprecations") {
        need()->deprecation = on;
    } else if (key == "SyncOutdir") {
        need()->syncOutdir = on;
    } else if (key == "Obfuscate") {
        need()->obfuscate = on;
    } else if (key == "RESET") {
        try {
            if (!Ftwmake) throw std::runtime_error("build service not initialised");
            // The graph is closed first, as newEngine drops the zone it is in. Unlike in
            // renewEngine, nothing is carried over, so switches, encoding and paths must be set
            // again.
            closeEngine();
            newEngine();
        } catch (...) {
            Trace(FailureOf(std::current_exception()));
        }
    } else if (key == "NotifyUpToDate") {
    } else if (key == "outDir") {
        setOutDir(value);
    }
}

}  // namespace jipctwmake
