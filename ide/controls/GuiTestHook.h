// The GUI-test hook's carrier: how an outside test tool "sends the message
// WM_USER+200" to a control of the running IDE.
//
// Controls that answer test messages register as test targets (main thread) and
// get a window handle. The hook itself is off unless the shell starts it (its
// command-line switch); then it listens on a per-user local socket (mode 0600,
// in the user's private runtime directory) and serves only processes of our own
// user. Each request is one line; the answer is zero or more lines and a last
// line that starts with "OK" or "ERROR":
//
//   LIST                     -> "WINDOW <handle> <class> <name>" per target, "OK"
//   SEND <handle> <message>  -> runs the message on the main thread, then "OK"
//   WIDGETS                  -> "WIDGET\t<line of ui::ShownWidgetLines>" per shown widget, "OK"
//                               (where a tool clicks: the X server sees no windows inside ours)
//
// The message runs synchronously on the main thread, so when "OK" arrives the
// control's answer in TestData.Dat is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ide {

// A control that answers GUI-test messages (the tree; the editor window has its own).
class ITestMessageTarget {
public:
    virtual ~ITestMessageTarget() = default;
    virtual std::string TestClassName() const = 0;
    virtual std::string TestWindowName() const = 0;
    virtual bool AnswersTestMessage(unsigned message) const = 0;
    // Runs `message` against the request file in `dataDirectory`; false with
    // error when the answer could not be written.
    virtual bool HandleTestMessage(unsigned message, const std::string& dataDirectory, std::string& error) = 0;
};

// Main thread only. Handles count up from 1 and are never reused.
uint32_t RegisterTestTarget(ITestMessageTarget* target);
void UnregisterTestTarget(uint32_t handle);
ITestMessageTarget* FindTestTarget(uint32_t handle);
std::vector<uint32_t> TestTargetHandles();

struct GuiTestHookOptions {
    std::string dataDirectory;           // where "TestData.Dat" lives (the program directory)
    std::string socketPath;              // empty: DefaultGuiTestSocketPath()
    std::optional<uint32_t> allowedUid;  // whose processes are served; unset: our own user
};

// "<private runtime directory>/guitest-<pid>" (the directory is created when missing).
bool DefaultGuiTestSocketPath(std::string& path, std::string& error);

class GuiTestHook {
public:
    GuiTestHook();
    ~GuiTestHook();  // Stop()
    GuiTestHook(const GuiTestHook&) = delete;
    GuiTestHook& operator=(const GuiTestHook&) = delete;

    // Needs the main dispatcher, and a data directory that no other user can write to.
    bool Start(const GuiTestHookOptions& options, std::string& error);
    void Stop();  // main thread
    bool Running() const;
    const std::string& SocketPath() const;
    unsigned RefusedPeers() const;

    // Answers one request line; runs on the main thread (tests call it directly).
    std::string Answer(const std::string& line);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ide
