/*
 * Routes trace output through two plain pointers that refer either to the standard streams or to
 * one owned file. The native trace has its own file and falls back to the general trace output.
 * Streams are looked up at each call, so a reference kept across a redirect may outlive its file.
 */
#include "compiler/util/TraceStreams.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

namespace compiler {

namespace {

struct Streams {
    std::unique_ptr<std::ofstream> file;
    std::ostream* out = &std::cout;
    std::ostream* err = &std::cerr;
};

Streams& Current() {
    static Streams s;
    return s;
}

}  // namespace

std::ostream& TraceOut() { return *Current().out; }
std::ostream& TraceErr() { return *Current().err; }

bool RedirectTraces(const std::string& path, std::string& error) {
    Streams& s = Current();
    if (path.empty()) {
        // The pointers leave the file before it is destroyed, so they never dangle.
        s.out = &std::cout;
        s.err = &std::cerr;
        s.file.reset();
        return true;
    }
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::app);
    if (!*file) {
        error = "Cannot open the trace log " + path + ": " + std::strerror(errno);
        return false;
    }
    s.out = file.get();
    s.err = file.get();
    // Moving the owner last closes any earlier file only after both pointers have left it; the new
    // stream's address does not change.
    s.file = std::move(file);
    return true;
}

std::unique_ptr<std::ofstream>& NativeTraceFile() {
    static std::unique_ptr<std::ofstream> file;
    return file;
}

std::ostream& NativeTraceOut() { return NativeTraceFile() ? *NativeTraceFile() : TraceOut(); }

bool OpenNativeTrace(const std::string& path) {
    if (path.empty()) {
        NativeTraceFile().reset();
        return true;
    }
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!*file) return false;
    NativeTraceFile() = std::move(file);
    return true;
}

}  // namespace compiler
