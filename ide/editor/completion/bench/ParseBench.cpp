// The parse that runs on every pause in typing: a 10,000-line Java file
// parsed at level 4 (declarations) and level 6 (locals and calls too),
// median of 5 runs each. Not a test; goal: under 10 ms. Last line: "ms=".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ide/editor/completion/JavaScanner.h"
#include "ide/editor/completion/JavaSource.h"
#include "ide/editor/completion/TextReader.h"

using namespace ide::editor::completion;

namespace {

// Builds the Java text by appending whole classes until the running line count reaches the target.
// A class is always closed once begun, so the result can run past it: asked for 10000, it writes
// 70 full classes of 142 lines, then one with 5 methods, and ends at 10010.
std::string MakeSource(int lines) {
    std::string s = "package bench.gen;\n\nimport java.util.*;\nimport java.io.IOException;\n\n";
    // Starts at 5 for the newlines in the header above; each later step must match the newlines
    // its text adds, or the size drifts from the request.
    int line = 5, cls = 0;
    while (line < lines) {
        s += "/** A generated class. */\npublic class Gen" + std::to_string(cls) + " extends Base implements Runnable {\n";
        line += 2;
        for (int f = 0; f < 5; ++f, ++line)
            s += "    private int[] field" + std::to_string(f) + " = new int[" + std::to_string(f + 1) + "];\n";
        // The line test cuts the last class short between methods, never inside one.
        for (int m = 0; m < 12 && line < lines; ++m) {
            s += "    // method " + std::to_string(m) + "\n"
                 "    public String method" + std::to_string(m) + "(int a, String b[]) throws IOException {\n"
                 "        int count = a * 2;\n"
                 "        String text = b[0].trim();\n"
                 "        Vector list = new Vector(count, 4);\n"
                 "        for (int i = 0; i < count; i++) {\n"
                 "            if (text.length() > i) list.addElement(text.substring(i, i + 1));\n"
                 "        }\n"
                 "        return helper(list, \"done\", count);\n"
                 "    }\n\n";
            line += 11;
        }
        s += "    public void run() { }\n}\n\n";
        line += 3;
        ++cls;
    }
    return s;
}

// Overwritten by each MedianMs call, so a caller copies it before starting the next series.
double g_best = 0;  // the fastest run of the last series

double MedianMs(const std::string& text, int level) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        // The reader copies the text before the clock starts, which keeps that copy out of the
        // measurement.
        TTextReader reader(text);
        // A fresh copy for each run, so nothing a parse does to its argument can reach the next
        // one.
        int l = level;
        auto start = std::chrono::steady_clock::now();
        TCompilationUnit* u = ParseJavaSource(reader, l, false);
        double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Released after the time is taken, so freeing the unit is not counted.
        u->Release();
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    g_best = ms[0];
    // Index 2 of five sorted times is the median.
    return ms[2];
}

// The scanner alone: every token of the text.
double ScanMs(const std::string& text, long& tokens) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        TTextReader reader(text);
        auto start = std::chrono::steady_clock::now();
        TJavaScanner s;
        s.Start(&reader);
        // Reset for each run, so the caller gets the count of one pass, including the step that
        // reaches tkEnd.
        tokens = 0;
        while (s.Code() != tkEnd) {
            s.NextToken();
            ++tokens;
        }
        s.Finish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

}  // namespace

int main() {
    std::string text = MakeSource(10000);
    // Counts real newlines, so the report shows the overshoot.
    long lines = std::count(text.begin(), text.end(), '\n');
    JavaSourceStartup();
    MedianMs(text, levelCalls);  // warm up
    long tokens = 0;
    double scan = ScanMs(text, tokens);
    double members = MedianMs(text, levelMembers);
    // Saved here because the level 6 series replaces g_best.
    double membersBest = g_best;
    double calls = MedianMs(text, levelCalls);
    double callsBest = g_best;
    std::printf("completion_parse_bench: %ld lines, %zu bytes\n", lines, text.size());
    std::printf("scanner alone: %ld tokens, median of 5 %.2f ms\n", tokens, scan);
    std::printf("level 4 (declarations): median of 5 %.2f ms (best %.2f)\n", members, membersBest);
    std::printf("level 6 (locals and calls): median of 5 %.2f ms (best %.2f)\n", calls, callsBest);
    std::printf("ms=%.2f\n", calls);
    JavaSourceShutdown();
    return 0;
}
