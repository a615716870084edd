// Per-user local sockets: the channel by which other programs of the same user
// reach the running IDE (single-instance hand-over, the GUI-test hook).
//
// A LocalServer listens on a Unix-domain stream socket of mode 0600, normally in
// the user's private runtime directory (PrivateRuntimeDirectory), and serves its
// clients on a thread of its own. Before it reads a byte from a client it checks
// the peer's user id (SO_PEERCRED): only processes of the allowed user (by default
// our own effective user) are served; others are disconnected at once.
//
// The protocol is lines: each request is one line ending in "\n" (a "\r" before
// it is dropped); the handler's answer is written back as it stands.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/HostProcess.h"

namespace platform {

// The credentials of a connected peer, as the kernel recorded them at connect time.
struct PeerCredentials {
    int32_t pid = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
};
bool ReadPeerCredentials(int fd, PeerCredentials& peer, std::string& error);
// True when the peer may use a server that serves `allowedUid`'s processes.
bool PeerMayConnect(const PeerCredentials& peer, uint32_t allowedUid);

// Makes sure `path` is a directory of ours that nobody else can enter: creates it
// with mode 0700 when missing; refuses a symbolic link, a non-directory or a
// directory owned by someone else; tightens the mode of our own to 0700.
bool EnsurePrivateDirectory(const std::string& path, std::string& error);
// The per-user directory for sockets: "$XDG_RUNTIME_DIR/tarnwick" when the
// runtime directory is set, absolute, ours and private; else "/tmp/tarnwick-<uid>".
// Created (0700) when missing.
bool PrivateRuntimeDirectory(std::string& dir, std::string& error);
// False with error when `path` is not an existing directory, or when a user other
// than us (and root) owns it or can write to it: files read from and written to
// it on our behalf would be open to tampering.
bool CheckDirectoryNotShared(const std::string& path, std::string& error);

class LocalServer {
public:
    // Answers one request line; the text returned is sent back as it stands.
    using Handler = std::function<std::string(const std::string& line)>;
    struct Options {
        std::string path;                        // the socket's file name
        Handler handler;                         // runs on the server's thread
        uint32_t allowedUid = EffectiveUserId(); // whose processes are served
        std::size_t maxLineLength = 4096;        // a longer line drops the client
        std::size_t maxClients = 16;             // more at once are turned away
    };

    LocalServer();
    ~LocalServer();  // Stop()
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Binds the socket (mode 0600; a stale socket of ours that nobody serves is
    // replaced, a live one is an error) and starts serving.
    bool Start(Options options, std::string& error);
    // Stops serving, closes the clients and removes the socket file. On the main
    // thread of the main dispatcher it serves sent calls while it waits, so a
    // handler that is sending to the main thread finishes.
    void Stop();
    bool Running() const;
    const std::string& Path() const { return path_; }
    // Connections turned away because of the peer's user id.
    unsigned RefusedPeers() const { return refused_.load(); }

private:
    struct Impl;
    void Serve();
    std::string path_;
    std::unique_ptr<Impl> impl_;
    std::atomic<unsigned> refused_{0};
};

// A client connection to a LocalServer (or any Unix stream socket).
class LocalClient {
public:
    LocalClient() = default;
    ~LocalClient();
    LocalClient(const LocalClient&) = delete;
    LocalClient& operator=(const LocalClient&) = delete;

    bool Connect(const std::string& path, std::string& error);
    void Close();
    bool Connected() const { return fd_ >= 0; }
    // Writes the line and a "\n".
    bool WriteLine(const std::string& line, std::string& error);
    // Reads one line (without its "\n"); false on end of stream, error or time-out.
    bool ReadLine(std::string& line, int timeoutMs, std::string& error);

private:
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace platform
