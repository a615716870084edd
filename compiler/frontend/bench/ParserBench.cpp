// Scans and parses a large generated source and prints tokens and lines per
// second for the scanner alone and for scanner plus parser.
#include <chrono>
#include <cstdio>
#include <string>

#include "compiler/frontend/MakeAST.h"
#include "compiler/frontend/Parser.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/interfaces/Log.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/Report.h"

using namespace compiler;

namespace {
// Times two separate passes over one in-memory source: a bare scanner loop, then a fresh scanner
// feeding the parser. The token count comes from the first pass and serves both rates. The log
// swallows all output and only counts errors, so printing does not disturb the timings, and the
// count decides the exit status.
class CountingLog : public Log {
public:
    int32_t errors = 0;
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(Storage*, int32_t, const ErrorInfo&) override { errors++; }
    void printWarning(Storage*, int32_t, const ErrorInfo&) override {}
    int32_t nerrors() const override { return errors; }
    int32_t nwarnings() const override { return 0; }
};

// The text depends only on the class count, so runs with the same argument measure the same input.
// The number in each class name keeps the declarations distinct.
std::string generate(int classes, int& lines) {
    std::string s = "package bench.gen;\nimport java.util.*;\n";
    lines = 2;
    for (int c = 0; c < classes; c++) {
        s += "/** Class " + std::to_string(c) + ". */\npublic class C" + std::to_string(c) +
             " extends Base implements Runnable {\n";
        s += "    private static final int LIMIT = 0x7fff;\n    protected double[] values = {1.5, 2.25e3, .5};\n";
        s += "    public C" + std::to_string(c) + "(int n) { super(n); this.count = n; }\n";
        s += "    public void run() {\n";
        s += "        for (int i = 0, j = LIMIT; i < j; i++, j--) {\n";
        s += "            if ((i & 1) == 0 && values.length > 2) total += values[i % 3] * 2.0;\n";
        s += "            else total -= (double) i / (j + 1);\n";
        s += "        }\n";
        s += "        switch (count) { case 1: name = \"one\\n\"; break; default: name = \"many\" + count; }\n";
        s += "        try { helper(new Object() { public String toString() { return \"x\"; } }); }\n";
        s += "        catch (RuntimeException e) { throw e; } finally { count = 0; }\n";
        s += "    }\n}\n";
        lines += 14;
    }
    return s;
}
}  // namespace

int main(int argc, char** argv) {
    // An argument that is not a number gives 0, and the source is then just the package and import
    // lines.
    int classes = argc > 1 ? std::atoi(argv[1]) : 20000;
    int lines = 0;
    std::string text = generate(classes, lines);
    ByteArray bytes(text.begin(), text.end());
    CountingLog log;
    Report::init(&log);
    make<Proj>(nullptr);  // literal constants are interned in the current context

    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    long tokens = 0;
    {
        Scanner s(bytes, "");
        // The symbol is tested before the first nextsym, so the loop relies on the constructor
        // having read one already. The end symbol is not counted.
        while (s.sym != Symbols::EofSy) {
            tokens++;
            s.nextsym();
        }
    }
    double scanSec = std::chrono::duration<double>(Clock::now() - t0).count();

    auto t1 = Clock::now();
    {
        Zone zone;
        // The parse runs with its own zone current. The old one must be put back before the block
        // ends, or the current zone would be left pointing at a destroyed object.
        Zone* old = Zone::setCurrent(&zone);
        Scanner s(bytes, "");
        MakeAST f;
        Parser p(&s, &f);
        p.compilationUnit();
        Zone::setCurrent(old);
    }
    // Taken after the block closes, so the time includes destroying the parser, the scanner and
    // the zone.
    double parseSec = std::chrono::duration<double>(Clock::now() - t1).count();

    // The error count covers both passes, as it is not reset between them: an error the scanner
    // reports in each pass counts twice.
    std::printf("source: %zu bytes, %d lines, %ld tokens, %d errors\n", bytes.size(), lines, tokens, log.errors);
    std::printf("scan:        %.0f tokens/s, %.0f lines/s\n", tokens / scanSec, lines / scanSec);
    std::printf("scan+parse:  %.0f tokens/s, %.0f lines/s\n", tokens / parseSec, lines / parseSec);
    return log.errors == 0 ? 0 : 1;
}
