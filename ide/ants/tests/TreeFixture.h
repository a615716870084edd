// Real file trees and archives for the directory, package-tree, search and
// run tests: a temporary directory, jars made by the JDK's `jar` and zips
// made by Python's zipfile (for layouts `jar` never writes).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ide/util/PathForm.h"
#include "platform/Process.h"
#include "platform/testing/TempDir.h"

namespace treefixture {

struct Tree : platform::testfiles::TempDir {
    explicit Tree(const std::string& prefix = "tw_tree") : platform::testfiles::TempDir(prefix) {}
    std::string Internal(const std::string& rel = {}) const {
        return ide::ToInternalPath(rel.empty() ? path : (*this / rel).string());
    }
    void Write(const std::string& rel, const std::string& text) const { platform::testfiles::WriteFile(*this / rel, text); }
    void Mkdir(const std::string& rel) const { std::filesystem::create_directories(*this / rel); }
};

// Runs a program to its end; its exit code (-1 when it could not start).
inline int Run(const std::vector<std::string>& argv, const std::string& cwd = {}, std::string* out = nullptr) {
    platform::ProcessOptions o;
    o.program = argv[0];
    o.arguments.assign(argv.begin() + 1, argv.end());
    o.workingDirectory = cwd;
    o.stdoutMode = platform::StreamMode::Pipe;
    o.stderrMode = platform::StreamMode::MergeIntoStdout;
    std::string error;
    auto p = platform::Process::Start(o, error);
    if (!p) return -1;
    std::string text = p->ReadAll(platform::ProcessStream::Stdout);
    if (out) *out = text;
    auto st = p->Wait();
    return st ? st->Code() : -1;
}

inline std::string JdkTool(const std::string& name) { return "/usr/lib/jvm/java-17-openjdk-amd64/bin/" + name; }

// `jar cf <jar> -C <dir> .`
inline void MakeJar(const std::string& jarNative, const std::string& dirNative) {
    std::string out;
    ASSERT_EQ(Run({JdkTool("jar"), "cf", jarNative, "-C", dirNative, "."}, {}, &out), 0) << out;
}

// A zip with exactly the given entries (name, text), no folder entries.
inline void MakeZip(const std::string& zipNative, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string script = "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                         "a=sys.argv[2:]\nfor i in range(0,len(a),2): z.writestr(a[i],a[i+1])\nz.close()\n";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, zipNative};
    for (auto& [n, t] : entries) {
        argv.push_back(n);
        argv.push_back(t);
    }
    std::string out;
    ASSERT_EQ(Run(argv, {}, &out), 0) << out;
}

}  // namespace treefixture
