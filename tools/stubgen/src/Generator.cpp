/*
 * Builds the stub archive from the class files in a JDK's run-time image. generate locates the JDK
 * and extracts just the module descriptors; moduleClosure reads these to widen the requested
 * modules to all whose classes are then extracted. A StubLibrary over the extracted classes
 * chooses what to stub and writes it to a ".part" file, which is renamed over the output once
 * complete. The extracted files live in a scratch directory that goes away when generate returns
 * or throws.
 */
#include "stubgen/Generator.h"

#include "stubgen/ClassInfo.h"
#include "stubgen/Jdk.h"
#include "stubgen/StubLibrary.h"
#include "stubgen/ZipWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace stubgen {

namespace fs = std::filesystem;

namespace {

// A scratch directory beside the output, removed with everything in it.
class WorkDir {
public:
    // mkdtemp overwrites the six X's in place, so it gets a writable, NUL-terminated copy and not
    // the string itself.
    explicit WorkDir(const std::string& near) {
        std::string tmpl = near + ".work.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a work directory " + tmpl + ": " + std::strerror(errno));
        path_ = buf.data();
    }
    ~WorkDir() {
        // The error_code form ignores a failed removal: this destructor may run while an exception
        // unwinds, and a throw from it would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Uses the file's modification time in UTC, so the time zone of the build machine does not show in
// the archive. A file that cannot be examined gets the earliest zip time.
uint32_t dosTimeOf(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return dosTime(1980, 1, 1, 0, 0, 0);
    std::tm tm{};
    ::gmtime_r(&st.st_mtime, &tm);
    // tm_year counts from 1900 and tm_mon from 0: 121 and 0 mean January 2021.
    return dosTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

// Depth-first walk over `requires transitive` edges. If a requires b transitively and c plainly,
// the roots {a} give a, b and java.base, but not c. The result is sorted and without duplicates,
// whatever the order of the roots.
std::vector<std::string> moduleClosure(const std::string& dir, const std::vector<std::string>& roots) {
    std::set<std::string> done;
    std::vector<std::string> work(roots.begin(), roots.end());
    work.push_back("java.base");
    while (!work.empty()) {
        std::string m = work.back();
        work.pop_back();
        // Skips a module reached twice, which also ends the walk if modules require each other in
        // a circle.
        if (!done.insert(m).second) continue;
        std::string info = dir + "/" + m + "/module-info.class";
        if (!fs::is_regular_file(info)) throw std::runtime_error("module " + m + " is not in the JDK's run-time image");
        ClassInfo c;
        try {
            c = parseClass(readFile(info));
        } catch (const FormatError& e) {
            throw FormatError(info + ": " + e.what());
        }
        for (const ModuleRequire& r : c.requirements)
            if (r.transitive) work.push_back(r.module);
    }
    return {done.begin(), done.end()};
}

Result generate(const Options& options) {
    auto start = std::chrono::steady_clock::now();
    if (options.output.empty()) throw std::runtime_error("no output archive given");
    Jdk jdk = locateJdk(options.javaHome);

    // Made absolute so that a bare file name has a parent: create_directories would get an empty
    // path for "stubs.jar".
    fs::path out = fs::absolute(options.output);
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    if (ec) throw std::runtime_error("cannot create " + out.parent_path().string() + ": " + ec.message());

    // Declared before lib, so it is destroyed after it: lib opens class files below this directory
    // as late as writeArchive. The parent directory must exist by now.
    WorkDir work(out.string());
    std::string infos = work.path() + "/descriptors";
    std::string classes = work.path() + "/classes";
    int rc = runProgram({jdk.jimage, "extract", "--include", "glob:/*/module-info.class", "--dir", infos, jdk.modules});
    if (rc != 0) throw JdkError(jdk.jimage + " extract failed (exit status " + std::to_string(rc) + ")");

    Result result;
    result.modules = moduleClosure(infos, options.modules);
    extractModules(jdk, result.modules, classes);

    StubLibrary lib(classes, result.modules);
    result.classes = lib.select().size();
    std::string partial = out.string() + ".part";
    try {
        lib.writeArchive(partial, dosTimeOf(jdk.modules));
    } catch (...) {
        // A failed removal is ignored here, so the caller sees the first error.
        fs::remove(partial, ec);
        throw;
    }
    // The partial file lies in the output's own directory, so the rename stays within one file
    // system and replaces an older archive in one step.
    fs::rename(partial, out, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw std::runtime_error("cannot write " + out.string() + ": " + ec.message());
    }
    result.bytes = fs::file_size(out);
    result.supertypesAdded = lib.supertypesAdded();
    result.warnings = lib.warnings();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace stubgen
