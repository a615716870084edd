// The end-to-end harness: the real tarnwick program on a copy of the sample
// project, in its own X server (Xvfb) with a small window manager (openbox),
// driven by real X input (XTest, through xdotool) the way a user drives it.
//
// What the test sees comes from the screen (screenshots), from files on disk,
// and from the IDE's GUI-test socket: the list of shown widgets with their
// screen rectangles (where to click), tree rows and editor lines. Every
// process is started here and ended by pid (the IDE by its process group, so
// the programs it runs end with it); every wait is bounded.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace road {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// One line of the IDE's widget list (see ui/WidgetList.h).
struct Widget {
    unsigned long window = 0;  // the top-level window's X id
    std::string kind;         // "Window", "MenuItem", "TabItem", "ListItem", a Qt class or a control's type
    std::string name;         // a control's name or a widget's object name
    int x = 0, y = 0, width = 0, height = 0;  // screen coordinates
    bool enabled = false, focused = false, checked = false, modal = false;
    std::string windowTitle;
    std::string text;         // "&" markers kept; Plain() drops them
    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
    std::string Plain() const;
};

// What to look for; empty fields match anything. Texts compare without "&" markers.
struct Query {
    std::string window;       // a part of the window's title
    std::string kind;         // exact, or a part when it ends with "*" ("ide::editor::*")
    std::string text;         // exact (without "&")
    std::string name;         // exact
    std::string textPart;     // a part of the text
    bool enabledOnly = false;
};

struct SessionOptions {
    // Files and projects to open, relative to the sample copy (samples/ of
    // the source tree); empty: the project file "sample.jpr".
    std::vector<std::string> open = {"sample.jpr"};
    std::vector<std::string> extraArgs;
    std::map<std::string, std::string> env;  // added to the IDE's environment
    // Written to the IDE's options file before it starts (section -> key -> value).
    std::map<std::string, std::map<std::string, std::string>> options;
    int screenWidth = 1280, screenHeight = 1024;
    // Changes the sample copy (its directory given) before the IDE starts:
    // a project setting, a source.
    std::function<void(const std::string& sampleDir)> prepare;
    // Not empty: the IDE runs from a program folder of this test's own (the
    // program and what lies beside it linked from the build), whose
    // "Library.INI" has this text; the shared folder's definitions stay as they are.
    std::string libraryIni;
};

class Session {
public:
    explicit Session(SessionOptions options = {});
    ~Session();  // ends the IDE, the window manager and the X server
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False with Error() when the X server, the window manager or the IDE did not come up.
    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }

    // Paths: the test's own directory, the sample copy, the IDE's options directory.
    const std::string& WorkDir() const { return work_; }
    const std::string& SampleDir() const { return sample_; }
    const std::string& ConfigDir() const { return config_; }
    std::string Display() const { return ":" + std::to_string(display_); }
    int IdePid() const { return idePid_; }

    // ---- what the IDE shows -------------------------------------------------
    std::vector<Widget> Widgets();
    std::optional<Widget> Find(const Query& q);
    std::vector<Widget> FindAll(const Query& q);
    // Waits until the widget is shown (default 10 s).
    std::optional<Widget> WaitFor(const Query& q, Millis timeout = 10s);
    // Waits until the widget is shown and has kept its place and size for a
    // moment, and its window is the active one: a dialog the window manager is
    // still placing moves its buttons, and one not yet active may miss a click.
    std::optional<Widget> WaitSettled(const Query& q, Millis timeout = 10s);
    // Waits until no widget matches.
    bool WaitGone(const Query& q, Millis timeout = 10s);
    // The title of the active (focused) top-level window, "" when none.
    std::string ActiveWindowTitle();
    // The text of the widget that has the keyboard focus.
    std::optional<Widget> FocusedWidget();

    // GUI-test requests (the socket's LIST and SEND through "TestData.Dat").
    struct Target {
        unsigned handle = 0;
        std::string cls, name;
    };
    std::vector<Target> Targets();
    // Runs request `code` (1024 + n) on a target with [Input] keys; answers [Output].
    std::map<std::string, std::string> TestRequest(unsigned handle, int code,
                                                   const std::map<std::string, std::string>& input);
    // The editor control showing `fileSuffix` (a path ending), or the first one.
    std::optional<Target> Editor(const std::string& fileSuffix = "");
    std::optional<std::string> EditorLine(int line, const std::string& fileSuffix = "");
    // Puts the editor's caret at line:column (request 1126); false when no editor answered.
    bool EditorGoTo(int line, int column, const std::string& fileSuffix = "");
    // The caret as a status line of a window whose title holds `window` shows it ("  48:  20").
    std::optional<std::pair<int, int>> ShownCaret(const std::string& window);

    // ---- real input (XTest through xdotool) ------------------------------------
    void Key(const std::string& keys);       // xdotool key names: "ctrl+s", "F9", "Escape", "alt+f"
    void Type(const std::string& text);      // types characters as key presses
    void Click(const Widget& w, int button = 1);
    void DoubleClick(const Widget& w);
    void ClickAt(int x, int y, int button = 1);
    void MoveTo(int x, int y);
    // Finds and clicks (false when not found within the timeout).
    bool ClickOn(const Query& q, Millis timeout = 10s);
    // Opens a main-menu menu by mouse and clicks one of its items (captions without "&").
    bool ClickMenu(const std::string& menu, const std::string& item);

    // ---- what the user gets ---------------------------------------------------
    // Saves the whole X screen as PNG in the build tree's screenshot directory; answers the path.
    std::string Screenshot(const std::string& name);
    std::string Stdout() const;
    std::string Stderr() const;
    bool IdeRunning();
    // Sends a signal to the IDE and waits for its end; the exit status (-1 when it did not end).
    int SignalAndWait(int signal, Millis timeout = 20s);
    // Waits for the IDE to end by itself; its exit status, or -1.
    int WaitForExit(Millis timeout = 20s);

    // Polls `condition` every 50 ms until true or the timeout.
    static bool WaitUntil(const std::function<bool()>& condition, Millis timeout = 10s);
    static std::string ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::string& text);
    static bool Exists(const std::string& path);

    // A program of this session's environment run to its end (tools like xdotool); answers its status.
    int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr, Millis timeout = 20s);

private:
    bool StartX();
    bool StartIde(const SessionOptions& o);
    std::string PrivateProgramFolder(const std::string& libraryIni);
    std::vector<std::string> Request(const std::string& line);
    void EndIde();

    bool started_ = false;
    std::string error_;
    std::string work_, sample_, home_, config_, runtime_, program_;
    int display_ = -1;
    int xvfbPid_ = -1, wmPid_ = -1, idePid_ = -1;
    int ideStatus_ = -1;
    bool ideEnded_ = false;
};

}  // namespace road
