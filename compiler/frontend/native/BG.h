// The back-end gateway: the only way the translators reach the back end. Each
// operation of BE has one here of the same name and arguments that checks a
// few arguments, calls BE and, with the switch printTree, prints one trace
// line of the call. It remembers the name of every symbol made through it, so
// that trace lines show handles with names, and with the switch checkVMT it
// keeps one VMT trace file per object type: the names of the type's instance
// fields, compared with the file the previous run left.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/frontend/native/BE.h"
#include "compiler/util/Errors.h"

namespace compiler {
class Name;
}

namespace compiler::native {

// A type's field list differs from the one its earlier VMT trace file holds.
// Raised as a compile error (the caller decides whether the process ends).
class VMTClash : public CompilerError {
public:
    explicit VMTClash(const std::string& file) : CompilerError("VMT clash: " + file), file(file) {}
    std::string file;
};

// The VMT trace file of one object type while it is written.
struct VMTInfo {
    std::string f;  // the file's path without the extension; empty until named
    std::unique_ptr<std::ofstream> out;
};

struct BG {
    BG() = delete;

    // For each symbol handle genSym returned, the name bytes passed with it.
    static std::unordered_map<int32_t, ByteArray> syms;
    // The VMT trace file record of each object type handle.
    static std::unordered_map<int32_t, VMTInfo> vmts;
    static constexpr int8_t LF = 10;
    static constexpr int8_t CR = 13;
    // Set once a VMT clash was raised in this process; the command-line make
    // tool ends with status -1 after one.
    static bool vmtClashed;

    // The trace stream: the compiler's trace output unless twcomp's
    // "-printtree" opened the trace file (NativeTraceOut, util/TraceStreams.h).
    static std::ostream& dump();
    // Forgets names, VMT records and the clash (tests running several
    // translations in one process).
    static void reset();

    // Lower-case hexadecimal, a negative value as its 32-bit two's complement.
    static std::string hex(int32_t v);
    // hex, followed by "[name]" when the value is a registered symbol.
    static std::string explain(int32_t v);
    static std::string explain(const ByteArray& name);
    // The registered name of a symbol handle, or "???".
    static std::string symName(int32_t sym);
    // The name of a symbol or node kind; CompilerError for any other value.
    static std::string kindName(int32_t kind);
    // A trace line: four blanks and the text, or the value in hex, " = " and the text.
    static void xxx(const std::string& text);
    static void xxx(int32_t v, const std::string& text);

    // VMT trace files.
    static void vmtAlloc(int32_t type);
    static void vmtFillIn(int32_t type, int32_t sym);
    static void vmtLog(int32_t type, int32_t sym);
    static void vmtClose(int32_t type);
    static bool readAll(const std::string& file, ByteArray& bytes);
    static bool same(const std::string& a, const std::string& b);
    // Where the trace and VMT files go: the project's native output directory.
    static std::string outputDir();

    static void init();
#define TW_BG_DECLARE(result, name, params) static result name params;
    TW_BE_OPERATIONS(TW_BG_DECLARE)
#undef TW_BG_DECLARE
};

}  // namespace compiler::native
