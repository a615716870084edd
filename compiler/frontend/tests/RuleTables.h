// The checks behind the rule tables: a program the compiler tool must refuse
// (message numbers and lines), one it must accept, and one whose run (with
// -Xverify:all) must print what the rule says.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "JvmProgram.h"

namespace compiler::test::rules {

// Sources as (path, text) pairs.
using Files = std::vector<std::pair<const char*, const char*>>;

inline void writeAll(JvmProgram& prog, const Files& files) {
    for (const auto& [path, text] : files) prog.write(path, text);
}

// The library's sources compiled on their own into "ours", then removed:
// what is compiled next sees the library as class files only.
inline bool compileLibraryAlone(JvmProgram& prog, const char* name, const Files& lib) {
    std::vector<std::string> libFiles;
    for (const auto& [path, text] : lib) {
        prog.write(path, text);
        libFiles.push_back(path);
    }
    std::string out;
    int status = prog.compileWithOurs(out, {}, libFiles);
    EXPECT_EQ(status, 0) << name << "\n" << out;
    for (const std::string& path : libFiles) std::filesystem::remove(prog.src() / path);
    return status == 0;
}

// The library compiled on its own, its sources removed, then the user's
// source against its class files: the messages must be those of compiling
// all the sources together.
inline void expectRejectedFromClassFiles(const char* name, const Files& lib, const char* user, const char* expected) {
    JvmProgram prog;
    if (!compileLibraryAlone(prog, name, lib)) return;
    std::string out;
    prog.write("A.java", user);
    std::string ours = (prog.dir() / "ours").string();
    EXPECT_EQ(prog.compileWithOurs(out, {"-classpath", ours}, {"A.java"}), 1) << name;
    EXPECT_EQ(toolErrors(out), expected) << name << "\n" << out;
}

// The library compiled by javac into javac/, its sources removed. The reader
// takes class files of major version 45 only, so the files are marked 45.3;
// every other byte stays javac's (attributes it leaves out or adds included).
inline bool compileLibraryWithJavac(JvmProgram& prog, const char* name, const Files& lib) {
    writeAll(prog, lib);
    prog.compileWithJavac({"-source", "8", "-target", "8", "-Xlint:-options"});
    if (::testing::Test::HasFatalFailure()) return false;
    for (const auto& [path, text] : lib) std::filesystem::remove(prog.src() / path);
    for (const auto& e : std::filesystem::recursive_directory_iterator(prog.dir() / "javac")) {
        if (e.path().extension() != ".class") continue;
        std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        const char version[] = {0, 3, 0, 45};
        f.write(version, sizeof version);
        EXPECT_TRUE(f.good()) << name << ": " << e.path();
    }
    return true;
}

// The user's A.java against the library's class files, built by `by`
// ("ours" or "javac"); answers the exit status, `out` what was printed.
inline int compileAgainst(JvmProgram& prog, const char* by, const char* user, std::string& out) {
    prog.write("A.java", user);
    std::string lib = (prog.dir() / by).string();
    return prog.compileWithOurs(out, {"-classpath", lib}, {"A.java"});
}

// The user's A.java (with a main method) compiled against javac's class
// files of `lib` must run and print `output`.
inline void expectRunsAgainstJavac(const Files& lib, const char* user, const char* output) {
    JvmProgram prog;
    if (!compileLibraryWithJavac(prog, "runs", lib)) return;
    std::string out;
    ASSERT_EQ(compileAgainst(prog, "javac", user, out), 0) << out;
    namespace fs = std::filesystem;
    fs::copy(prog.dir() / "javac", prog.dir() / "ours", fs::copy_options::recursive | fs::copy_options::skip_existing);
    std::string printed;
    EXPECT_EQ(prog.run("ours", "A", printed), 0) << printed;
    EXPECT_EQ(printed, output);
}

// `expected` is "N text @line" per message.
inline void expectRejected(const char* name, const Files& files, const char* expected) {
    JvmProgram prog;
    writeAll(prog, files);
    std::string out;
    int status = prog.compileWithOurs(out);
    EXPECT_EQ(toolErrors(out), expected) << name << "\n" << out;
    EXPECT_EQ(status, 1) << name;
}

inline void expectAccepted(const char* name, const Files& files) {
    JvmProgram prog;
    writeAll(prog, files);
    std::string out;
    EXPECT_EQ(prog.compileWithOurs(out), 0) << name << "\n" << out;
}

// `source` is class A with a main method, in A.java.
inline void expectRuns(const char* name, const char* source, const char* output) {
    JvmProgram prog;
    prog.write("A.java", source);
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out), 0) << name << "\n" << out;
    std::string printed;
    EXPECT_EQ(prog.run("ours", "A", printed), 0) << name << "\n" << printed;
    EXPECT_EQ(printed, output) << name;
}

// Sources and class A with a main method among them: its run must print
// `output`.
inline void expectRunsFiles(const char* name, const Files& files, const char* output) {
    JvmProgram prog;
    writeAll(prog, files);
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out), 0) << name << "\n" << out;
    std::string printed;
    EXPECT_EQ(prog.run("ours", "A", printed), 0) << name << "\n" << printed;
    EXPECT_EQ(printed, output) << name;
}

// Rows of tables over one source, class A in A.java.
struct SourceReject {
    const char* name;
    const char* source;
    const char* expected;  // "N text @line" per message
};

struct SourceAccept {
    const char* name;
    const char* source;
};

// Rows of tables over several sources each.
struct FilesReject {
    const char* name;
    Files files;
    const char* expected;  // "N text @line" per message
};

struct FilesAccept {
    const char* name;
    Files files;
};

struct SourceRuns {
    const char* name;
    const char* source;  // class A with a main method, in A.java
    const char* output;
};

struct FilesRuns {
    const char* name;
    Files files;  // class A with a main method among them
    const char* output;
};

// A fixture that checks such rows; skipped without the stub library.
class RuleTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    }

    static void check(const SourceReject& c) { expectRejected(c.name, {{"A.java", c.source}}, c.expected); }
    static void check(const SourceAccept& c) { expectAccepted(c.name, {{"A.java", c.source}}); }
    static void check(const FilesReject& c) { expectRejected(c.name, c.files, c.expected); }
    static void check(const FilesAccept& c) { expectAccepted(c.name, c.files); }
    static void check(const SourceRuns& c) { expectRuns(c.name, c.source, c.output); }
    static void check(const FilesRuns& c) { expectRunsFiles(c.name, c.files, c.output); }
};

}  // namespace compiler::test::rules
