// The checks behind the rule tables: a program the compiler tool must refuse
// (message numbers and lines), one it must accept, and one whose run (with
// -Xverify:all) must print what the rule says.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace compiler::test::rules
