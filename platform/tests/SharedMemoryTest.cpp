/*
 * Shares memory objects by name and wakes waiters through events laid over 32-bit words. A region
 * is created under a unique name, opened again by that name in the same or a forked process, and
 * unlinked at the end; mappings already made keep working after that. An event holds just a
 * pointer to its word, so two processes signal each other once both map the same object.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/Process.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

using namespace platform;

TEST(SharedMemory, CreateOpenReadAndUnlink) {
    std::string err;
    std::string name = SharedRegion::UniqueName("test");
    ASSERT_TRUE(SharedRegion::IsValidName(name)) << name;
    auto a = SharedRegion::Create(name, 8192, err);
    ASSERT_TRUE(a) << err;
    // This failed create also fills err, which the next check reads.
    EXPECT_FALSE(SharedRegion::Create(name, 8192, err)) << "a second create of one name must fail";
    EXPECT_NE(err.find("File exists"), std::string::npos) << err;
    std::memcpy(a->Data() + 100, "hello", 5);

    auto b = SharedRegion::Open(name, SharedRegion::Access::ReadOnly, err);
    ASSERT_TRUE(b) << err;
    EXPECT_EQ(b->Size(), 8192u);
    EXPECT_EQ(std::memcmp(b->Data() + 100, "hello", 5), 0);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SharedRegion::ReadObject(name, 100, 5, bytes, err)) << err;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
    // More than the object holds is refused, not read past its end.
    EXPECT_FALSE(SharedRegion::ReadObject(name, 8000, 500, bytes, err));
    // 8000 + 500 = 8500 lies past the object's 8192 bytes.
    EXPECT_NE(err.find("fewer bytes"), std::string::npos) << err;

    EXPECT_TRUE(SharedRegion::Unlink(name));
    EXPECT_FALSE(SharedRegion::Unlink(name));
    EXPECT_FALSE(SharedRegion::Open(name, SharedRegion::Access::ReadOnly, err));
    EXPECT_EQ(std::memcmp(b->Data() + 100, "hello", 5), 0) << "mappings outlive the name";
}

TEST(SharedMemory, BadNamesAreRefused) {
    std::string err;
    // In order: empty, no leading slash, nothing after the slash, a second slash, a parent
    // directory name, a blank.
    for (const char* n : {"", "x", "/", "/a/b", "/..", "/a b"}) {
        EXPECT_FALSE(SharedRegion::IsValidName(n)) << n;
        EXPECT_FALSE(SharedRegion::Create(n, 16, err)) << n;
    }
}

TEST(SharedEvent, SetInAnotherProcessWakesTheWaiter) {
    std::string err;
    std::string name = SharedRegion::UniqueName("test");
    auto r = SharedRegion::Create(name, 4096, err);
    ASSERT_TRUE(r) << err;
    auto* words = reinterpret_cast<uint32_t*>(r->Data());
    // Word 0 carries go, word 1 done and word 2 the child's result; the child must use the same
    // layout.
    SharedEvent go(&words[0]), done(&words[1]);
    pid_t child = ::fork();
    if (child == 0) {
        // The child maps the object itself and answers go with done.
        std::string e;
        auto c = SharedRegion::Open(name, SharedRegion::Access::ReadWrite, e);
        // _exit keeps the forked copy from running the test program's exit handlers; the codes 2
        // and 3 tell which step failed.
        if (!c) ::_exit(2);
        auto* w = reinterpret_cast<uint32_t*>(c->Data());
        SharedEvent cgo(&w[0]), cdone(&w[1]);
        if (cgo.Wait(10000) != SharedEvent::WaitResult::Set) ::_exit(3);
        // The result is stored before Set, so the parent finds 42 once it sees done.
        w[2] = 42;
        cdone.Set();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    // The child sets done only after go, so this cannot succeed yet, however fast the child runs.
    EXPECT_EQ(done.Wait(0), SharedEvent::WaitResult::TimedOut);
    go.Set();
    EXPECT_EQ(done.Wait(10000), SharedEvent::WaitResult::Set);
    EXPECT_EQ(words[2], 42u);
    EXPECT_TRUE(done.IsSet()) << "manual reset: stays set";
    done.Reset();
    EXPECT_FALSE(done.IsSet());
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SharedRegion::Unlink(name);
}

TEST(SharedEvent, WaitEndsWhenThePeerHasGone) {
    std::string err;
    ProcessOptions o;
    o.program = "/bin/sleep";
    o.arguments = {"600"};
    auto p = Process::Start(o, err);
    ASSERT_TRUE(p) << err;
    auto peer = PeerWatch::Open(p->Pid(), err);
    ASSERT_TRUE(peer) << err;
    EXPECT_FALSE(peer->IsGone());
    uint32_t word = 0;
    // Nobody sets this word, so the endless wait below can end only through the peer.
    SharedEvent ev(&word);
    std::thread killer([&] { p->Terminate(9); });
    EXPECT_EQ(ev.Wait(kInfinite, peer.get()), SharedEvent::WaitResult::PeerGone);
    killer.join();
    EXPECT_TRUE(peer->IsGone());
    EXPECT_FALSE(PeerWatch::Open(0, err));
}
