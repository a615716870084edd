#include "ide/util/Event.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ide/common/MainWindow.h"

using namespace ide;

namespace {

struct Recorder {
    std::string* log;
    char name;
    void OnFire(void* sender) { *log += name; }
    void Fail(void*) { throw std::runtime_error("handler failed"); }
};

}  // namespace

TEST(Event, HandlersOnceNewestFirst) {
    Event e;
    EXPECT_EQ(e.Count(), 0);
    EXPECT_FALSE(e.HasList());
    e.Remove<&Recorder::OnFire>(static_cast<Recorder*>(nullptr));
    EXPECT_FALSE(e.HasList());

    std::string log;
    Recorder a{&log, 'A'}, b{&log, 'B'}, c{&log, 'C'};
    e.Add<&Recorder::OnFire>(&a);
    e.Add<&Recorder::OnFire>(&b);
    e.Add<&Recorder::OnFire>(&a);  // the same pair again: nothing
    e.Add<&Recorder::OnFire>(&c);
    EXPECT_EQ(e.Count(), 3);
    EXPECT_EQ(e.IndexOf<&Recorder::OnFire>(&b), 1);
    e.Fire(nullptr);
    EXPECT_EQ(log, "CBA");

    // A failing handler ends the firing: older handlers are not called.
    e.Add<&Recorder::Fail>(&b);
    log.clear();
    EXPECT_THROW(e.Fire(nullptr), std::runtime_error);
    EXPECT_EQ(log, "");
    e.Remove<&Recorder::Fail>(&b);
    // The lock was released: another thread can fire.
    std::thread([&] { e.Fire(nullptr); }).join();
    EXPECT_EQ(log, "CBA");
}

namespace {
struct Result : SyncObj {
    std::thread::id ranOn;
    std::string order;
};
void Proc(SyncObj* s) { static_cast<Result*>(s)->order += "P"; }
}  // namespace

TEST(Event, SyncObjRunsOnMainThread) {
    Result r;
    r.SetMethod([&r](SyncObj* sender) {
        EXPECT_EQ(sender, &r);
        r.ranOn = std::this_thread::get_id();
        r.order += "M";
    });
    r.SetProcedure(&Proc);

    // No main window: nothing runs.
    SetMainWindowDispatcher(nullptr);
    std::thread([&] { r.Synchronize(); }).join();
    EXPECT_EQ(r.order, "");

    platform::LoopDispatcher main;
    SetMainWindowDispatcher(&main);
    std::thread worker([&] {
        r.Synchronize();
        main.Quit();
    });
    main.Run();
    worker.join();
    EXPECT_EQ(r.order, "MP");
    EXPECT_EQ(r.ranOn, std::this_thread::get_id());

    // On the main thread it runs at once.
    r.Synchronize();
    EXPECT_EQ(r.order, "MPMP");

    // An exception goes to the main window's report, not to the sender.
    std::string shown;
    SetSyncExceptionHandler([&](std::exception_ptr) { shown = "shown"; });
    SyncObj failing([](SyncObj*) { throw std::runtime_error("x"); });
    EXPECT_NO_THROW(failing.Synchronize());
    EXPECT_EQ(shown, "shown");
    SetSyncExceptionHandler(nullptr);
    SetMainWindowDispatcher(nullptr);
}
