// A browser window on a copy of the sample project, shown offscreen, with the
// editor subsystem started and the host's hooks recording what they are asked.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ide/ants/AntHill.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/AntProject.h"
#include "ide/browser/AntTreeNode.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/Keyboard.h"
#include "ide/util/PathForm.h"
#include "ui/Application.h"

namespace browsertest {

namespace fs = std::filesystem;
using namespace ide::browser;

// Gives each test its own copy of the samples, its own hill and a freshly filled host. A test
// calls Open first, since the helpers for the tree, project and editor go through the browser it
// makes. The host's hooks read and write the fixture's fields, so a test steers the browser by
// setting compiling or saveAnswer and checks what it was asked through the recorded fields.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        ide::editor::Binding().editorOptions->SetKeymap(0);
        ide::editor::KbdSelectKeymap(0);
        dir = fs::temp_directory_path() /
              ("tw-browser-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(TW_SAMPLES_DIR, dir, fs::copy_options::recursive);
        hill = std::make_unique<ide::ants::TAntHill>();
        ide::ants::RegisterFileNodes();  // as the program does: sources are text nodes with buffers
        hill->SetProgramDirectory(ide::ToInternalPath(dir.string()));
        TBrowserHost& h = BrowserHost();
        h = {};
        // Read at each call, so a test can start and end a compile while the window is open.
        h.isCompiling = [this] { return compiling; };
        h.currentBrowser = [this] { return browser.get(); };
        h.closed = [this](TBrowseForm&) { ++closedCount; };
        h.showError = [this](const std::string& e) { errors.push_back(e); };
        // Leaves ticked as the browser passed it; only the answer varies, and false stands for
        // Cancel.
        h.chooseFilesToSave = [this](const std::vector<std::string>& names, std::vector<bool>& ticked) {
            askedToSave = names;
            return saveAnswer;
        };
        MessageLines().Clear();
        // A test may leave a lambda over its own locals here, so it is dropped before the next
        // test adds messages.
        MessageLines().ShowPosition = nullptr;
    }
    void TearDown() override {
        // The browser goes first, while the host's hooks, the hill and the editor layer it uses
        // still exist.
        browser.reset();
        MessageLines().Clear();
        BrowserHost() = {};
        hill.reset();
        ide::editor::EditorsRelease();
        fs::remove_all(dir);
    }
    std::string ProjectUrl() const { return "file:///" + ide::ToInternalPath((dir / "sample.jpr").string()); }
    std::string FileUrl(const std::string& rel) const {
        return "moxet:java//" + ide::ToInternalPath((dir / rel).string());
    }
    // A second call builds the new form before the old one is destroyed, and references to the old
    // one then dangle; reset browser first when the two must not overlap.
    TBrowseForm& Open() {
        browser = std::make_unique<TBrowseForm>(ProjectUrl());
        browser->SetBounds(40, 40, 1000, 640);
        browser->Show();
        browser->Activate();
        ui::ProcessEvents();
        return *browser;
    }
    TBrowserBaseContext& Context() { return *browser->Intf().CurrentContextObject(); }
    ide::ants::TAnt_Project* Project() { return browser->Intf().GetProject(); }
    // The navigation rows' texts, in order.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        // Without a provider the list stays empty. An index in the result is also the tree's row
        // number, which ClickRow relies on.
        ide::ITreeProvider* p = Context().NavigationTree().GetProvider();
        for (int i = 0; p && i < p->GetStates()->GetCount(); ++i) {
            ide::ComPtr<ide::ITreeNodeState> s = p->GetStates()->Get(i);
            out.push_back(s->GetNode()->GetText());
        }
        return out;
    }
    // The text must match exactly and the first of equal rows wins; -1 means no such row, so check
    // it before clicking.
    int RowOf(const std::string& text) {
        auto rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == text) return static_cast<int>(i);
        return -1;
    }
    // Clicks a row of the navigation tree as a user would.
    void ClickRow(int row) {
        ide::TMVCTree& t = Context().NavigationTree();
        // Scrolling to the top first makes the row's place independent of earlier scrolling. A
        // text rectangle with left 20, top 32 and bottom 48 is clicked at 23, 40.
        t.SetTopRow(0);
        ui::Rect r = t.GetTextRect(row);
        ui::input::Click(t, r.left + 3, (r.top + r.bottom) / 2);
        ui::ProcessEvents();
    }
    // Null when no tab is current or the tab holds no editor.
    ide::views::TStockEditor* Editor() {
        TBrowserTab* t = browser->Intf().GetCurrentTab();
        return t ? t->Editor() : nullptr;
    }
    void Shot(const std::string& name, ui::Control& what) {
        ui::ProcessEvents();
        fs::create_directories(TW_SHOT_DIR);
        what.Grab().SavePng(std::string(TW_SHOT_DIR) + "/" + name + ".png");
    }

    fs::path dir;
    std::unique_ptr<ide::ants::TAntHill> hill;
    std::unique_ptr<TBrowseForm> browser;
    bool compiling = false;
    bool saveAnswer = false;
    int closedCount = 0;
    // errors grows with each report, while askedToSave holds only the latest question, so a test
    // clears it to prove that nothing was asked.
    std::vector<std::string> errors, askedToSave;
};

}  // namespace browsertest
