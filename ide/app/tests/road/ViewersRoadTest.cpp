// The viewers as a user reaches them: the sample's HTML page opens in the
// browser's page view, the tab row switches it to its source and back, a
// link followed from the keyboard opens the project's source in the editor,
// and File | Print of that source writes the print job (to a PDF here) on
// the page chosen in File | Printer Setup.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "RoadHarness.h"

using namespace road;

namespace {

Query Kind(const std::string& kind, const std::string& text = "") {
    Query q;
    q.kind = kind;
    q.text = text;
    return q;
}

bool Shown(Session& s, const std::string& kind) {
    for (const Widget& w : s.Widgets())
        if (w.kind == kind && w.width > 50) return true;
    return false;
}

TEST(ViewersRoad, ThePageSwitchesToItsSourceAndALinkOpensTheSource) {
    SessionOptions o;
    o.open = {"sample.jpr", "doc/calc.html"};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    auto page = s.WaitFor(Kind("ui::HtmlView"), 20s);
    ASSERT_TRUE(page) << "the page is not shown";
    auto strip = s.WaitFor(Kind("ide::controls::TTabStrip", "View | Source"));
    ASSERT_TRUE(strip) << "no View and Source tabs";
    s.Screenshot("viewers-page.png");

    // "Source" is the second tab; "View" the first (each at least 24 pixels wide).
    s.ClickAt(strip->x + 75, strip->CenterY());
    ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "calc.html") == std::optional<std::string>("<html>"); }))
        << "the source page does not show the file";
    EXPECT_TRUE(Session::WaitUntil([&] { return !Shown(s, "ui::HtmlView"); }));
    s.Screenshot("viewers-source.png");
    s.ClickAt(strip->x + 10, strip->CenterY());
    ASSERT_TRUE(s.WaitFor(Kind("ui::HtmlView"))) << "back to the page";

    // The fourth link of the page is Main.java: Tab moves from link to link, Return follows it.
    page = s.Find(Kind("ui::HtmlView"));
    ASSERT_TRUE(page);
    s.ClickAt(page->x + page->width - 40, page->y + page->height - 40);
    for (int i = 0; i < 4; ++i) s.Key("Tab");
    s.Key("Return");
    EXPECT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "Main.java") == std::optional<std::string>("package sample.calc;"); }, 10s))
        << "the link did not open Main.java";
    s.Screenshot("viewers-link-followed.png");
}

// A print job writes its file as it goes: the file is whole once its
// trailer ends it.
bool WholePdf(const std::string& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto end = data.find_last_not_of("\r\n");
    return data.size() > 1000 && end != std::string::npos && end >= 4 && data.compare(end - 4, 5, "%%EOF") == 0;
}

TEST(ViewersRoad, PrintingTheSourceFromTheMenuWritesThePages) {
    SessionOptions o;
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    // No printer here: the job goes to a PDF file.
    std::string pdf = (std::filesystem::temp_directory_path() / ("tw-road-print-" + std::to_string(::getpid()) + ".pdf")).string();
    std::filesystem::remove(pdf);
    o.env["TW_PRINT_TO_FILE"] = pdf;
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 20s));
    auto editor = s.Find(Kind("ide::editor::TEditControl"));
    ASSERT_TRUE(editor);
    s.ClickAt(editor->x + 200, editor->y + 20);
    ASSERT_TRUE(s.ClickMenu("File", "Print...")) << "no File | Print...";
    auto ok = s.WaitFor([] {
        Query q;
        q.window = "Print Selection";
        q.kind = "ui::Button";
        q.text = "OK";
        return q;
    }());
    ASSERT_TRUE(ok) << "no Print Selection dialog";
    s.Screenshot("viewers-print-dialog.png");
    s.Click(*ok);
    EXPECT_TRUE(Session::WaitUntil([&] { return WholePdf(pdf); }, 20s));
    std::string text;
    EXPECT_EQ(s.RunTool({"pdftotext", "-layout", pdf, "-"}, &text), 0);
    EXPECT_NE(text.find("package sample.calc;"), std::string::npos) << text.substr(0, 400);
    std::filesystem::remove(pdf);
}

// File | Printer Setup runs the printer dialog; the page chosen there is the
// page of the next print.
TEST(ViewersRoad, PrinterSetupChoosesThePageOfTheNextPrint) {
    SessionOptions o;
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    std::string pdf = (std::filesystem::temp_directory_path() / ("tw-road-setup-" + std::to_string(::getpid()) + ".pdf")).string();
    std::filesystem::remove(pdf);
    o.env["TW_PRINT_TO_FILE"] = pdf;
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 20s));
    auto named = [](const std::string& window, const std::string& kind, const std::string& name, const std::string& text = "") {
        Query q;
        q.window = window;
        q.kind = kind;
        q.name = name;
        q.text = text;
        return q;
    };
    ASSERT_TRUE(s.ClickMenu("File", "Printer Setup...")) << "no File | Printer Setup...";
    ASSERT_TRUE(s.WaitFor(named("", "Window", "QPrintDialog"))) << "no printer setup dialog";
    s.Screenshot("printer-setup.png");
    // The printer's properties: landscape.
    ASSERT_TRUE(s.ClickOn(named("Print", "QPushButton", "properties")));
    ASSERT_TRUE(s.WaitFor(named("", "Window", "QPrintPropertiesDialog")));
    // A radio button takes clicks on its circle and its text only.
    ASSERT_TRUE(Session::WaitUntil([&] {
        auto r = s.Find(named("Printer Properties", "QRadioButton", "landscape"));
        if (r && !r->checked) s.ClickAt(r->x + 8, r->CenterY());
        std::this_thread::sleep_for(300ms);
        r = s.Find(named("Printer Properties", "QRadioButton", "landscape"));
        return r && r->checked;
    })) << "landscape not chosen";
    s.Screenshot("printer-setup-landscape.png");
    ASSERT_TRUE(s.ClickOn(named("Printer Properties", "QPushButton", "", "OK")));
    ASSERT_TRUE(s.WaitGone(named("", "Window", "QPrintPropertiesDialog")));
    ASSERT_TRUE(s.ClickOn(named("Print", "QPushButton", "", "Print")));
    ASSERT_TRUE(s.WaitGone(named("", "Window", "QPrintDialog")));
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "the setup printed";

    auto editor = s.Find(Kind("ide::editor::TEditControl"));
    ASSERT_TRUE(editor);
    s.ClickAt(editor->x + 200, editor->y + 20);
    ASSERT_TRUE(s.ClickMenu("File", "Print..."));
    ASSERT_TRUE(s.ClickOn(named("Print Selection", "ui::Button", "", "OK"))) << "no Print Selection dialog";
    ASSERT_TRUE(Session::WaitUntil([&] { return WholePdf(pdf); }, 20s));
    std::string info, text;
    ASSERT_EQ(s.RunTool({"pdfinfo", pdf}, &info), 0);
    double w = 0, h = 0;
    size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h), 2) << info;
    EXPECT_GT(w, h) << "not landscape: " << info;
    EXPECT_EQ(s.RunTool({"pdftotext", "-layout", pdf, "-"}, &text), 0);
    EXPECT_NE(text.find("package sample.calc;"), std::string::npos) << text.substr(0, 400);
    std::filesystem::remove(pdf);
}

}  // namespace
