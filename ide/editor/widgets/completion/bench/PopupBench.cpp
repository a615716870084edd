// From the "." key to the member list shown, through the real widgets
// offscreen: a 10,000-line Java file with 50 imports open in an edit control,
// "." typed as a key (the keymap's CodeCompletion('.')), the pending list
// served as the worker's after-parse call serves it (the parse of the edited
// text included), the popup shown. The parse delay the user waits for is the
// option's time and is not counted. Median of 20; last line "ms=<median>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/editor/widgets/completion/CompletionCommands.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"

namespace fs = std::filesystem;
using namespace ide;

namespace {

// Each package goes with the row of kClasses at the same index; 5 packages of 10 classes make the
// 50 imports.
const char* const kPackages[] = {"java.util", "java.io", "java.net", "java.text", "java.util.zip"};
const char* const kClasses[][10] = {
    {"ArrayList", "HashMap", "List", "Map", "Vector", "Hashtable", "Iterator", "LinkedList", "TreeMap", "Set"},
    {"File", "InputStream", "OutputStream", "Reader", "Writer", "IOException", "BufferedReader", "PrintStream",
     "FileInputStream", "StringReader"},
    {"URL", "Socket", "ServerSocket", "URI", "InetAddress", "URLConnection", "DatagramSocket", "HttpURLConnection",
     "URLEncoder", "URLDecoder"},
    {"DateFormat", "NumberFormat", "MessageFormat", "SimpleDateFormat", "DecimalFormat", "Collator", "Format",
     "ParseException", "ChoiceFormat", "FieldPosition"},
    {"ZipFile", "ZipEntry", "ZipInputStream", "ZipOutputStream", "CRC32", "Adler32", "Deflater", "Inflater",
     "GZIPInputStream", "GZIPOutputStream"},
};

// The file; the caret line (1-based) holds "        s" at its end.
std::string Generate(int& caretLine) {
    std::string t = "package bench;\n\n";
    // Number of the next line to be written, counted from 1: the package line and the blank one
    // are 1 and 2. The imports take 3 to 52, the blank line and the class header 53 and 54, so the
    // methods start at 55. Every text added below must advance it by its own line count, or
    // caretLine points to the wrong place.
    int line = 3;
    for (int p = 0; p < 5; ++p)
        for (int c = 0; c < 10; ++c, ++line) t += std::string("import ") + kPackages[p] + "." + kClasses[p][c] + ";\n";
    t += "\npublic class Big {\n";
    line += 2;
    int method = 0;
    while (line < 10000) {
        t += "    public int method" + std::to_string(method) + "(int a, String b) {\n";
        t += "        ArrayList list = new ArrayList();\n";
        t += "        int x = a + b.length();\n";
        t += "        list.add(b);\n";
        t += "        return x * 2 + list.size();\n";
        t += "    }\n\n";
        line += 7;
        // True once, after 700 methods of 7 lines: line is then 55 + 4900 = 4955, so the "s"
        // stands on 4956, near the middle of the file. Filling goes on until line reaches 10006,
        // where the closing brace goes.
        if (++method == 700) {
            t += "    void here(String s) {\n        s\n    }\n\n";
            caretLine = line + 1;
            line += 4;
        }
    }
    t += "}\n";
    return t;
}

}  // namespace

int main() {
    ui::InitApplication();
    static ui::QtDispatcher dispatcher;
    platform::SetMainDispatcher(&dispatcher);
    editor::EdSetLibraryDirectory(TWEDIT_DIR);
    editor::EditorsAddRef();
    ants::RegisterFileNodes();
    auto hill = std::make_unique<ants::TAntHill>();
    auto manager = std::make_unique<ants::TDirectoryManager>();
    manager->ConnectZipSystem();
    fs::path dir = fs::temp_directory_path() / ("tw-popup-bench-" + std::to_string(::getpid()));
    // The folder matches "package bench;", so dir itself, not this folder, is the source path
    // given to the resolver below.
    fs::create_directories(dir / "bench");
    int caretLine = 0;
    std::string text = Generate(caretLine);
    fs::path file = dir / "bench" / "Big.java";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its node is asked for.
    std::ofstream(file, std::ios::binary) << text;
    editor::completion::TResolverPaths paths;
    paths.SourcePath = ToInternalPath(dir.string());
    paths.ClassPath = ToInternalPath(TW_JDK_STUBS);
    editor::completion::SetResolverPathsProvider([paths] { return paths; });

    auto* node = dynamic_cast<ants::TAnt_JavaFile*>(hill->Factory().GetAnt(file.string()));
    // Paired with DecUsage at the end, which comes after the control and the view on this node's
    // buffer are gone.
    node->IncUsage();
    editor::TEditBuffer* buffer = node->GetEditBuffer();
    ui::Form form;
    form.SetBounds(0, 0, 900, 700);
    auto* control = new editor::TEditControl(&form);
    control->SetBounds(0, 0, 900, 700);
    auto view = std::make_unique<editor::TEditView>(buffer);
    control->SetView(view.get());
    form.Show();
    ui::ProcessEvents();
    auto& commands = editor::TCompletionCommands::Instance();
    commands.Install();
    auto& engine = editor::completion::GetKenwiseful();
    // Background research is off, so the loop itself drives the engine through RePopPending.
    engine.PreResearch = false;

    std::vector<double> times;
    size_t entries = 0;
    double cold = 0;
    int lines = std::count(text.begin(), text.end(), '\n');
    for (int run = 0; run < 21; ++run) {
        // Eight spaces and the "s" fill columns 1 to 9, so column 10 is right behind the "s".
        control->GotoPos(caretLine, 10);
        control->UpdateScreen(false);
        ui::ProcessEvents();
        // The clock starts after the caret move and its repaint have been processed, so their cost
        // stays out of the result.
        auto t0 = std::chrono::steady_clock::now();
        ui::input::TypeChar(*control, '.');
        ui::ProcessEvents();         // the posted request: the list is pending
        engine.RePopPending();       // what the worker's after-parse call does
        ui::ProcessEvents();
        bool shown = commands.MemberPopup() && commands.MemberPopup()->Visible();
        auto t1 = std::chrono::steady_clock::now();
        // A time taken without a visible list would measure nothing, so the first miss ends the
        // run with an error code and no "ms=" line.
        if (!shown) {
            std::fprintf(stderr, "no list shown (run %d)\n", run);
            return 1;
        }
        entries = commands.MemberPopup()->Entries().size();
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (run == 0) cold = ms;  // the library classes read for the first time
        else times.push_back(ms);
        // Escape closes the popup before Backspace takes the typed dot out again. Without this the
        // next run would type its dot in front of the old one and ask for a list at "s..".
        ui::input::PressKey(*control, ui::keys::Escape);
        ui::input::PressKey(*control, ui::keys::Back);
        ui::ProcessEvents();
    }
    // Sorting puts the best time first and the worst last. Of the 20 warm times, index 10 is taken
    // as the median, the upper of the two middle values; the cold first run is reported
    // separately.
    std::sort(times.begin(), times.end());
    std::printf("completion popup: %d lines, 50 imports, %zu entries; first %.2f ms; then median %.2f ms, best %.2f ms, "
                "worst %.2f ms\n",
                lines, entries, cold,
                times[times.size() / 2], times.front(), times.back());
    std::printf("ms=%.2f\n", times[times.size() / 2]);
    // Teardown runs from the users to what they use: the popups and the hook go while their
    // control still exists, pending events are drained, then the control goes before its view and
    // the view before the node's buffer is released.
    commands.Uninstall();
    ui::ProcessEvents();
    delete control;
    view.reset();
    node->DecUsage();
    editor::completion::SetResolverPathsProvider({});
    manager.reset();
    hill.reset();
    editor::EditorsRelease();
    fs::remove_all(dir);
    return 0;
}
