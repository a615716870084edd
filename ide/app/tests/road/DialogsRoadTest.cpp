// The IDE's own dialogs as a user drives them: buttons clicked with the
// mouse, Return and Escape, the Find dialog opened a second time, mnemonics
// (underlined, Alt+letter), the selected field text and the Tab order.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "RoadHarness.h"

using namespace road;

namespace {

// Relative to the sample's directory: the session opens the file by this path, and LineOf and the
// save test put SampleDir() before it to read the same file from disk.
const char* const kMain = "src/sample/calc/Main.java";

SessionOptions WithMain() {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    return o;
}

// Leaves every other field of Query at its default. The text is left out where a widget's contents
// vary, as for the combo boxes.
Query Q(const std::string& window, const std::string& kind, const std::string& text = "") {
    Query q;
    q.window = window;
    q.kind = kind;
    q.text = text;
    return q;
}

Query DialogWindow(const std::string& title) { return Q(title, "Window"); }

// The caret as the editor's status line shows it ("  48:  20").
std::optional<std::pair<int, int>> Caret(Session& s) { return s.ShownCaret("Main.java"); }

// Answers -1 while the status line shows no caret. No real line has that number, so a wait for one
// simply goes on polling.
int CaretLine(Session& s) {
    auto c = Caret(s);
    return c ? c->first : -1;
}

bool WaitCaretLine(Session& s, int line) {
    return Session::WaitUntil([&] { return CaretLine(s) == line; }, 5s);
}

// The editor of Main.java focused with the caret at (line, column).
void PlaceCaret(Session& s, int line, int column) {
    // ASSERT_TRUE returns from this helper alone, so after a failure here the calling function
    // still runs on; the failure is recorded against the test all the same.
    ASSERT_TRUE(s.EditorGoTo(line, column, "Main.java"));
    // The keys that follow start from this position, so the status line has to confirm it first. A
    // caret not shown yet compares unequal to the pair and keeps the wait going.
    ASSERT_TRUE(Session::WaitUntil([&] { return Caret(s) == std::make_pair(line, column); }, 5s));
}

// The first line (from 1) of Main.java on disk holding `text`.
int LineOf(Session& s, const std::string& text, int from = 1) {
    // Reads the file on disk, not the editor's text. A replacement that has not been saved
    // therefore does not move the answer: after "printVariables" became "showVariables" in the
    // editor, this still finds the line where it stood.
    std::string all = Session::ReadFile(s.SampleDir() + "/" + kMain);
    int n = 0;
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find('\n', at);
        std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (++n >= from && line.find(text) != std::string::npos) return n;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return -1;
}

// Sends the keys to whatever has the focus, so the editor must have it already. Gives no widget
// when the window has not appeared within 5 seconds; callers assert on that.
std::optional<Widget> Opened(Session& s, const std::string& keys, const std::string& title) {
    s.Key(keys);
    return s.WaitFor(DialogWindow(title), 5s);
}

// The combo boxes of a dialog from top to bottom.
std::vector<Widget> Combos(Session& s, const std::string& title) {
    auto all = s.FindAll(Q(title, "ui::ComboBox"));
    // Callers index the result by position: in Replace Text, 0 is the find field and 1 the replace
    // field. Sorting by `y` makes that hold whatever order FindAll answers in.
    std::sort(all.begin(), all.end(), [](const Widget& a, const Widget& b) { return a.y < b.y; });
    return all;
}

// The text of a dialog's first (top) combo box, "" when the dialog is gone.
std::string FieldText(Session& s, const std::string& title) {
    auto all = Combos(s, title);
    return all.empty() ? std::string() : all[0].text;
}

// Shared edges count as inside, so a widget lies inside itself. That lets the focus test succeed
// whether the focus is reported on the combo box or on a smaller widget within its bounds.
bool Inside(const Widget& inner, const Widget& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Compares with the rectangle `w` had when it was looked up, so the dialog must not move between
// that lookup and this call.
bool FocusIn(Session& s, const Widget& w) {
    return Session::WaitUntil([&] {
        auto f = s.FocusedWidget();
        return f && Inside(*f, w);
    }, 3s);
}

// ---- buttons clicked with the mouse ------------------------------------------------------

struct ClickCase {
    const char* name;
    // Opens the dialog the way a user does and fills it in; answers its window.
    std::function<std::optional<Widget>(Session&)> open;
    // The window that holds `button` and has to vanish after the click. In the prompt cases this
    // is "Confirm", not the Replace Text dialog that came before it.
    const char* title;
    const char* button;
    // What the user sees afterwards.
    std::function<void(Session&)> check;
};

// The caret goes to the top first, so the search meets the file's first match and a cancelled
// dialog can be checked against (1, 1). The text is typed without a click: it relies on the dialog
// opening with its field focused and any proposed word selected.
std::optional<Widget> OpenFind(Session& s, const std::string& text) {
    PlaceCaret(s, 1, 1);
    auto w = Opened(s, "ctrl+f", "Find Text");
    if (w) s.Type(text);
    return w;
}

std::optional<Widget> OpenReplace(Session& s, const std::string& find, const std::string& with, bool prompt) {
    PlaceCaret(s, 1, 1);
    auto w = Opened(s, "ctrl+r", "Replace Text");
    if (!w) return w;
    s.Type(find);
    // Tab goes from the find field straight to the replace field, an order that the last test in
    // these dialogs checks for itself.
    s.Key("Tab");
    s.Type(with);
    auto box = s.WaitFor(Q("Replace Text", "ui::CheckBox", "Prompt on replace"));
    // A click toggles the box, so it is clicked only when its state differs from the one wanted;
    // the state the dialog opens with does not matter.
    if (box && box->checked != prompt) s.Click(*box);
    return w;
}

std::optional<Widget> OpenGoto(Session& s, const std::string& line) {
    PlaceCaret(s, 1, 1);
    auto w = Opened(s, "ctrl+g", "Go to Line Number");
    if (w) s.Type(line);
    return w;
}

TEST(DialogsRoad, ButtonsClickedWithTheMouseCloseEachDialogWithItsEffect) {
    // Each case gets a session of its own in the loop below, so a replacement or a search text
    // from one case cannot affect the next.
    const std::vector<ClickCase> cases = {
        {"find OK", [](Session& s) { return OpenFind(s, "Interpreter"); }, "Find Text", "OK",
         [](Session& s) { EXPECT_TRUE(WaitCaretLine(s, LineOf(s, "Interpreter"))) << CaretLine(s); }},
        {"find Cancel", [](Session& s) { return OpenFind(s, "Interpreter"); }, "Find Text", "Cancel",
         [](Session& s) { EXPECT_EQ(Caret(s), std::make_pair(1, 1)); }},
        {"go to OK", [](Session& s) { return OpenGoto(s, "25"); }, "Go to Line Number", "OK",
         [](Session& s) { EXPECT_TRUE(WaitCaretLine(s, 25)) << CaretLine(s); }},
        {"go to Cancel", [](Session& s) { return OpenGoto(s, "25"); }, "Go to Line Number", "Cancel",
         [](Session& s) { EXPECT_EQ(Caret(s), std::make_pair(1, 1)); }},
        {"replace Single", [](Session& s) { return OpenReplace(s, "printVariables", "showVariables", false); }, "Replace Text",
         "Single",
         [](Session& s) {
             // Still finds the replaced line, because LineOf looks at the unsaved file on disk.
             // Waiting for the first replacement before looking at the second occurrence matters:
             // checked earlier, the second would be unchanged simply because nothing had happened
             // yet.
             int line = LineOf(s, "printVariables");
             EXPECT_TRUE(Session::WaitUntil([&] {
                 auto t = s.EditorLine(line, "Main.java");
                 return t && t->find("showVariables") != std::string::npos;
             }, 5s)) << s.EditorLine(line, "Main.java").value_or("?");
             int second = LineOf(s, "printVariables", line + 1);
             EXPECT_NE(s.EditorLine(second, "Main.java").value_or("").find("printVariables"), std::string::npos);
         }},
        {"replace Multiple", [](Session& s) { return OpenReplace(s, "printVariables", "showVariables", false); }, "Replace Text",
         "Multiple",
         [](Session& s) {
             // The second search starts one line below the first hit, so the list holds two
             // different lines. Each must show the new name and no longer the old one, which also
             // catches a line where just one of several occurrences was replaced.
             for (int line : {LineOf(s, "printVariables"), LineOf(s, "printVariables", LineOf(s, "printVariables") + 1)})
                 EXPECT_TRUE(Session::WaitUntil([&] {
                     auto t = s.EditorLine(line, "Main.java");
                     return t && t->find("showVariables") != std::string::npos && t->find("printVariables") == std::string::npos;
                 }, 5s)) << line << ": " << s.EditorLine(line, "Main.java").value_or("?");
         }},
        {"replace Cancel", [](Session& s) { return OpenReplace(s, "printVariables", "showVariables", false); }, "Replace Text",
         "Cancel",
         [](Session& s) {
             int line = LineOf(s, "printVariables");
             EXPECT_NE(s.EditorLine(line, "Main.java").value_or("").find("printVariables"), std::string::npos);
         }},
        {"replace prompt Yes",
         [](Session& s) -> std::optional<Widget> {
             if (!OpenReplace(s, "printVariables", "showVariables", true)) return std::nullopt;
             // Return accepts Replace Text, and with the prompt on this leads to the "Confirm"
             // window. That window is what the case hands back, so the loop clicks its button.
             s.Key("Return");
             return s.WaitFor(DialogWindow("Confirm"), 5s);
         },
         "Confirm", "Yes",
         [](Session& s) {
             int line = LineOf(s, "printVariables");
             EXPECT_TRUE(Session::WaitUntil([&] {
                 auto t = s.EditorLine(line, "Main.java");
                 return t && t->find("showVariables") != std::string::npos;
             }, 5s)) << s.EditorLine(line, "Main.java").value_or("?");
         }},
        {"replace prompt No",
         [](Session& s) -> std::optional<Widget> {
             if (!OpenReplace(s, "printVariables", "showVariables", true)) return std::nullopt;
             s.Key("Return");
             return s.WaitFor(DialogWindow("Confirm"), 5s);
         },
         "Confirm", "No",
         [](Session& s) {
             int line = LineOf(s, "printVariables");
             EXPECT_NE(s.EditorLine(line, "Main.java").value_or("").find("printVariables"), std::string::npos);
         }},
        {"about OK",
         [](Session& s) -> std::optional<Widget> {
             if (!s.ClickMenu("Help", "About...")) return std::nullopt;
             return s.WaitFor(DialogWindow("About Tarnwick"), 5s);
         },
         "About Tarnwick", "OK", [](Session&) {}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(WithMain());
        ASSERT_TRUE(s.Started()) << s.Error();
        ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
        auto dialog = c.open(s);
        ASSERT_TRUE(dialog) << "the dialog did not open";
        // The two other windows are left out of the placement check. With the numbers below, a
        // search dialog's centre must lie between 638 and 642 across, and its top between 341 and
        // 371, as 1024 / 3 is 341 in whole numbers.
        if (std::string(c.title) != "Confirm" && std::string(c.title) != "About Tarnwick") {
            // The search dialogs: centred across, their top a third down the screen.
            EXPECT_NEAR(dialog->CenterX(), 1280 / 2, 2);
            EXPECT_GE(dialog->y, 1024 / 3);
            EXPECT_LE(dialog->y, 1024 / 3 + 30);  // below the window manager's title bar
        }
        auto button = s.WaitFor(Q(c.title, "ui::Button", c.button));
        ASSERT_TRUE(button);
        s.Click(*button);
        // The window has to be gone before `check` runs, since the checks read the caret and lines
        // that the click leaves behind in the editor.
        EXPECT_TRUE(s.WaitGone(DialogWindow(c.title), 5s)) << "a click on " << c.button << " left the dialog open";
        c.check(s);
        EXPECT_TRUE(s.IdeRunning());
    }
}

// Closing the browser with a modified file asks which files to save.
TEST(DialogsRoad, SaveModifiedFilesButtonsClickedWithTheMouse) {
    // `clicks` are pressed in order, the last one ending the dialog. `saved` tells whether the
    // file on disk gets the edit, `closed` whether the browser goes away; "Select None" with "OK"
    // shows that the two are independent.
    struct Case {
        std::vector<std::string> clicks;
        bool saved, closed;
    };
    const std::vector<Case> cases = {
        {{"Cancel"}, false, false},
        {{"OK"}, true, true},
        {{"Select None", "OK"}, false, true},
        {{"Select None", "Select All", "OK"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks.front() + " .. " + c.clicks.back());
        Session s(WithMain());
        ASSERT_TRUE(s.Started()) << s.Error();
        ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
        std::string path = s.SampleDir() + "/" + kMain;
        // Taken before the edit, so the expected file can be stated exactly: "X" + before when it
        // is saved, `before` unchanged when it is not.
        std::string before = Session::ReadFile(path);
        PlaceCaret(s, 1, 1);
        s.Type("X");
        // The edit must have arrived before Alt+F4, or the browser would have no modified file to
        // ask about.
        ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "Main.java") == "Xpackage sample.calc;"; }, 5s));
        s.Key("alt+F4");
        ASSERT_TRUE(s.WaitFor(DialogWindow("Save Modified Files"), 10s)) << "closing the browser asked nothing";
        // The buttons act on the list: it is filled (every file ticked) first.
        ASSERT_TRUE(Session::WaitUntil([&] {
            auto box = s.Find(Q("Save Modified Files", "ListItem", "Main.java"));
            return box && box->checked;
        }, 10s));
        for (const std::string& button : c.clicks) {
            auto b = s.WaitSettled(Q("Save Modified Files", "ui::Button", button));
            ASSERT_TRUE(b) << button;
            s.Click(*b);
            // These two buttons leave the dialog open, so the tick is awaited before the next
            // click; otherwise "OK" could act on the old selection. The comparison gives the
            // wanted state: false after "Select None", true after "Select All".
            if (button == "Select None" || button == "Select All") {
                EXPECT_TRUE(Session::WaitUntil([&] {
                    auto box = s.Find(Q("Save Modified Files", "ListItem", "Main.java"));
                    return box && box->checked == (button == "Select All");
                }, 10s)) << button;
            }
        }
        EXPECT_TRUE(s.WaitGone(DialogWindow("Save Modified Files"), 30s));
        if (c.saved) {
            EXPECT_TRUE(Session::WaitUntil([&] { return Session::ReadFile(path) == "X" + before; }, 10s));
        } else {
            EXPECT_EQ(Session::ReadFile(path), before);
        }
        if (c.closed) {
            EXPECT_TRUE(s.WaitGone(Q("Main.java", "Window"), 10s)) << "the browser stayed open";
        } else {
            EXPECT_TRUE(s.Find(Q("Main.java", "Window"))) << "the browser closed although the question was cancelled";
        }
    }
}

// ---- keys -----------------------------------------------------------------------------

TEST(DialogsRoad, ReturnAndEscapeInGoToLineAndFindText) {
    Session s(WithMain());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));

    ASSERT_TRUE(OpenGoto(s, "30"));
    s.Key("Return");
    EXPECT_TRUE(s.WaitGone(DialogWindow("Go to Line Number"), 5s)) << "Return left Go to Line open";
    EXPECT_TRUE(WaitCaretLine(s, 30)) << CaretLine(s);

    PlaceCaret(s, 5, 1);
    // Opened is used here instead of OpenGoto, which would move the caret back to (1, 1). Starting
    // from (5, 1) shows that Escape leaves the caret where the user had it.
    ASSERT_TRUE(Opened(s, "ctrl+g", "Go to Line Number"));
    s.Type("40");
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(DialogWindow("Go to Line Number"), 5s)) << "Escape left Go to Line open";
    EXPECT_EQ(Caret(s), std::make_pair(5, 1));

    // A line past the end: the error, and the dialog stays for another try.
    ASSERT_TRUE(OpenGoto(s, "99999"));
    s.Key("Return");
    auto error = s.WaitFor(Q("Error", "Window"), 5s);
    ASSERT_TRUE(error) << "no message for a line past the end";
    // This Return is meant for the message, so the wait above must have seen it first; a key sent
    // sooner would go to Go to Line again.
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone(Q("Error", "Window"), 5s));
    EXPECT_TRUE(s.Find(DialogWindow("Go to Line Number")));
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(DialogWindow("Go to Line Number"), 5s));

    ASSERT_TRUE(OpenFind(s, "Interpreter"));
    s.Key("Return");
    EXPECT_TRUE(s.WaitGone(DialogWindow("Find Text"), 5s)) << "Return left Find Text open";
    EXPECT_TRUE(WaitCaretLine(s, LineOf(s, "Interpreter"))) << CaretLine(s);

    PlaceCaret(s, 5, 1);
    ASSERT_TRUE(Opened(s, "ctrl+f", "Find Text"));
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(DialogWindow("Find Text"), 5s)) << "Escape left Find Text open";
    EXPECT_EQ(Caret(s), std::make_pair(5, 1));
}

TEST(DialogsRoad, FindTextUsedTwiceTakesKeysBothTimesAndLeavesTheIdeUsable) {
    Session s(WithMain());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    PlaceCaret(s, 1, 1);
    // The second use searches on from where the first one left the caret, with no PlaceCaret
    // between them. The expected lines hold as long as the first line contains "println" once,
    // since another match there would be the next hit.
    int first = LineOf(s, "println"), second = LineOf(s, "println", first + 1);
    ASSERT_GT(second, first);

    for (int use = 1; use <= 2; ++use) {
        SCOPED_TRACE(use);
        auto dialog = Opened(s, "ctrl+f", "Find Text");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(Session::WaitUntil([&] { return s.ActiveWindowTitle() == "Find Text"; }, 5s))
            << "active: " << s.ActiveWindowTitle();
        // The window manager keeps the dialog above the browser it belongs to.
        auto browser = s.Find(Q("Main.java", "Window"));
        ASSERT_TRUE(browser);
        std::string props;
        // Asks the X server for the window the dialog is declared transient for. The property is
        // printed with a hexadecimal window id, so the browser's id is formatted the same way
        // below and looked for in the output.
        s.RunTool({"xprop", "-display", s.Display(), "-id", std::to_string(dialog->window), "WM_TRANSIENT_FOR"}, &props);
        char owner[32];
        std::snprintf(owner, sizeof owner, "0x%lx", browser->window);
        EXPECT_NE(props.find(owner), std::string::npos) << props << " (browser " << owner << ")";
        s.Type("println");
        auto combo = s.WaitFor(Q("Find Text", "ui::ComboBox"));
        ASSERT_TRUE(combo);
        EXPECT_TRUE(Session::WaitUntil([&] {
            auto c = s.Find(Q("Find Text", "ui::ComboBox"));
            // Exact equality matters in the second use: the text typed must replace whatever the
            // field already held, not be added to it.
            return c && c->text == "println";
        }, 3s)) << "the field shows \"" << s.Find(Q("Find Text", "ui::ComboBox")).value_or(Widget{}).text << "\"";
        EXPECT_FALSE(s.Screenshot(use == 1 ? "dialogs-find-first.png" : "dialogs-find-second.png").empty());
        s.Key("Return");
        EXPECT_TRUE(s.WaitGone(DialogWindow("Find Text"), 5s));
        EXPECT_TRUE(WaitCaretLine(s, use == 1 ? first : second)) << CaretLine(s);
    }
    // Nothing modal is left behind: the File menu opens on a click.
    auto file = s.WaitFor(Q("Tarnwick", "MenuItem", "File"));
    ASSERT_TRUE(file);
    s.Click(*file);
    EXPECT_TRUE(s.WaitFor(Q("", "MenuItem", "Exit"), 5s)) << "the File menu did not open";
    s.Key("Escape");
}

// ---- mnemonics, the selected field and the Tab order ---------------------------------------

// The lowest row of dark pixels inside a label: an underlined mnemonic makes
// it one short stroke at the text's left (a label without descenders).
bool UnderlinedFirstLetter(const std::string& png, const Widget& label) {
    // The label's rectangle is used directly as image coordinates, so the shot has to cover the
    // screen from its origin and contain the label. An image that cannot be loaded counts as not
    // underlined.
    QImage img(QString::fromStdString(png));
    if (img.isNull()) return false;
    auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 110; };
    // `left` starts at the right edge and shrinks to the leftmost dark column. Rows are scanned
    // downwards, so the last value given to `bottom` is the lowest dark row; -1 means no dark
    // pixel was found.
    int left = label.x + label.width, bottom = -1;
    for (int y = label.y; y < label.y + label.height; ++y)
        for (int x = label.x; x < label.x + label.width; ++x)
            if (dark(x, y)) {
                left = std::min(left, x);
                bottom = y;
            }
    if (bottom < 0) return false;
    // Joins neighbouring dark pixels of the lowest row into runs of first and last column. Without
    // an underline that row is the foot of the letters, which normally breaks into several runs.
    std::vector<std::pair<int, int>> runs;
    for (int x = label.x; x < label.x + label.width; ++x) {
        if (!dark(x, bottom)) continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    // Dark columns 10 to 16 with `left` 10 make one run with a difference of 6, which passes. The
    // limits 3 and 14 are differences, so strokes of 4 to 15 pixels are accepted; an underline
    // across the whole text is too long.
    return runs.size() == 1 && runs[0].first <= left + 1 && runs[0].second - runs[0].first >= 3 &&
           runs[0].second - runs[0].first <= 14;
}

TEST(DialogsRoad, LabelsUnderlineTheirMnemonicAndAltLetterFocusesTheirControl) {
    Session s(WithMain());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));

    // Go to Line: Alt+E comes back to the line field from the buttons, its text selected.
    ASSERT_TRUE(OpenGoto(s, "12"));
    auto label = s.WaitFor(Q("Go to Line Number", "ui::Label", "Enter new line number:"));
    ASSERT_TRUE(label);
    std::string shot = s.Screenshot("dialogs-goto-mnemonic.png");
    EXPECT_TRUE(UnderlinedFirstLetter(shot, *label)) << "no underlined \"E\" in " << shot;
    auto field = Combos(s, "Go to Line Number");
    ASSERT_EQ(field.size(), 1u);
    // Moves the focus away to a button first; otherwise the field would have it already and Alt+E
    // would prove nothing.
    s.Key("Tab");
    ASSERT_TRUE(Session::WaitUntil([&] {
        auto f = s.FocusedWidget();
        return f && f->kind == "ui::Button";
    }, 3s));
    s.Key("alt+e");
    EXPECT_TRUE(FocusIn(s, field[0])) << "Alt+E did not focus the line field";
    s.Type("33");
    s.Key("Return");
    EXPECT_TRUE(s.WaitGone(DialogWindow("Go to Line Number"), 5s));
    EXPECT_TRUE(WaitCaretLine(s, 33)) << "typing after Alt+E did not replace the text: line " << CaretLine(s);

    // Find Text: the label's "T" underlined.
    ASSERT_TRUE(OpenFind(s, ""));
    auto findLabel = s.WaitFor(Q("Find Text", "ui::Label", "Text to find:"));
    ASSERT_TRUE(findLabel);
    shot = s.Screenshot("dialogs-find-mnemonic.png");
    EXPECT_TRUE(UnderlinedFirstLetter(shot, *findLabel)) << "no underlined \"T\" in " << shot;
    // A click on the label leaves the focus in the field.
    s.Click(*findLabel);
    s.Type("abc");
    EXPECT_TRUE(Session::WaitUntil([&] { return FieldText(s, "Find Text") == "abc"; }, 3s))
        << "typing after a click on the label reached no field: " << FieldText(s, "Find Text");
    s.Key("Escape");
    ASSERT_TRUE(s.WaitGone(DialogWindow("Find Text"), 5s));

    // Replace Text: Alt+R to the replace field, Alt+T back to the find field.
    PlaceCaret(s, 1, 1);
    ASSERT_TRUE(Opened(s, "ctrl+r", "Replace Text"));
    auto combos = Combos(s, "Replace Text");
    ASSERT_EQ(combos.size(), 2u);
    // Alt+R comes first because the dialog opens with the find field focused; the Alt+T that
    // follows then has a real move to make.
    s.Key("alt+r");
    EXPECT_TRUE(FocusIn(s, combos[1])) << "Alt+R did not focus the replace field";
    s.Key("alt+t");
    EXPECT_TRUE(FocusIn(s, combos[0])) << "Alt+T did not focus the find field";
    s.Type("abc");
    EXPECT_TRUE(Session::WaitUntil([&] { return FieldText(s, "Replace Text") == "abc"; }, 3s))
        << "Alt+T left the find field's text unselected: " << FieldText(s, "Replace Text");
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(DialogWindow("Replace Text"), 5s));
}

TEST(DialogsRoad, ReplaceStartsWithTheFindTextSelectedAndTabsInLayoutOrder) {
    Session s(WithMain());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    // The caret on "package": the find field starts with that word.
    PlaceCaret(s, 1, 1);
    ASSERT_TRUE(Opened(s, "ctrl+r", "Replace Text"));
    auto combos = Combos(s, "Replace Text");
    ASSERT_EQ(combos.size(), 2u);
    EXPECT_EQ(combos[0].text, "package");
    EXPECT_TRUE(FocusIn(s, combos[0]));
    s.Type("SESSION");
    EXPECT_TRUE(Session::WaitUntil([&] { return FieldText(s, "Replace Text") == "SESSION"; }, 3s))
        << "typing did not replace the text: " << FieldText(s, "Replace Text");

    // Tab from the find field reaches the replace field, then the rest in the layout's order.
    auto nameOf = [&](const Widget& f) {
        // The two fields are told apart by position, since their text is whatever was typed. Any
        // other control goes by its own caption.
        return Inside(f, combos[0]) ? std::string("find") : Inside(f, combos[1]) ? std::string("replace") : f.Plain();
    };
    std::vector<std::string> order;
    std::string previous = "find";
    // The bound ends the walk if Tab never gets back to the find field; normally the break below
    // ends it after one full round.
    for (int i = 0; i < 20; ++i) {
        s.Key("Tab");
        std::string name;
        Session::WaitUntil([&] {
            auto f = s.FocusedWidget();
            if (!f) return false;
            name = nameOf(*f);
            // Waits for the focus to leave the previous stop, so a slow Tab is not recorded as the
            // old control. After 2 seconds the last name read is recorded anyway, and a focus that
            // is stuck shows up as a repeated name.
            return name != previous;
        }, 2s);
        order.push_back(name);
        previous = name;
        if (name == "find") break;
    }
    std::string seen;
    for (auto& o : order) seen += o + ", ";
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "replace") << seen;
    // Radio groups may take one stop each; the other controls come in this order.
    const std::vector<std::string> expected = {"replace",          "Case sensitive", "Whole words only",
                                               "Regular expressions", "Prompt on replace", "Single",
                                               "Multiple",         "Cancel",         "Help",
                                               "find"};
    std::vector<std::string> nonRadio;
    // Keeps repeats, so a control reached twice in the round fails the comparison. Names not
    // expected, such as the radio buttons, drop out here but still appear in `seen`. The closing
    // "find" shows that the round came back to its start.
    for (auto& o : order)
        if (std::find(expected.begin(), expected.end(), o) != expected.end()) nonRadio.push_back(o);
    EXPECT_EQ(nonRadio, expected) << seen;
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(DialogWindow("Replace Text"), 5s));
}

}  // namespace
