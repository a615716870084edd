// The kernel's listener library (kernorb42.so, found where the session finds
// it) against raw loopback peers: a well-formed event reaches the sink and is
// answered, and every malformed message ends its connection with nothing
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
                         std::to_string(ev->field(7).num));
    }
    void log(const char* text) override {
        std::lock_guard<std::mutex> g(lock);
        logs.push_back(text);
    }
    std::mutex lock;
    std::vector<uint32_t> hellos;
    std::vector<std::string> events, logs;
};

std::string message(uint32_t magic, uint32_t type, uint32_t kind, uint16_t opLen, const std::string& op) {
    const orbwire::Head h{magic, type, kind, 4242, 7, 3, 0};
    std::string m(reinterpret_cast<const char*>(&h), sizeof h);
    m.append(reinterpret_cast<const char*>(&opLen), 2);
    m += op;
    const uint16_t hostLen = 9;
    m.append(reinterpret_cast<const char*>(&hostLen), 2);
    m += "127.0.0.1";
    return m;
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
        ASSERT_TRUE(listen && stop && portOf);
        thread = std::thread([this, listen] { result = listen(0, 0, &sink); });
        for (int i = 0; i < 500 && !(port = portOf()); ++i) platform::SleepMs(10);
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        if (stop) stop();
        if (thread.joinable()) {
            thread.join();
            EXPECT_EQ(result.load(), 0);  // listening ended as asked
        }
    }
    // Sends bytes on a new connection: the answer byte, or -1 when the
    // listener closed the connection without one.
    int send(const std::string& bytes) {
        std::string err;
        auto c = platform::TcpConnection::Connect("127.0.0.1", uint16_t(port), 2000, err);
        EXPECT_TRUE(c) << err;
        if (!c || !c->Send(bytes.data(), bytes.size())) return -1;
        char answer = 0;
        return c->Receive(&answer, 1, 5000) == 1 ? answer : -1;
    }
    std::string path;
    std::unique_ptr<platform::DynamicLibrary> lib;
    OrbEventShutdownFn* stop = nullptr;
    std::thread thread;
    std::atomic<int> result{-1};
    int port = 0;
    RecordingSink sink;
};

TEST_F(OrbListener, WellFormedEventsReachTheKernelMalformedOnesEndTheirConnection) {
    EXPECT_EQ(send(message(orbwire::kMagic, orbwire::kHello, 0, 0, "")), 1);
    EXPECT_EQ(send(message(orbwire::kMagic, orbwire::kEvent, ORBEV_ServerReceiveRequest, 3, "add")), 1);
    struct Bad {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"wrong magic", message(0x12345678, orbwire::kEvent, ORBEV_ServerReceiveRequest, 3, "add")},
        {"unknown type", message(orbwire::kMagic, 9, ORBEV_ServerReceiveRequest, 3, "add")},
        {"kind out of range", message(orbwire::kMagic, orbwire::kEvent, kOrbEvKinds, 3, "add")},
        {"text longer than allowed", message(orbwire::kMagic, orbwire::kEvent, ORBEV_ServerReceiveRequest,
                                             orbwire::kMaxText + 1, std::string(orbwire::kMaxText + 1, 'x'))},
    };
    for (const Bad& b : bad) EXPECT_EQ(send(b.bytes), -1) << b.what;
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_EQ(sink.hellos, std::vector<uint32_t>{4242});
    EXPECT_EQ(sink.events, std::vector<std::string>{"11 127.0.0.1 add 3"});
    ASSERT_FALSE(sink.logs.empty());
    EXPECT_EQ(sink.logs[0], "omniORB listener listening on 127.0.0.1:" + std::to_string(port));
}

}  // namespace
