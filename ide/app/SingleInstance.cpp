/*
 * Lets one running instance receive files and a restore request from later ones over a local
 * socket. TInstanceServer probes the path, then binds it; its handler passes each request line to
 * Answer on the main thread and sends the reply back as one line. HandOverToFirstInstance is the
 * client end, and sends the files before the restore request. File names and commands travel as
 * hex, so NULs, blanks and line ends in them cannot break the line protocol.
 */
#include "ide/app/SingleInstance.h"

#include "ide/app/CommandLine.h"
#include "platform/Dispatcher.h"
#include "platform/LocalSocket.h"

namespace ide::app {

namespace {
// Applies to each answer separately, so a hand-over with files may wait twice this long.
constexpr int kAnswerTimeoutMs = 10000;
}

std::string HexEncode(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps bytes from 0x80 up from giving a negative index. Byte 0x2F becomes
    // "2f".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// An empty string decodes to no bytes and succeeds. A bad digit stops the loop with the bytes
// decoded so far left in the output, so use it only after true. "4a" gives 4 << 4 | 10 = 74.
bool HexDecode(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2) return false;
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int h = value(hex[i]), l = value(hex[i + 1]);
        if (h < 0 || l < 0) return false;
        bytes.push_back(static_cast<char>(h << 4 | l));
    }
    return true;
}

bool InstanceSocketPath(std::string& path, std::string& error) {
    std::string dir;
    if (!platform::PrivateRuntimeDirectory(dir, error)) return false;
    path = dir + "/TARNWICK3_IS_OPEN";
    return true;
}

struct TInstanceServer::Impl {
    platform::LocalServer server;
    InstanceTargets targets;
};

TInstanceServer::TInstanceServer() : impl_(std::make_unique<Impl>()) {}
// The handler holds this pointer, so the server stops before impl_ is destroyed.
TInstanceServer::~TInstanceServer() { Stop(); }

bool TInstanceServer::Start(const std::string& socketPath, bool& anotherInstance, std::string& error,
                            std::optional<uint32_t> allowedUid) {
    anotherInstance = false;
    {
        // A server that answers means a first instance runs.
        platform::LocalClient probe;
        std::string ignored;
        if (probe.Connect(socketPath, ignored)) {
            anotherInstance = true;
            error = "another instance is running";
            return false;
        }
    }
    platform::LocalServer::Options options;
    options.path = socketPath;
    // Hex doubles the payload: 16384 bytes become 32768 characters, and 64 more leave room for the
    // command words.
    options.maxLineLength = 2 * 16384 + 64;
    if (allowedUid) options.allowedUid = *allowedUid;
    // Runs for the server, off the main thread. Send returns after the call has run, which is why
    // the lambda may fill the local reply by reference.
    options.handler = [this](const std::string& line) {
        std::string reply;
        platform::Dispatcher* main = platform::MainDispatcher();
        if (!main) return std::string("NOWINDOW\n");
        try {
            main->Send([&] { reply = Answer(line); });
        } catch (const std::exception&) {
            // An exception from a target becomes an answer, so the waiting client is not left
            // without one.
            reply = "ERROR";
        }
        return reply + "\n";
    };
    if (!impl_->server.Start(std::move(options), error)) {
        // Someone bound it between the probe and now.
        platform::LocalClient probe;
        std::string ignored;
        // The probe writes to its own string, so error keeps the reason the bind failed.
        anotherInstance = probe.Connect(socketPath, ignored);
        return false;
    }
    return true;
}

void TInstanceServer::Stop() { impl_->server.Stop(); }
bool TInstanceServer::Running() const { return impl_->server.Running(); }
unsigned TInstanceServer::RefusedPeers() const { return impl_->server.RefusedPeers(); }
void TInstanceServer::SetTargets(InstanceTargets targets) { impl_->targets = std::move(targets); }

std::string TInstanceServer::Answer(const std::string& line) {
    auto& t = impl_->targets;
    std::string data;
    if (line.rfind("COPYDATA ", 0) == 0) {
        // The search starts behind "COPYDATA ". In "COPYDATA 0505 4142" it finds the blank at
        // index 13, and the rest decodes to "AB".
        size_t blank = line.find(' ', 9);
        if (blank == std::string::npos || !HexDecode(line.substr(blank + 1), data)) return "ERROR bad request";
        if (!t.copyData) return "NOWINDOW";
        t.copyData(data);
        return "OK";
    }
    if (line == "MESSAGE 0505") {
        if (!t.restore) return "NOWINDOW";
        t.restore();
        return "OK";
    }
    if (line.rfind("DDE OpenFile ", 0) == 0) {
        if (!HexDecode(line.substr(13), data)) return "ERROR bad request";
        if (!t.ddeExecute) return "NOWINDOW";
        t.ddeExecute(data);
        return "OK";
    }
    return "ERROR unknown request";
}

// The restore request goes out with or without files. Whatever line comes back counts as an
// answer, NOWINDOW included; false means a failed connection, write or read.
bool HandOverToFirstInstance(const std::string& socketPath, const std::vector<std::string>& files, std::string& error) {
    platform::LocalClient client;
    if (!client.Connect(socketPath, error)) return false;
    std::string answer;
    if (!files.empty()) {
        if (!client.WriteLine("COPYDATA 0505 " + HexEncode(HandOverText(files)), error)) return false;
        if (!client.ReadLine(answer, kAnswerTimeoutMs, error)) return false;
    }
    if (!client.WriteLine("MESSAGE 0505", error)) return false;
    return client.ReadLine(answer, kAnswerTimeoutMs, error);
}

}  // namespace ide::app
