// One IDE per user: the first instance listens on a local socket in the
// user's private runtime directory (only processes of the same user are
// served); a second instance hands its files to the first and ends.
//
// Requests, one line each, answered "OK" (or "NOWINDOW" while the first
// instance has no main window yet):
//   COPYDATA 0505 <hex>   the NUL-separated file names, opened at once
//   MESSAGE 0505          WM_USER+0x105: restore the main window, bring it forward
//   DDE OpenFile <hex>    a DDE-style open, queued until the desktop is restored
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ide::app {

// "<private runtime directory>/TARNWICK3_IS_OPEN".
bool InstanceSocketPath(std::string& path, std::string& error);

// What the first instance does with the requests; each runs on the main thread.
struct InstanceTargets {
    std::function<void(const std::string& data)> copyData;
    std::function<void()> restore;
    std::function<void(const std::string& command)> ddeExecute;
};

// The first instance's side (the instance semaphore of the original).
class TInstanceServer {
public:
    TInstanceServer();
    ~TInstanceServer();
    // Binds the socket. False when another instance already serves it
    // (anotherInstance set) or on an error.
    bool Start(const std::string& socketPath, bool& anotherInstance, std::string& error,
               std::optional<uint32_t> allowedUid = std::nullopt);
    void Stop();
    bool Running() const;
    unsigned RefusedPeers() const;
    // Set by the main window when it exists, cleared when it goes (main thread).
    void SetTargets(InstanceTargets targets);

    // Answers one request line on the main thread (the server's thread sends it there).
    std::string Answer(const std::string& line);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The second instance's side: hands the files (when any) and the restore
// request to the first instance. False when none answers.
bool HandOverToFirstInstance(const std::string& socketPath, const std::vector<std::string>& files, std::string& error);

std::string HexEncode(const std::string& bytes);
bool HexDecode(const std::string& hex, std::string& bytes);

}  // namespace ide::app
