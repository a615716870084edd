/*
 * Builds a temporary source tree, runs the make engine over it, and reports what the engine did as
 * plain data. Source files and written class files draw their modification times from one tree
 * clock unless a test asks for fixed times, so their order on disk follows the order of events.
 * Class output goes through a directory wrapper that sets each file's time once its bytes are
 * written. A make installs its own zone and resets the compiler state, then copies the findings of
 * the counting compiler, the host and the log into the result before those objects go away.
 */
#include "compiler/frontend/make/tests/MakeTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Report.h"
#include "platform/FileTime.h"

namespace compiler::maketest {

namespace {

// A class file written into the output tree takes the tree's next time, so
// that every make's class files differ in time from the last make's without
// waiting for the clock.
class StampedFile : public Storage {
public:
    StampedFile(Storage* inner, std::function<void(const std::string&)> stamp)
        : inner_(inner), stamp_(std::move(stamp)) {}
    bool equals(const Object* o) const override { return inner_->equals(o); }
    int32_t hashCode() const override { return inner_->hashCode(); }
    std::string toString() const override { return inner_->toString(); }
    int64_t modDate() const override { return inner_->modDate(); }
    std::string getName() const override { return inner_->getName(); }
    std::string getPath() const override { return inner_->getPath(); }
    std::string getCanonicalPath() const override { return inner_->getCanonicalPath(); }
    std::string getParent() const override { return inner_->getParent(); }
    bool isDirectory() const override { return inner_->isDirectory(); }
    ByteArray read() override { return inner_->read(); }
    int32_t read(ByteArray& b) override { return inner_->read(b); }
    // The stamp must follow the inner write, since writing sets the file's time from the system
    // clock and would overwrite an earlier stamp.
    void write(const ByteArray& bytes, int32_t offset, int32_t length) override {
        inner_->write(bytes, offset, length);
        stamp_(inner_->getPath());
    }
    using Storage::write;
    std::optional<std::vector<std::string>> list() override { return inner_->list(); }
    Storage* open(const std::string& n) override { return inner_->open(n); }
    Storage* openDir(const std::string& n) override { return inner_->openDir(n); }
    Storage* create(const std::string& n) override { return inner_->create(n); }
    Storage* createDir(const std::string& n) override { return inner_->createDir(n); }
    void close() override { inner_->close(); }

private:
    Storage* inner_;
    std::function<void(const std::string&)> stamp_;
};

// An output directory that passes its stamp function down to every directory created below it, so
// class files in nested packages are stamped too.
class StampedDir : public PlainFile {
public:
    StampedDir(std::string path, std::function<void(const std::string&)> stamp)
        : PlainFile(std::move(path)), stamp_(std::move(stamp)) {}
    Storage* createDir(const std::string& name) override {
        // The base call makes the directory and its result serves only as the failure check. The
        // caller gets a stamping wrapper for the same path: f of "/t/out" and name "p" give
        // "/t/out/p".
        if (PlainFile::createDir(name) == nullptr) return nullptr;
        return ::compiler::make<StampedDir>(f + "/" + name, stamp_);
    }
    Storage* create(const std::string& name) override {
        Storage* s = PlainFile::create(name);
        // The length test comes first because size() - 6 is unsigned and would wrap for a shorter
        // name. "A.class" has 7 characters, so the comparison starts at index 1. Files with other
        // endings are returned unwrapped and keep the time the system gives them.
        if (s == nullptr || name.size() < 6 || name.compare(name.size() - 6, 6, ".class") != 0) return s;
        return ::compiler::make<StampedFile>(s, stamp_);
    }

private:
    std::function<void(const std::string&)> stamp_;
};

void setFileTime(const std::string& path, int64_t ns) {
    struct timespec times[2];
    // Splits nanoseconds into whole seconds and the rest: 1500000000 becomes 1 second and
    // 500000000 nanoseconds. Access and modification time are both set.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot set the time of " + path);
}

}  // namespace

std::vector<ClassObj*> CountingCompiler::compile(const std::vector<Storage*>& sources, Storage* out, Log* log) {
    std::vector<std::string> names;
    for (Storage* s : sources) names.push_back(s->getName());
    batches.push_back(names);
    // The batch is already recorded here, so a forced failure still shows which sources were
    // handed over.
    if (failInCompile) throw std::runtime_error("compiler failed");
    return JavaCompiler::compile(sources, out, log);
}

void CountingCompiler::compileAlso(Storage* source) {
    also.push_back(source->getName());
    JavaCompiler::compileAlso(source);
}

void MakeLog::printError(Storage*, int32_t, const ErrorInfo& message) {
    messages.push_back({message.getNumber(), true, message.getMessage()});
}

void MakeLog::printWarning(Storage*, int32_t, const ErrorInfo& message) {
    messages.push_back({message.getNumber(), false, message.getMessage()});
}

int32_t MakeLog::nerrors() const {
    return static_cast<int32_t>(std::count_if(messages.begin(), messages.end(), [](const Reported& r) { return r.error; }));
}

int32_t MakeLog::nwarnings() const { return static_cast<int32_t>(messages.size()) - nerrors(); }

bool RecordingEnv::authorizeCompile(ClassGraph*, Storage* source, const std::string& reason) {
    asked.push_back(source->getName() + ": " + reason);
    // The current question is already counted, so refuseFrom is the number of yes answers: with 2,
    // the first two questions pass and the third is refused, and 0 refuses from the start.
    return refuseFrom < 0 || static_cast<int32_t>(asked.size()) <= refuseFrom;
}

// Joins the batches with the sources pulled in later. Duplicates stay, so a file compiled twice in
// one make appears twice.
std::vector<std::string> MakeResult::compiled() const {
    std::vector<std::string> r;
    for (const auto& b : batches) r.insert(r.end(), b.begin(), b.end());
    r.insert(r.end(), also.begin(), also.end());
    std::sort(r.begin(), r.end());
    return r;
}

bool MakeResult::has(int32_t number) const {
    return std::any_of(messages.begin(), messages.end(), [&](const Reported& r) { return r.number == number; });
}

SourceTree::SourceTree() : clock_(1577880000) {  // 2020-01-01, midday
    std::string pattern = (fs::temp_directory_path() / "tw_make_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    dir_ = pattern;
    fs::create_directories(src());
}

SourceTree::~SourceTree() {
    std::error_code ec;
    // The error_code forms keep the destructor from throwing. Owner rights are added back to the
    // top directory only, not to those below it.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
}

void SourceTree::setTime(const std::string& rel, int64_t ns) { setFileTime((src() / rel).string(), ns); }

void SourceTree::stamp(const fs::path& p) {
    // Ten seconds is more than the 2-second unit of DOS times, so successive stamps stay distinct
    // after the conversion.
    clock_ += 10;
    platform::SetFileDosDate(p.string(), platform::UnixToDosDateTime(clock_));
}

void SourceTree::sourcesAtTheClock(bool on) {
    // The time is chosen once. Turning the mode off and on again keeps the same stamp.
    if (on && sourceTime_ == 0) sourceTime_ = static_cast<int64_t>(std::time(nullptr)) + 4;
    atTheClock_ = on;
}

void SourceTree::stampSource(const fs::path& p) {
    if (!atTheClock_) {
        stamp(p);
        return;
    }
    platform::SetFileDosDate(p.string(), platform::UnixToDosDateTime(sourceTime_));
}

void SourceTree::write(const std::string& rel, const std::string& text) {
    fs::path p = src() / rel;
    fs::create_directories(p.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the stamp is set.
    std::ofstream(p, std::ios::binary) << text;
    stampSource(p);
}

void SourceTree::remove(const std::string& rel) { fs::remove(src() / rel); }

void SourceTree::touch(const std::string& rel) { stampSource(src() / rel); }

std::vector<std::string> SourceTree::allSources() const {
    std::vector<std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(src())) {
        if (e.is_regular_file() && e.path().extension() == ".java") r.push_back(fs::relative(e.path(), src()).string());
    }
    // Directory iteration has no fixed order, and sorting gives the engine the same root order on
    // each run.
    std::sort(r.begin(), r.end());
    return r;
}

MakeResult SourceTree::make(const MakeOptions& options) {
    MakeResult result;
    Zone zone;
    // The zone is made current before the first engine object is created.
    Zone* previous = Zone::setCurrent(&zone);
    resetCompilerState();
    {
        auto* jc = ::compiler::make<CountingCompiler>();
        RecordingEnv env;
        env.refuseFrom = options.refuseFrom;
        MakeLog log;
        auto* m = ::compiler::make<JavaMaker>(&env, jc);
        fs::create_directories(out());
        // Nanosecond time wins over classTime, and zero means unset for both. Otherwise each write
        // advances the tree clock: after a source at 1577880010, two class writes get 1577880020
        // and 1577880030, and the next source 1577880040.
        auto* outDir = ::compiler::make<StampedDir>(out().string(), [this, &options](const std::string& p) {
            if (options.classTimeNs != 0)
                setFileTime(p, options.classTimeNs);
            else if (options.classTime != 0)
                platform::SetFileDosDate(p, platform::UnixToDosDateTime(options.classTime));
            else
                stamp(p);
        });
        if (options.libraryDir)
            m->classPath({::compiler::make<ZipDir>(TW_JDK_STUBS), outDir, ::compiler::make<PlainFile>(lib().string())});
        else
            m->classPath({::compiler::make<ZipDir>(TW_JDK_STUBS), outDir});
        m->sourcePath({::compiler::make<PlainFile>(src().string())});
        m->outDir(outDir);
        m->curLog(&log);
        m->proj->switches->syncOutdir = options.sync;
        m->proj->switches->noCheckStable = options.noCheckStable;
        // The hook runs after the settings above, so it can override them, and before the default
        // roots are gathered, so sources it adds to the tree are included.
        if (options.before) options.before(*m);
        StorageList roots;
        NameList packages;
        std::vector<std::string> names = options.sources;
        // Extra roots alone do not switch off this default: they are then made together with all
        // sources of the tree. Naming packages does switch it off.
        if (names.empty() && options.packages.empty()) names = allSources();
        if (!names.empty() || !options.extraRoots.empty()) {
            roots.emplace();
            for (const std::string& n : options.extraRoots) roots->push_back(::compiler::make<PlainFile>(n));
            for (const std::string& n : names) roots->push_back(::compiler::make<PlainFile>((src() / n).string()));
        }
        if (!options.packages.empty()) packages = options.packages;
        m->makeThem(roots, std::nullopt, packages, std::nullopt, std::nullopt, std::nullopt, options.rebuild);
        m->closeGraph(std::nullopt, std::nullopt);
        // Copied inside the block, because env and log are destroyed at its end.
        result.batches = jc->batches;
        result.also = jc->also;
        result.asked = env.asked;
        result.upToDate = env.upToDate;
        result.parses = env.parses;
        result.messages = log.messages;
        result.errors = log.nerrors();
        Report::init(nullptr);
    }
    // These hooks are static and would otherwise stay set after this make's engine is finished.
    Proj::completeClassHook = nullptr;
    Proj::initHook = nullptr;
    resetCompilerState();
    // Must come before the return, since the local zone dies there and must not remain the current
    // one.
    Zone::setCurrent(previous);
    return result;
}

bool haveJdkStubs() { return fs::exists(TW_JDK_STUBS); }

std::string javaTool(const std::string& tool) {
    if (const char* home = std::getenv("JAVA_HOME")) {
        fs::path p = fs::path(home) / "bin" / tool;
        if (fs::exists(p)) return p.string();
    }
    // Without a matching file under JAVA_HOME the bare name is returned, which leaves the search
    // to the shell's path.
    return tool;
}

int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 4096> chunk{};
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    int status = ::pclose(pipe);
    // A normal exit gives its code, such as 3 for exit 3. An end by signal gives -1, the same
    // value as a pipe that could not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace compiler::maketest
