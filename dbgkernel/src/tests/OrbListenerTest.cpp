// The kernel's listener library (kernorb42.so, found where the session finds
// it) against raw loopback peers: a well-formed event after a hello with the
// listener's key reaches the sink and is answered; every malformed message,
// and every connection that does not open with that key, ends with nothing
// delivered. The sink records what the library hands over and lets each
// reporter go on at once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orb/OrbListener.h"
#include "orb/omni/OrbWire.h"
#include "platform/DynamicLibrary.h"
#include "platform/TcpSocket.h"
#include "platform/Time.h"

namespace {

using namespace dbk;

struct RecordingSink : OrbEvListenerSink {
    void newInterceptor(uint32_t pid, uint32_t, const char*, uint32_t) override {
        std::lock_guard<std::mutex> g(lock);
        hellos.push_back(pid);
    }
    void newEvent(uint32_t, uint32_t, const char*, const OrbEvent* ev) override {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(std::to_string(ev->kind) + " " + ev->machine + " " + ev->field(8).str + " " +
                         std::to_string(ev->field(7).num) + " " + ev->field(5).str);
    }
    void log(const char* text) override {
        std::lock_guard<std::mutex> g(lock);
        logs.push_back(text);
    }
    std::mutex lock;
    std::vector<uint32_t> hellos;
    std::vector<std::string> events, logs;
};

void text(std::string& m, uint16_t len, const std::string& t) {
    m.append(reinterpret_cast<const char*>(&len), 2);
    m += t;
}

// A message: the head, the operation (a hello's key), the host, the interface.
std::string message(uint32_t magic, uint32_t type, uint32_t kind, uint16_t opLen, const std::string& op,
                    const std::string& iface = "IDL:Shop/Till:1.0", uint32_t pid = 4242) {
    const orbwire::Head h{magic, type, kind, pid, 7, 3, 0};
    std::string m(reinterpret_cast<const char*>(&h), sizeof h);
    text(m, opLen, op);
    text(m, 9, "127.0.0.1");
    text(m, uint16_t(iface.size()), iface);
    return m;
}
std::string hello(const std::string& key, uint32_t pid = 4242) {
    return message(orbwire::kMagic, orbwire::kHello, 0, uint16_t(key.size()), key, "", pid);
}

class OrbListener : public testing::Test {
protected:
    void SetUp() override {
        path = defaultOrbListenerLibrary();
        ASSERT_FALSE(path.empty()) << "no " << kOrbListenerFile << " beside the test program";
        std::string err;
        lib = platform::DynamicLibrary::Load(path, err);
        ASSERT_TRUE(lib) << err;
        auto* listen = lib->Function<OrbEventListenFn>(kOrbEventListen, err);
        stop = lib->Function<OrbEventShutdownFn>(kOrbEventShutdown, err);
        auto* portOf = lib->Function<int()>("orbListenerPort", err);
        auto* keyOf = lib->Function<const char*()>("orbListenerKey", err);
        ASSERT_TRUE(listen && stop && portOf && keyOf);
        thread = std::thread([this, listen] { result = listen(0, 0, &sink); });
        for (int i = 0; i < 500 && !(port = portOf()); ++i) platform::SleepMs(10);
        ASSERT_GT(port, 0);
        key = keyOf();
        ASSERT_EQ(key.size(), orbwire::kKeyLength);
    }
    void TearDown() override {
        if (stop) stop();
        if (thread.joinable()) {
            thread.join();
            EXPECT_EQ(result.load(), 0);  // listening ended as asked
        }
    }
    // Sends the messages one by one on a new connection, each after the
    // answer to the one before: the answer bytes, with -1 for the first
    // message the listener closed the connection at without one.
    std::vector<int> send(const std::vector<std::string>& messages) {
        std::vector<int> answers;
        std::string err;
        auto c = platform::TcpConnection::Connect("127.0.0.1", uint16_t(port), 2000, err);
        EXPECT_TRUE(c) << err;
        for (const std::string& m : messages) {
            char answer = 0;
            const bool ok = c && c->Send(m.data(), m.size()) && c->Receive(&answer, 1, 5000) == 1;
            answers.push_back(ok ? answer : -1);
            if (!ok) break;
        }
        return answers;
    }
    std::string key;
    std::string path;
    std::unique_ptr<platform::DynamicLibrary> lib;
    OrbEventShutdownFn* stop = nullptr;
    std::thread thread;
    std::atomic<int> result{-1};
    int port = 0;
    RecordingSink sink;
};

TEST_F(OrbListener, WellFormedEventsReachTheKernelMalformedOnesEndTheirConnection) {
    const std::string event = message(orbwire::kMagic, orbwire::kEvent, ORBEV_ServerReceiveRequest, 3, "add");
    EXPECT_EQ(send({hello(key), event}), (std::vector<int>{1, 1}));
    struct Bad {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"wrong magic", message(0x12345678, orbwire::kEvent, ORBEV_ServerReceiveRequest, 3, "add")},
        {"unknown type", message(orbwire::kMagic, 9, ORBEV_ServerReceiveRequest, 3, "add")},
        {"kind out of range", message(orbwire::kMagic, orbwire::kEvent, kOrbEvKinds, 3, "add")},
        {"text longer than allowed", message(orbwire::kMagic, orbwire::kEvent, ORBEV_ServerReceiveRequest,
                                             orbwire::kMaxText + 1, std::string(orbwire::kMaxText + 1, 'x'))},
        {"interface longer than allowed", message(orbwire::kMagic, orbwire::kEvent, ORBEV_ServerReceiveRequest, 3,
                                                  "add", std::string(orbwire::kMaxText + 1, 'i'))},
    };
    for (const Bad& b : bad) EXPECT_EQ(send({hello(key), b.bytes}), (std::vector<int>{1, -1})) << b.what;
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_EQ(sink.hellos, std::vector<uint32_t>(1 + std::size(bad), 4242));
    EXPECT_EQ(sink.events, std::vector<std::string>{"11 127.0.0.1 add 3 IDL:Shop/Till:1.0"});
    ASSERT_FALSE(sink.logs.empty());
    EXPECT_EQ(sink.logs[0], "omniORB listener listening on 127.0.0.1:" + std::to_string(port));
}

// Only a peer that knows the key the listener made may report: a connection
// whose hello lacks it or carries another, or that sends an event before any
// hello, is closed with nothing delivered; a new listening makes a new key.
TEST_F(OrbListener, AConnectionWithoutTheListenersKeyIsClosedWithNothingDelivered) {
    const std::string event = message(orbwire::kMagic, orbwire::kEvent, ORBEV_ServerReceiveRequest, 3, "add");
    std::string wrong = key;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    struct Peer {
        const char* what;
        std::vector<std::string> messages;
    } peers[] = {
        {"event without a hello", {event}},
        {"hello without a key", {hello(""), event}},
        {"hello with a wrong key", {hello(wrong), event}},
        {"hello with the key cut short", {hello(key.substr(0, key.size() - 1)), event}},
        {"hello with the key and more", {hello(key + "0"), event}},
    };
    for (const Peer& p : peers) EXPECT_EQ(send(p.messages), std::vector<int>{-1}) << p.what;
    {
        std::lock_guard<std::mutex> g(sink.lock);
        EXPECT_TRUE(sink.hellos.empty());
        EXPECT_TRUE(sink.events.empty());
    }
    // The peer that knows it is heard, on the same listening.
    EXPECT_EQ(send({hello(key, 77), event}), (std::vector<int>{1, 1}));
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_EQ(sink.hellos, std::vector<uint32_t>{77});
    EXPECT_EQ(sink.events.size(), 1u);
}

TEST_F(OrbListener, EachListeningMakesItsOwnKey) {
    const std::string first = key;
    stop();
    thread.join();
    std::string err;
    auto* listen = lib->Function<OrbEventListenFn>(kOrbEventListen, err);
    auto* portOf = lib->Function<int()>("orbListenerPort", err);
    auto* keyOf = lib->Function<const char*()>("orbListenerKey", err);
    EXPECT_EQ(portOf(), 0);
    EXPECT_STREQ(keyOf(), "");
    thread = std::thread([this, listen] { result = listen(0, 0, &sink); });
    for (int i = 0; i < 500 && !(port = portOf()); ++i) platform::SleepMs(10);
    ASSERT_GT(port, 0);
    EXPECT_EQ(std::string(keyOf()).size(), orbwire::kKeyLength);
    EXPECT_NE(keyOf(), first);
    // The old key no longer opens a connection.
    EXPECT_EQ(send({hello(first)}), std::vector<int>{-1});
}

}  // namespace
