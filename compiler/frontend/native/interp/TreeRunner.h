// Runs what the recording back end rebuilt, for tests of the native path:
// the statement and expression trees of every translated class, interpreted
// over a simulated 32-bit memory laid out as the trees address it (objects
// with their table word at 0, array lengths at 8 and elements at 16, fields
// at the addresses the back end gave). Calls go through the procedures,
// method slots and interface tables the translation described. The run-time
// helpers the translation calls by name, and the few library methods the
// test programs use (string building, printing, exceptions), are ours: the
// smallest counterpart of a native run-time.
#pragma once

#include <string>

namespace compiler::native::recording {
struct Recorder;
}

namespace compiler::native::interp {

struct RunResult {
    int status = 0;   // 0, 1 for an uncaught exception, 2 for a tree the runner cannot run
    std::string out;  // what the program printed on System.out
    std::string err;  // System.err, the uncaught exception, or the runner's complaint
};

// Runs `public static void main(String[])` of the translated class with the
// given flat name (the first class with such an entry when empty).
RunResult run(const recording::Recorder& rec, const std::string& mainClass);

}  // namespace compiler::native::interp
