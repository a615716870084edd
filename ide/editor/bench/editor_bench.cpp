// Speed figures of the editor layer (not a test): open a 100 MB Java file
// through an editor buffer (file system, kernel load, options), colour
// every line with the Java highlighter, as painting the whole file would,
// and reload it from disk.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"

using namespace ide::editor;

namespace {

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Java text of about `bytes` bytes: a class body repeated.
std::string JavaText(size_t bytes) {
    const std::string unit =
        "/**\r\n * A documented method.\r\n */\r\n"
        "    public static int method(int a, String s) throws Exception {\r\n"
        "        int x = 0x1F + 08 + 1.5e-3f; // a comment\r\n"
        "        if (s != null && s.length() > a) { return s.charAt(a); }\r\n"
        "        /* block\r\n           comment */ return \"text \\\" quoted\".length() + x;\r\n"
        "    }\r\n";
    std::string t = "package bench;\r\npublic class Big {\r\n";
    while (t.size() < bytes) t += unit;
    return t + "}\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    std::string file = dir + "/EditorBench.java";
    std::string text = JavaText(100u << 20);
    std::ofstream(file, std::ios::binary) << text;
    EditorsAddRef();
    {
        auto t0 = std::chrono::steady_clock::now();
        TEditBuffer b(nullptr, true, "", file);
        double open = Seconds(t0);
        EkView* v = b.MasterView();
        char cells[EK_MAX_COLUMN + 2];
        EkAttrRun runs[256];
        EkDisplayLine d{};
        d.text = cells;
        d.textCapacity = sizeof cells;
        d.runs = runs;
        d.runCapacity = 256;
        int32_t lines = b.KernelState().lineCount;
        long runCount = 0;
        t0 = std::chrono::steady_clock::now();
        for (int32_t n = 1; n <= lines; ++n) {
            d.runCount = 0;
            Binding().kernel->GetDisplayLine(&d, n, v);
            runCount += d.runCount;
        }
        double colour = Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        b.Reload();
        double reload = Seconds(t0);
        double mb = static_cast<double>(text.size()) / 1e6;
        std::printf("open %.1f MB, %d lines: %.3f s (%.0f MB/s)\n", mb, lines, open, mb / open);
        std::printf("colour every line: %.3f s (%.0f MB/s), %ld runs\n", colour, mb / colour, runCount);
        std::printf("reload: %.3f s (%.0f MB/s)\n", reload, mb / reload);
    }
    EditorsRelease();
    std::filesystem::remove(file);
    return 0;
}
