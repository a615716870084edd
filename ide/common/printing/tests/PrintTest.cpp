// Printing an editor view to a PDF file, read back with pdftotext: the
// header, line numbers and every line in order; wrapping; a margin that
// leaves no room is refused; the options dialog's margin rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "WidgetFixture.h"
#include "ide/common/printing/PrintSes.h"

using namespace ide::printing;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\f"), b = s.find_last_not_of(" \t\r\f");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

class PrintTest : public edtest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetPrintMessageHandler([this](const std::string& caption, const std::string& text) {
            messages.push_back(caption + ": " + text);
        });
    }
    void TearDown() override {
        SetPrintMessageHandler(nullptr);
        ui::SetPrintToFile("");
        WidgetTest::TearDown();
    }
    // Prints the window's view to a PDF; the text of the PDF (layout kept), or "" when none.
    std::string PrintToText(const TPrintOptions& options, const std::string& pdf, bool* printed = nullptr) {
        ui::SetPrintToFile(pdf);
        TPrintSession session;
        bool ok = session.Print(window->View(), window->Buffer()->FileName(), options, false, "DejaVu Sans Mono", 10);
        charsPerLine = session.CharsPerLine();
        if (printed) *printed = ok;
        if (!std::filesystem::exists(pdf)) return "";
        std::string txt = pdf + ".txt";
        std::string cmd = "pdftotext -layout '" + pdf + "' '" + txt + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return ReadFile(txt);
    }
    std::vector<std::string> messages;
    int charsPerLine = 0;
};

TEST_F(PrintTest, MainJavaWithHeaderAndLineNumbersHasEveryLineInOrder) {
    std::string source = ReadFile(std::string(TW_SAMPLES_DIR) + "/src/sample/calc/Main.java");
    Open("Main.java", source);
    TPrintOptions o;
    o.Header = true;
    o.LineNumbers = true;
    std::string pdf = Path("main.pdf");
    std::string text = PrintToText(o, pdf);
    ASSERT_FALSE(text.empty()) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(messages.empty());
    // The header: the file name and the page number.
    EXPECT_NE(text.find("Main.java"), std::string::npos);
    EXPECT_NE(text.find("Page 1"), std::string::npos);
    // Every line of the file, numbered, in order.
    std::istringstream lines(source);
    std::string line;
    size_t at = 0;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        std::string number = std::to_string(n) + ":";
        size_t p = text.find(number, at);
        ASSERT_NE(p, std::string::npos) << "line number " << n;
        at = p + number.size();
        std::string t = Trim(line);
        if (t.empty()) continue;
        // pdftotext keeps runs of blanks only roughly: compare the first word.
        std::string word = t.substr(0, t.find(' '));
        size_t q = text.find(word, at);
        ASSERT_NE(q, std::string::npos) << "line " << n << ": " << t;
        ASSERT_LT(q - at, 200u) << "line " << n << " is not where it belongs: " << t;
        at = q + word.size();
    }
    EXPECT_EQ(n, 85);
    // Page 1 as a picture for the documentation.
    std::filesystem::create_directories(TW_SHOT_DIR);
    std::string png = std::string(TW_SHOT_DIR) + "/print-main-page1";
    std::string cmd = "pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(png + ".png"));
}

TEST_F(PrintTest, LongLinesWrapAtBlanksOrHardAtTheLimit) {
    std::string longWord(200, 'x');
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i % 10) + " ";
    Open("Long.txt", longWord + "\n" + words + "\nend\n");
    TPrintOptions o;
    o.SyntaxPrint = false;
    std::string text = PrintToText(o, Path("long.pdf"));
    ASSERT_GT(charsPerLine, 0);
    ASSERT_LT(charsPerLine, 200);
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!Trim(l).empty()) out.push_back(Trim(l));
    ASSERT_GE(out.size(), 4u);
    // One token longer than the page: cut hard at the limit.
    EXPECT_EQ(out[0], std::string(charsPerLine, 'x'));
    size_t xs = 0;
    size_t i = 0;
    for (; i < out.size() && out[i].find_first_not_of('x') == std::string::npos; ++i) xs += out[i].size();
    EXPECT_EQ(xs, 200u);
    // Words: every piece ends at a whole word.
    for (; i < out.size() && out[i] != "end"; ++i) {
        std::string last = out[i].substr(out[i].find_last_of(' ') + 1);
        EXPECT_EQ(last.size(), 5u) << out[i];
        EXPECT_EQ(last.rfind("word", 0), 0u) << out[i];
    }
    EXPECT_EQ(out.back(), "end");
}

TEST_F(PrintTest, AMarginThatLeavesNoRoomIsRefusedWithAMessage) {
    Open("Small.txt", "one\ntwo\n");
    TPrintOptions o;
    o.LineNumbers = true;
    o.SetLeftMargin(99);
    ASSERT_EQ(o.LeftMargin, 99);
    bool printed = true;
    std::string text = PrintToText(o, Path("none.pdf"), &printed);
    EXPECT_FALSE(printed);
    EXPECT_TRUE(text.empty());  // the job was dropped, no file is left
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("no room for text"), std::string::npos) << messages[0];
}

TEST_F(PrintTest, CancelStopsTheJob) {
    std::string many;
    for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + "\n";
    Open("Many.txt", many);
    ui::SetPrintToFile(Path("cancel.pdf"));
    TPrintSession session;
    int seen = 0;
    session.OnLine = [&](TPrintSession& s, int line) {
        seen = line;
        if (line == 5) s.StatusDialog()->cancelBtn.Click();
    };
    EXPECT_FALSE(session.Print(window->View(), "Many.txt", {}, false, "DejaVu Sans Mono", 10));
    EXPECT_EQ(seen, 5);
    EXPECT_FALSE(std::filesystem::exists(Path("cancel.pdf")));
}

TEST_F(PrintTest, DialogLoadsAndSavesOptionsAndKeepsAMarginOutOfRange) {
    TPrintSelDlg dlg;
    TPrintOptions o;
    o.LeftMargin = 4;
    dlg.LoadOptions(o, "/home/user/projects/very/long/folder/names/src/sample/calc/Main.java", false);
    EXPECT_TRUE(dlg.cbSyntaxPrint.Checked());
    EXPECT_TRUE(dlg.cbWrapLines.Checked());
    EXPECT_FALSE(dlg.cbHeader.Checked());
    EXPECT_FALSE(dlg.cbSelectedText.Checked());
    EXPECT_NE(dlg.lbFileName.Caption().find("Main.java"), std::string::npos);
    EXPECT_EQ(dlg.ebMargin.Text(), "4");
    dlg.cbHeader.SetChecked(true);
    dlg.ebMargin.SetText("100");
    EXPECT_FALSE(dlg.SaveOptions(o));
    EXPECT_TRUE(o.Header);
    EXPECT_EQ(o.LeftMargin, 4);  // 100 is out of range: the old margin stays
    dlg.ebMargin.SetText("12");
    dlg.SaveOptions(o);
    EXPECT_EQ(o.LeftMargin, 12);
    dlg.ebMargin.SetText("twelve");
    EXPECT_THROW(dlg.SaveOptions(o), std::invalid_argument);
    dlg.EnableOptions(false);
    EXPECT_FALSE(dlg.cbHeader.Enabled());
}

TEST_F(PrintTest, TheSelectedBlockPrintsOnlyItsLines) {
    Open("Block.txt", "first line\nsecond line\nthird line\nfourth line\nfifth line\n");
    auto& e = window->Editor();
    // A block from the middle of line 2 to the start of line 4, marked as a user marks it.
    e.GotoPos(2, 8);
    Key(ui::keys::Down, ui::ssShift);
    Key(ui::keys::Down, ui::ssShift);
    Key(ui::keys::Home, ui::ssShift);
    ASSERT_NE(e.BlockBegin(), 0);
    ui::SetPrintToFile(Path("block.pdf"));
    TPrintSession session;
    TPrintOptions o;
    ASSERT_TRUE(session.Print(window->View(), "Block.txt", o, true, "DejaVu Sans Mono", 10));
    std::string txt = Path("block.pdf") + ".txt";
    ASSERT_EQ(std::system(("pdftotext -layout '" + Path("block.pdf") + "' '" + txt + "'").c_str()), 0);
    std::vector<std::string> out;
    std::istringstream in(ReadFile(txt));
    for (std::string l; std::getline(in, l);)
        if (!Trim(l).empty()) out.push_back(Trim(l));
    // Line 2 from the block's start (in its own column), line 3 whole; a block
    // that ends at column 1 leaves its last line out.
    EXPECT_EQ(out, (std::vector<std::string>{"line", "third line"}));
}

}  // namespace
