/*
 * Fills a library's own directory with dependency files by running an external make tool over the
 * packages found below its class directories. EnsureDependencyFiles is the entry: it first brings
 * back files from the rotated root, then decides whether a build is needed and where it goes.
 * BuildDependencyFiles does the work in two phases, scanning and then running the tool batch by
 * batch, and each phase fills half of the progress bar. The build runs through the registered
 * window if there is one, so SetDependencyWindow has to come before the first call that should
 * show progress.
 */
#include "ide/ants/DependencyBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ide/ants/JavaLibrary.h"
#include "ide/util/PathForm.h"
#include "platform/Process.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

// With 45 packages the loop makes three runs, of 20, 20 and 5 packages.
constexpr int kBatch = 20;
constexpr uint32_t kRunLimitMs = 120000;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Walks depth first, a parent before its children: a folder java with a folder util in it gives
// "java", then "java.util". Names are collected before the recursion, so no directory stays open
// while deeper ones are read. A folder that cannot be read adds nothing.
void Scan(const std::string& prefix, const fs::path& dir, std::vector<std::string>& out) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) names.push_back(it->path().filename().string());
    // The file system lists in no fixed order; sorting makes the result repeatable, which matters
    // where the caller keeps the first of several spellings.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        out.push_back(prefix + n);
        Scan(prefix + n + ".", dir / n, out);
    }
}

// Whether files can be made in the folder: a probe file made and removed.
bool Writable(const fs::path& dir) {
    fs::path probe = dir / ".tw-write-probe";
    {
        // The inner block closes the probe before it is removed.
        std::ofstream o(probe, std::ios::binary);
        if (!o) return false;
    }
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

void SaveLog(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;  // a failure to save is not reported
}

}  // namespace

std::string DependencyRoot() {
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // Only an absolute XDG_DATA_HOME counts; an unset or relative one falls through to HOME, and
    // without HOME to the temporary directory.
    if (data && *data == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    return (base / "tarnwick" / "dependency").string();
}

// "My Lib_1.2" gives "~MyLib1.2", then "~MyLib1.22" when that exists. A name without usable
// characters gives plain "~". Nothing is created here, so the same answer comes back until the
// caller makes the directory.
std::string DependencyDirFor(const std::string& libraryName, const std::string& root) {
    std::string base = "~";
    for (char c : libraryName)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') base += c;
    std::string name = base;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::path(root) / name, ec); ++n) name = base + std::to_string(n);
    return (fs::path(root) / name).string();
}

std::vector<std::string> ScanPackages(const std::vector<std::string>& classEntries) {
    std::vector<std::string> packages;
    for (const std::string& e : classEntries) {
        std::error_code ec;
        fs::path dir = ToNativePath(e);
        if (fs::is_directory(dir, ec)) Scan("", dir, packages);
    }
    // std::unique drops only neighbours, so equal names must be sorted together first. The stable
    // sort keeps the order of the class entries among them: "Com" from the first entry and "com"
    // from the second leave "Com".
    std::stable_sort(packages.begin(), packages.end(),
                     [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    packages.erase(std::unique(packages.begin(), packages.end(),
                               [](const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }),
                   packages.end());
    return packages;
}

TDependencyResult BuildDependencyFiles(const TJavaLibrary& library, const std::string& makeTool,
                                       const std::string& dependencyDir, const TDependencyProgress& progress) {
    TDependencyResult result;
    // Returns a copy of the result, so a failure still reports the runs started so far.
    auto fail = [&](std::string error) {
        result.failed = true;
        result.error = std::move(error);
        return result;
    };
    std::error_code ec;
    fs::create_directories(dependencyDir, ec);
    if (!fs::is_directory(dependencyDir, ec) || !Writable(dependencyDir))
        return fail("Could not create dependency files: the folder \"" + dependencyDir + "\" cannot be written");

    if (progress.status) progress.status("Scanning packages ...");
    // Scanning is the first half of the bar, one share per class entry.
    std::vector<std::string> packages;
    size_t entries = library.ClassEntries.size();
    // Four entries report 12, 25, 37 and 50 percent. Without entries the loop is skipped, so the
    // division never sees zero.
    for (size_t a = 0; a < entries; ++a) {
        for (const std::string& p : ScanPackages({library.ClassEntries[a]})) packages.push_back(p);
        if (progress.progress) progress.progress(int((a * 50 + 50) / entries));
    }
    // Each scan was sorted and freed of duplicates only within its own entry; the joined list
    // needs both again.
    std::stable_sort(packages.begin(), packages.end(),
                     [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    packages.erase(std::unique(packages.begin(), packages.end(),
                               [](const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }),
                   packages.end());
    if (progress.progress) progress.progress(50);
    if (progress.status) progress.status("Building dependency files ...");

    // Every entry goes into the class path, including those that are not directories and so gave
    // no packages.
    std::string classPath;
    for (const std::string& e : library.ClassEntries) {
        if (!classPath.empty()) classPath += ':';
        classPath += ToNativePath(e);
    }
    size_t count = packages.size();
    // A library without packages starts no process and counts as a success with zero runs.
    for (size_t start = 0; start < count; start += kBatch) {
        platform::ProcessOptions o;
        o.program = makeTool;
        o.arguments = {"-nocompile", "-nocheckstable", "-classpath", classPath};
        size_t end = std::min(count, start + kBatch);
        for (size_t i = start; i < end; ++i) {
            o.arguments.push_back("-p");
            o.arguments.push_back(packages[i]);
        }
        o.workingDirectory = dependencyDir;
        o.stdinMode = platform::StreamMode::Null;
        o.stdoutMode = o.stderrMode = platform::StreamMode::Pipe;
        std::string error, out, err;
        auto child = platform::Process::Start(o, error);
        if (!child) return fail("Could not create dependency files: " + error);
        ++result.runs;
        bool ended = child->Communicate("", &out, &err, error, kRunLimitMs);
        // Stays nonzero when the child timed out or gave no status, so those cases fail in the
        // same way as a bad exit code.
        int code = 999;
        if (ended) {
            if (auto st = child->Wait(kRunLimitMs)) code = st->Code();
        } else {
            child->Terminate(9);
            child->Wait(5000);
        }
        if (code != 0) {
            SaveLog(fs::path(dependencyDir) / "Output.log", out);
            SaveLog(fs::path(dependencyDir) / "Error.log", err);
            return fail("Could not create dependency files");
        }
        // For 45 packages the three runs report 72, 94 and 100 percent.
        if (progress.progress) progress.progress(int((end * 50) / count) + 50);
    }
    if (progress.progress) progress.progress(100);
    return result;
}

namespace {
// Not owned: whoever sets the window keeps it alive until another one or null is set.
IDependencyWindow* window = nullptr;
}  // namespace

void SetDependencyWindow(IDependencyWindow* w) { window = w; }

bool EnsureDependencyFiles(TJavaLibrary& library, const std::string& programDir, std::string* error) {
    fs::path root = DependencyRoot();
    // The slash keeps a sibling such as "dependency2" from matching as a path below the root.
    std::string rootText = root.string() + "/";
    // Made before the rotation: the files are below "~dependency" now.
    if (!library.DependPath.empty()) {
        std::string path = ToNativePath(library.DependPath);
        if (path.rfind(rootText, 0) == 0) {
            // A file set recorded as dependency/~Lib is looked for in ~dependency/~Lib beside the
            // root, and moved to a free name below the new root.
            fs::path old = root.parent_path() / ("~" + root.filename().string()) / path.substr(rootText.size());
            std::string now = DependencyDirFor(library.Name);
            std::error_code ec;
            fs::create_directories(fs::path(now).parent_path(), ec);
            fs::rename(old, now, ec);
            // An emptied path lets the code below treat the library as one without files and build
            // them afresh.
            library.DependPath = ec ? std::string() : ToInternalPath(now);
        }
    }
    if (!library.DependPath.empty() || (library.Features & 2)) return true;
    std::string tool = (fs::path(ToNativePath(programDir)) / "twmake").string();
    std::error_code ec;
    // A missing tool is no error: the answer is true and DependPath stays empty, so a later call
    // tries again.
    if (!fs::is_regular_file(tool, ec)) return true;
    std::string dir = DependencyDirFor(library.Name);
    fs::create_directories(dir, ec);
    library.DependPath = ToInternalPath(dir);
    TDependencyResult result;
    // The lambda writes to result and the other locals by reference, so Run must not return before
    // the build has ended.
    auto build = [&](const TDependencyProgress& progress) {
        result = BuildDependencyFiles(library, tool, dir, progress);
        return !result.failed;
    };
    bool ok = window ? window->Run("Preparing " + library.Name, build) : build({});
    if (!ok && error) *error = result.error.empty() ? "Could not create dependency files" : result.error;
    return ok;
}

}  // namespace ide::ants
