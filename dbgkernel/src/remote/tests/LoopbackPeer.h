// The server's end of a loopback connection in the tests: a small peer of
// ours that reads the client's messages with the client's own reader and
// writes the server's side of each exchange.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <platform/TcpSocket.h>

#include "RPacket.h"
#include "RPacketReader.h"

namespace dbk::remote {

// The server's side of one connection.
struct Peer {
    std::unique_ptr<platform::TcpListener> listener;
    std::unique_ptr<platform::TcpConnection> conn;
    RPacketReader reader;

    Peer() {
        std::string err;
        listener = platform::TcpListener::ListenLoopback(0, err);
        EXPECT_TRUE(listener) << err;
    }
    void accept() { conn = listener->Accept(5000); }
    // The next message from the client (empty after 5 s).
    RPacket next() {
        RPacket m;
        std::string err;
        for (int i = 0; i < 500; ++i) {
            if (reader.next(m, err) == RPacketReader::MESSAGE) return m;
            uint8_t buf[4096];
            long n = conn->Receive(buf, sizeof buf, 10);
            if (n > 0) reader.feed(buf, size_t(n));
            if (n == 0 || n == -1) break;
        }
        return RPacket();
    }
    void write(RPacket& p) {
        auto w = p.wire();
        conn->Send(w.data(), w.size());
    }
};

}  // namespace dbk::remote
