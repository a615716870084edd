// Typing latency of the edit control (not a test): from a key event
// delivered to the widget to the end of its repaint, offscreen, with Java
// highlighting on, in a small file and in a 1,000,000-line file. Median and
// 99th percentile over 1,000 keystrokes each, once repainting the whole
// control after each key and once only what the key changed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ide/editor/EdKernel.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ui/Application.h"
#include "ui/Dialog.h"

using namespace ide::editor;

namespace {

std::string JavaLines(int lines) {
    std::string t = "package bench;\npublic class Big {\n";
    for (int i = 0; i < lines; ++i)
        t += "    public static int f" + std::to_string(i) + "(int a) { return a + " + std::to_string(i) +
             "; } // note\n";
    return t + "}\n";
}

void Measure(const std::string& path, const char* label, bool wholeControl) {
    TEditWindow* w = OpenEditorWindow(path, 2, 5);
    w->SetBounds(0, 0, 900, 700);
    w->Activate();
    TEditControl& e = w->Editor();
    e.SetFocus();
    ui::ProcessEvents();
    // The middle of the file, as a user would be.
    e.GotoPos(std::max(2, e.LineCount() / 2), 5, 8);
    ui::ProcessEvents();
    std::vector<double> us;
    const char* word = "value";
    ui::Rect all{0, 0, e.ClientWidth(), e.ClientHeight()};
    for (int i = 0; i < 1000; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        ui::input::TypeChar(e, word[i % 5]);
        if (wholeControl)
            ui::RepaintNow(e, all);
        else
            ui::ProcessEvents();  // the rows the key invalidated
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("%-24s %-14s lines %8d  median %7.0f us  p99 %7.0f us\n", label,
                wholeControl ? "whole control" : "changed rows", e.LineCount(), us[us.size() / 2],
                us[us.size() * 99 / 100]);
    delete w;
}

}  // namespace

int main(int argc, char** argv) {
    ui::InitApplication(argc, argv);
    EdSetLibraryDirectory(TWEDIT_DIR);
    EditorsAddRef();
    std::string dir = std::filesystem::temp_directory_path() / ("tw-typing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Small.java") << JavaLines(50);
    std::ofstream(dir + "/Big.java") << JavaLines(1'000'000);
    for (bool whole : {true, false}) {
        Measure(dir + "/Small.java", "small file", whole);
        Measure(dir + "/Big.java", "1,000,000-line file", whole);
    }
    EditorsRelease();
    std::filesystem::remove_all(dir);
    return 0;
}
