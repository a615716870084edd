// The checks behind the rule tables: a program the compiler tool must refuse
// (message numbers and lines), one it must accept, and one whose run (with
// -Xverify:all) must print what the rule says.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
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
