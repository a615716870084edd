#include "ide/ants/DependencyBuilder.h"

#include <unistd.h>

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

constexpr int kBatch = 20;
constexpr uint32_t kRunLimitMs = 120000;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

void Scan(const std::string& prefix, const fs::path& dir, std::vector<std::string>& out) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        out.push_back(prefix + n);
        Scan(prefix + n + ".", dir / n, out);
    }
}

void SaveLog(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;  // a failure to save is not reported
}

}  // namespace

std::string DependencyRoot() {
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (data && *data == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    return (base / "tarnwick" / "dependency").string();
}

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
    auto fail = [&](std::string error) {
        result.failed = true;
        result.error = std::move(error);
        return result;
    };
    std::error_code ec;
    fs::create_directories(dependencyDir, ec);
    if (!fs::is_directory(dependencyDir, ec) || access(dependencyDir.c_str(), W_OK | X_OK) != 0)
        return fail("Could not create dependency files: the folder \"" + dependencyDir + "\" cannot be written");

    if (progress.status) progress.status("Scanning packages ...");
    std::vector<std::string> packages = ScanPackages(library.ClassEntries);
    if (progress.progress) progress.progress(50);
    if (progress.status) progress.status("Building dependency files ...");

    std::string classPath;
    for (const std::string& e : library.ClassEntries) {
        if (!classPath.empty()) classPath += ':';
        classPath += ToNativePath(e);
    }
    size_t count = packages.size();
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
        if (progress.progress) progress.progress(int((end * 50) / count) + 50);
    }
    if (progress.progress) progress.progress(100);
    return result;
}

}  // namespace ide::ants
