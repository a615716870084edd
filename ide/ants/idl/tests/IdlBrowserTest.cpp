// An IDL file of the sample project in a real browser window (offscreen):
// selecting its row shows the file in the editor and its declarations in the
// structure pane, from the Java-side parser over the bridge.
#include "IdlFixture.h"

#include <unistd.h>

#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/Keyboard.h"
#include "ide/util/PathForm.h"

using namespace ide::ants;
using namespace idltest;
namespace fs = std::filesystem;

namespace {

// Holds a struct, an enum, an exception, a typedef, interfaces and a constant, in an order other
// than the one the test expects in the tree, so sorting by name shows. Clock stands outside the
// module, which gives the tree two top-level rows.
const char* kShop =
    "// The shop's remote interfaces.\n"
    "module shop {\n"
    "  struct Item { string name; long count; };\n"
    "  enum Kind { food, tool, book };\n"
    "  exception SoldOut { string name; };\n"
    "  typedef sequence<Item> Items;\n"
    "  interface Stock {\n"
    "    readonly attribute long size;\n"
    "    Item find(in string name) raises (SoldOut);\n"
    "    Items all();\n"
    "  };\n"
    "  interface Till : Stock {\n"
    "    void sell(in string name, in long count) raises (SoldOut);\n"
    "    oneway void close();\n"
    "  };\n"
    "  const long MaxItems = 100;\n"
    "};\n"
    "interface Clock { long long now(); };\n";

// Collects the texts of the tree's present rows, so a text's place in the result is also the row
// index its provider uses. A tree without a provider gives an empty list, which lets the test poll
// before the structure arrives.
std::vector<std::string> Rows(ide::TMVCTree& tree) {
    std::vector<std::string> out;
    ide::ITreeProvider* p = tree.GetProvider();
    for (int i = 0; p && i < p->GetStates()->GetCount(); ++i) {
        ide::ComPtr<ide::ITreeNodeState> s = p->GetStates()->Get(i);
        out.push_back(s->GetNode()->GetText());
    }
    return out;
}

class IdlBrowser : public ::testing::Test {
protected:
    // The VM comes first because the IDL structure is parsed on the Java side.
    void SetUp() override {
        TestVM();
        AcquireIdeIDLStructure();
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        ide::editor::Binding().editorOptions->SetKeymap(0);
        ide::editor::KbdSelectKeymap(0);
        // The process id keeps simultaneous runs apart; a tree left by an earlier run with the
        // same id is removed before the copy.
        dir = fs::temp_directory_path() / ("tw-idl-browser-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::copy(TW_SAMPLES_DIR, dir, fs::copy_options::recursive);
        {
            // This temporary stream closes at the end of the statement, and jpr at the end of the
            // block, so both files are written out before the browser opens the project.
            std::ofstream(dir / "src/sample/Shop.idl", std::ios::binary) << kShop;
            // The IDL file joins the project at its top level.
            std::ofstream jpr(dir / "sample.jpr", std::ios::binary | std::ios::app);
            jpr << "#33=.\\src\\sample\\Shop.idl\r\nsys[33].Parent=0\r\n";
        }
        RegisterFileNodes();
        RegisterIdlNodes();
        hill = std::make_unique<TAntHill>();
        hill->SetProgramDirectory(ide::ToInternalPath(dir.string()));
        ide::browser::BrowserHost() = {};
        // Looks the browser up at each call, so it gives null until the test has made one.
        ide::browser::BrowserHost().currentBrowser = [this] { return browser.get(); };
    }
    // The browser goes before the hill whose nodes it shows, the hook before the fixture it
    // captures, and the files last.
    void TearDown() override {
        browser.reset();
        ide::browser::BrowserHost() = {};
        hill.reset();
        ide::editor::EditorsRelease();
        ReleaseIdeIDLStructure();
        fs::remove_all(dir);
    }
    fs::path dir;
    TDirectoryManager dirs;
    std::unique_ptr<TAntHill> hill;
    std::unique_ptr<ide::browser::TBrowseForm> browser;
};

TEST_F(IdlBrowser, SelectingTheFileFillsTheStructurePane) {
    browser = std::make_unique<ide::browser::TBrowseForm>("file:///" + ide::ToInternalPath((dir / "sample.jpr").string()));
    browser->SetBounds(40, 40, 1000, 760);
    browser->Show();
    browser->Activate();
    ui::ProcessEvents();
    auto& context = *browser->Intf().CurrentContextObject();
    std::vector<std::string> projectRows = Rows(context.NavigationTree());
    EXPECT_NE(std::find(projectRows.begin(), projectRows.end(), "Shop.idl"), projectRows.end())
        << ::testing::PrintToString(projectRows);
    TAnt* node = hill->Factory().GetAnt((dir / "src/sample/Shop.idl").string());
    ASSERT_TRUE(dynamic_cast<TAnt_IDLFile*>(node));
    ASSERT_TRUE(browser->Intf().SelectUrl(node->URL(), ide::browser::kSelSearchTrees, true));
    std::vector<std::string> rows;
    // The structure arrives while events are processed, so the test pumps them and sleeps 10 ms
    // between tries, 200 times or some two seconds; the first filled list ends the wait.
    for (int i = 0; i < 200 && rows.empty(); ++i) {
        ui::ProcessEvents();
        rows = Rows(context.StructureTree());
        if (rows.empty()) ::usleep(10000);
    }
    // The top-level declarations by name, each opened one level.
    EXPECT_EQ(rows, (std::vector<std::string>{"Clock", "now", "shop", "Item", "Items", "Kind", "MaxItems", "SoldOut",
                                              "Stock", "Till"}));
    // The interfaces opened as well, the lower one first so the upper row stays put.
    for (const char* open : {"Till", "Stock"}) {
        // Read again on each pass, so that the index given to ExpandAll fits the tree as it now
        // stands.
        rows = Rows(context.StructureTree());
        auto at = std::find(rows.begin(), rows.end(), open);
        ASSERT_NE(at, rows.end()) << open;
        context.StructureTree().GetProvider()->ExpandAll(static_cast<int>(at - rows.begin()));
    }
    ui::ProcessEvents();
    rows = Rows(context.StructureTree());
    // Checks presence only, not order or how often a name occurs.
    for (const char* want : {"size", "find", "all", "sell", "close", "name", "count"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want << " in " << ::testing::PrintToString(rows);
    ui::ProcessEvents();
    browser->Grab().SavePng(TW_IDL_DOCS "/browser-idl-structure.png");
}

}  // namespace
