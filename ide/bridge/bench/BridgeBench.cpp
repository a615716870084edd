// Bridged call costs on the real VM: a call with no arguments and a call that
// moves 64 KiB, from a worker thread (direct) and from the main thread (carried
// by a pooled thread while the main thread waits serving sent calls).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "TestVm.h"
#include "ide/bridge/generated/Bridges.h"

using namespace bridge;

namespace {
template <class F>
double PerCallUs(int n, F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}
}  // namespace

int main() {
    ComPtr<IInterface> out;
    TestVM()->CreateObject(u"gendoubles/IdeClassFile_Double", IdeClassFile::IID, out, 0);
    ComPtr<IdeClassFile> file = CastTo<IdeClassFile>(out.Get());
    std::vector<uint8_t> buf(64 * 1024 + 1);
    const int n = 20000, m = 2000;
    // IdeClassFile_Double logs every call; the log is small next to the call itself.
    double mainEmpty = PerCallUs(n, [&] { file->getSize(); });
    double mainBlock = PerCallUs(m, [&] { file->read(64 * 1024, buf.data()); });
    double workerEmpty = 0, workerBlock = 0, attachedEmpty = 0;
    std::thread t([&] {
        workerEmpty = PerCallUs(n, [&] { file->getSize(); });  // attaches and detaches per JNI step
        workerBlock = PerCallUs(m, [&] { file->read(64 * 1024, buf.data()); });
        JNIEnv* env = nullptr;
        bool was = TestVM()->EnsureAttached(env);  // as the compile thread does
        attachedEmpty = PerCallUs(n, [&] { file->getSize(); });
        if (!was) TestVM()->DetachThread();
    });
    t.join();
    std::printf("bridged call, no arguments:   main thread (carried) %.1f us, worker thread %.1f us\n", mainEmpty, workerEmpty);
    std::printf("bridged call, no arguments:   worker thread attached for the whole run %.1f us\n", attachedEmpty);
    std::printf("bridged call, 64 KiB result:  main thread (carried) %.1f us, worker thread %.1f us\n", mainBlock, workerBlock);
    return 0;
}
