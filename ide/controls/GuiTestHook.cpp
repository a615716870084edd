/*
 * Lets an outside tool drive controls through one-line requests on a local socket. Controls enter
 * themselves in a process-wide table and get a numeric handle. The server's handler passes each
 * line to the main thread, where Answer parses it, looks the handle up and calls the control, and
 * the text it returns goes back to the client. The table has no lock, so registering, looking up
 * and answering all belong on the main thread.
 */
#include "ide/controls/GuiTestHook.h"

#include "ui/WidgetList.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/Dispatcher.h"
#include "platform/LocalSocket.h"

namespace ide {

namespace {

// The table does not own its targets. A target has to unregister before it is destroyed, or LIST
// and SEND would call through a dangling pointer.
struct TargetTable {
    std::map<uint32_t, ITestMessageTarget*> targets;
    uint32_t next = 1;
};

TargetTable& Targets() {
    // Built on the first call, so the table exists however early a control registers.
    static TargetTable table;
    return table;
}

// A decimal or "0x" hexadecimal number that fills the whole token.
bool ParseNumber(const std::string& token, uint32_t& value) {
    // strtoul accepts a sign and wraps a negative number to a large one, so signs are refused
    // beforehand.
    if (token.empty() || token[0] == '-' || token[0] == '+') return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success.
    errno = 0;
    unsigned long v = std::strtoul(token.c_str(), &end, 0);
    // The last test matters where unsigned long has 64 bits: 4294967296 parses there but does not
    // fit the result.
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Control characters would break the line protocol.
std::string OneLine(std::string s) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 names; as a signed char they would be
    // negative and turn into spaces.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return s;
}

}  // namespace

uint32_t RegisterTestTarget(ITestMessageTarget* target) {
    auto& t = Targets();
    uint32_t h = t.next++;
    t.targets[h] = target;
    return h;
}

void UnregisterTestTarget(uint32_t handle) { Targets().targets.erase(handle); }

ITestMessageTarget* FindTestTarget(uint32_t handle) {
    auto& t = Targets().targets;
    auto it = t.find(handle);
    return it == t.end() ? nullptr : it->second;
}

std::vector<uint32_t> TestTargetHandles() {
    std::vector<uint32_t> handles;
    for (const auto& [h, target] : Targets().targets) handles.push_back(h);
    return handles;
}

bool DefaultGuiTestSocketPath(std::string& path, std::string& error) {
    std::string dir;
    if (!platform::PrivateRuntimeDirectory(dir, error)) return false;
    // The process id keeps the sockets of several running instances apart.
    path = dir + "/guitest-" + std::to_string(platform::CurrentProcessId());
    return true;
}

struct GuiTestHook::Impl {
    std::string dataDirectory;
    platform::LocalServer server;
};

GuiTestHook::GuiTestHook() : impl_(std::make_unique<Impl>()) {}
GuiTestHook::~GuiTestHook() { Stop(); }

bool GuiTestHook::Start(const GuiTestHookOptions& options, std::string& error) {
    const std::string what = "cannot start the GUI-test hook: ";
    if (Running()) {
        error = what + "it is already running";
        return false;
    }
    if (!platform::MainDispatcher()) {
        error = what + "no main-thread dispatcher";
        return false;
    }
    // The request file is read and rewritten on the user's behalf.
    if (!platform::CheckDirectoryNotShared(options.dataDirectory, error)) {
        error = what + error;
        return false;
    }
    platform::LocalServer::Options server;
    server.path = options.socketPath;
    if (server.path.empty() && !DefaultGuiTestSocketPath(server.path, error)) {
        error = what + error;
        return false;
    }
    if (options.allowedUid) server.allowedUid = *options.allowedUid;
    server.handler = [this](const std::string& line) {
        std::string reply;
        // Fetched anew for each request, because the dispatcher may have gone since Start checked
        // it.
        platform::Dispatcher* main = platform::MainDispatcher();
        if (!main) return std::string("ERROR the IDE has no main thread any more\n");
        try {
            // The lambda fills reply by reference, so this relies on Send returning only after
            // Answer has run.
            main->Send([&] { reply = Answer(line); });
        } catch (const std::exception& e) {
            // An exception becomes an ERROR line, so the client still gets the closing line it
            // waits for.
            reply = "ERROR " + OneLine(e.what()) + "\n";
        }
        return reply;
    };
    // Set before the server starts, since a request may arrive as soon as it listens.
    impl_->dataDirectory = options.dataDirectory;
    if (!impl_->server.Start(std::move(server), error)) {
        error = what + error;
        return false;
    }
    return true;
}

void GuiTestHook::Stop() { impl_->server.Stop(); }
bool GuiTestHook::Running() const { return impl_->server.Running(); }
const std::string& GuiTestHook::SocketPath() const { return impl_->server.Path(); }
unsigned GuiTestHook::RefusedPeers() const { return impl_->server.RefusedPeers(); }

std::string GuiTestHook::Answer(const std::string& line) {
    std::istringstream in(line);
    // Missing words stay empty, and extra catches a fourth one: "SEND 2 1224" is parsed, "SEND 2
    // 1224 x" gets the usage error.
    std::string verb, a, b, extra;
    in >> verb >> a >> b >> extra;
    if (verb == "LIST" && a.empty()) {
        std::string out;
        for (uint32_t h : TestTargetHandles()) {
            ITestMessageTarget* t = FindTestTarget(h);
            out += "WINDOW " + std::to_string(h) + " " + OneLine(t->TestClassName()) + " " +
                   OneLine(t->TestWindowName()) + "\n";
        }
        return out + "OK\n";
    }
    if (verb == "SEND") {
        uint32_t handle = 0, message = 0;
        if (!ParseNumber(a, handle) || !ParseNumber(b, message) || !extra.empty())
            return "ERROR usage: SEND <window handle> <message number>\n";
        ITestMessageTarget* t = FindTestTarget(handle);
        if (!t) return "ERROR no window " + a + "\n";
        if (!t->AnswersTestMessage(message)) return "ERROR window " + a + " does not answer message " + b + "\n";
        std::string error;
        if (!t->HandleTestMessage(message, impl_->dataDirectory, error)) return "ERROR " + OneLine(error) + "\n";
        return "OK\n";
    }
    if (verb == "WIDGETS" && a.empty()) {
        std::string out, lines = ui::ShownWidgetLines();
        // Steps from one newline to the next: "a\nb\n" gives two WIDGET lines, and an empty string
        // gives just OK.
        for (size_t at = 0; at < lines.size();) {
            size_t end = lines.find('\n', at);
            out += "WIDGET\t" + lines.substr(at, end - at) + "\n";
            at = end + 1;
        }
        return out + "OK\n";
    }
    return "ERROR unknown request (LIST, WIDGETS or SEND <window handle> <message number>)\n";
}

}  // namespace ide
