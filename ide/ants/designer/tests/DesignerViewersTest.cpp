// The designer viewers with designers of our own on the Java side of the
// main VM, in an X server of the test's own: their windows come up in the
// pane's hosts through the window hook, the Java side's calls reach the
// viewers and its callbacks reach the pane on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "XvfbSession.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/designer/JavaDesigners.h"
#include "ide/bridge/JniVM.h"
#include "ide/bridge/Portal.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "platform/testing/TempDir.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/ScreenPixels.h"

using namespace ide::designer;

namespace {

bridge::IJniVM* Vm() {
    static bridge::IJniVM* vm = [] {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        platform::SetMainDispatcher(&dispatcher);
        bridge::MainVmOptions o;
        o.properties = {{"Djava.class.path", TW_DESIGNER_TEST_JAR}, {"Djava.awt.headless", "false"}};
        return bridge::StartMainVM(o);
    }();
    return vm;
}

const char* kDouble = "com/corvane/tarnwick/addin/impl/JavaMasterViewerImpl";

std::string TakeLog() {
    bridge::JniScope scope(Vm());
    jclass c = scope->FindClass(kDouble);
    scope.Check();
    jmethodID m = scope->GetStaticMethodID(c, "takeLog", "()Ljava/lang/String;");
    auto s = static_cast<jstring>(scope->CallStaticObjectMethod(c, m));
    scope.Check();
    const char* chars = scope->GetStringUTFChars(s, nullptr);
    std::string out = chars;
    scope->ReleaseStringUTFChars(s, chars);
    return out;
}

void CallStatic(const char* method, const char* signature, jint a = 0, jint b = 0, const char* text = nullptr) {
    bridge::JniScope scope(Vm());
    jclass c = scope->FindClass(kDouble);
    scope.Check();
    jmethodID m = scope->GetStaticMethodID(c, method, signature);
    scope.Check();
    if (text && std::string(signature) == "(Ljava/lang/String;)V")
        scope->CallStaticVoidMethod(c, m, scope->NewStringUTF(text));
    else if (text)
        scope->CallStaticVoidMethod(c, m, a, b, scope->NewStringUTF(text));
    else
        scope->CallStaticVoidMethod(c, m);
    scope.Check();
}

struct Status : ide::ants::IPaneStatus {
    std::string panels[3];
    std::thread::id thread;
    void SetVisible(bool) override {}
    void SetPanelText(int panel, const std::string& text) override {
        panels[panel] = text;
        thread = std::this_thread::get_id();
    }
};

class DesignerViewersTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& x = javahost_test::XvfbSession::Get();
        if (!x.Up()) GTEST_SKIP() << x.Error();
        Vm();
        form = std::make_unique<ui::Form>();
        form->SetBounds(0, 0, 640, 340);
        pane = std::make_unique<ui::Control>(form.get());
        pane->SetBounds(0, 0, 420, 340);
        structureArea = std::make_unique<ui::Control>(form.get());
        structureArea->SetBounds(424, 0, 216, 340);
        form->Show();
        ui::RunFor(100);
        DesignerServices() = {};
        DesignerServices().structureArea = [this] { return structureArea.get(); };
        // The form's resize event, as the browser gives it: the master watches from its start to its end.
        DesignerServices().watchFormResize = [this](ui::Control* watched, std::function<void()> fn) {
            EXPECT_EQ(watched, pane.get());
            formResized = std::move(fn);
            return std::function<void()>([this] { formResized = nullptr; });
        };
        node = hill.Factory().GetAnt(ide::ToInternalPath((dir / "Frame1.java").string()));
        node->IncUsage();
        TakeLog();
    }
    void TearDown() override {
        viewer.reset();
        master.reset();
        DesignerServices() = {};
        structureArea.reset();
        pane.reset();
        form.reset();
        ui::RunFor(50);
    }

    TJavaDesignerMaster* Open(bool visual) {
        if (visual)
            viewer = std::make_unique<TJavaVCDViewer>(node, pane.get());
        else
            viewer = std::make_unique<TJavaBeanViewer>(node, pane.get());
        master.reset(viewer->createMasterViewer());
        master->Setup(nullptr, nullptr, &status, nullptr);
        viewer->show();
        viewer->activate(false, true);
        return static_cast<TJavaDesignerMaster*>(master.get());
    }

    platform::testfiles::TempDir dir{"tw_designers"};
    ide::ants::TAntHill hill;
    ide::ants::TAnt* node = nullptr;
    std::unique_ptr<ui::Form> form;
    std::unique_ptr<ui::Control> pane, structureArea;
    Status status;
    std::unique_ptr<ide::ants::TAntViewer> viewer;
    std::unique_ptr<ide::ants::TAntMasterViewer> master;
    std::function<void()> formResized;
};

TEST_F(DesignerViewersTest, TheVisualDesignerComesUpInItsHostsAndTakesTheEditCommands) {
    TJavaDesignerMaster* m = Open(true);
    ASSERT_TRUE(ui::RunUntil([&] { return m->ViewerWindow != 0 && m->StructureWindow != 0; }, 5000));
    EXPECT_TRUE(m->ViewerHost()->IsHosted(m->ViewerWindow));
    EXPECT_TRUE(m->StructureHost()->IsHosted(m->StructureWindow));
    int w = 0, h = 0;
    ASSERT_TRUE(ui::RunUntil([&] { return ui::foreign::Size(m->ViewerWindow, w, h) && w == 420 && h == 340; }, 5000))
        << w << "x" << h;
    ASSERT_TRUE(
        ui::RunUntil([&] { return ui::foreign::Size(m->StructureWindow, w, h) && w == 216 && h == 340; }, 5000))
        << w << "x" << h;
    // Without a project the Java viewer starts with "NoProj"; its status text
    // reached the pane on the main thread while the main thread waited for init.
    EXPECT_EQ(TakeLog(), "init NoProj viewer true structure true other 0\nchangeUrl " + node->URL() +
                             "\nactivate false\n");
    EXPECT_EQ(status.panels[0], "Designing for NoProj");
    EXPECT_EQ(status.thread, std::this_thread::get_id());

    auto& handlers = hill.ViewList().Handlers();
    ASSERT_TRUE(handlers.cut && handlers.clear && handlers.undo);
    EXPECT_FALSE(handlers.selectAll);
    EXPECT_FALSE(handlers.find);
    handlers.cut();
    handlers.clear();
    EXPECT_EQ(TakeLog(), "cut\ndelete\n");

    ui::RunFor(400);
    std::filesystem::create_directories(TW_DESIGNER_SHOT_DIR);
    EXPECT_TRUE(ui::ScreenPixels(*form).SavePng(std::string(TW_DESIGNER_SHOT_DIR) + "/visual-designer.png"));

    viewer->hide();
    EXPECT_EQ(TakeLog(), "print\n");
    EXPECT_FALSE(m->ViewerHost()->Visible());
    ASSERT_TRUE(formResized);
    viewer.reset();
    master.reset();
    EXPECT_EQ(TakeLog(), "close\n");
    EXPECT_FALSE(formResized);  // its end stopped the watch
}

TEST_F(DesignerViewersTest, TheBeanDesignerHasOneWindowAndNoEditCommands) {
    TJavaDesignerMaster* m = Open(false);
    ASSERT_TRUE(ui::RunUntil([&] { return m->ViewerWindow != 0; }, 5000));
    EXPECT_EQ(m->StructureHost(), nullptr);
    EXPECT_EQ(TakeLog(), "bean init NoProj viewer true structure 0 structure frame 0\nbean changeUrl " + node->URL() +
                             "\nbean activate false\n");
    auto& handlers = hill.ViewList().Handlers();
    EXPECT_FALSE(handlers.cut);
    EXPECT_FALSE(handlers.undo);
    TJavaMasterViewerCallbacks* cb = m->Callbacks();
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->requestHWnd(3), 0);
    EXPECT_NE(cb->requestHWnd(4), 0);
    JavaWindow before = m->ViewerWindow;
    cb->attachChild(5, 0, 1234);  // an unknown kind does nothing
    cb->attachChild(3, 0, 1234);  // the bean designer has no structure window
    EXPECT_EQ(m->ViewerWindow, before);
    EXPECT_EQ(m->StructureWindow, 0u);
}

TEST_F(DesignerViewersTest, CallbacksFromJavaThreadsReachThePaneOnTheMainThread) {
    TJavaDesignerMaster* m = Open(true);
    ASSERT_TRUE(ui::RunUntil([&] { return m->ViewerWindow != 0; }, 5000));
    JavaWindow frame = m->ViewerWindow;
    // Detached first, then attached again from a thread of the Java side.
    m->Callbacks()->dettachChild(4, 0, 0);
    EXPECT_EQ(m->ViewerWindow, 0u);
    CallStatic("callBackFromThread", "(IILjava/lang/String;)V", 4, static_cast<jint>(frame), "from a Java thread");
    ASSERT_TRUE(ui::RunUntil([&] { return m->ViewerWindow == frame && !status.panels[1].empty(); }, 5000));
    EXPECT_EQ(status.panels[1], "from a Java thread");
    EXPECT_EQ(status.thread, std::this_thread::get_id());
    EXPECT_TRUE(m->ViewerHost()->IsHosted(frame));
}

TEST_F(DesignerViewersTest, ADesignerWindowThatGoesLeavesAnEmptyHost) {
    TJavaDesignerMaster* m = Open(true);
    ASSERT_TRUE(ui::RunUntil([&] { return m->ViewerWindow != 0; }, 5000));
    JavaWindow frame = m->ViewerWindow;
    CallStatic("dropViewer", "()V");
    ASSERT_TRUE(ui::RunUntil([&] { return m->ViewerWindow == 0; }, 5000));
    EXPECT_TRUE(m->ViewerHost()->HostedWindows().empty());
    EXPECT_FALSE(m->ViewerHost()->IsHosted(frame));
    // Resizes and a later show find no window to act on.
    m->ResizeHosted(true);
    m->RequestHostedResize();
    viewer->show();
    ui::RunFor(100);
    EXPECT_TRUE(m->ViewerHost()->Visible());
    EXPECT_EQ(m->ViewerWindow, 0u);
}

TEST_F(DesignerViewersTest, DuringAUserResizeOnlyTheFormsResizeEventAsksForSizes) {
    TJavaDesignerMaster* m = Open(true);
    ASSERT_TRUE(ui::RunUntil([&] { return m->StructureWindow != 0; }, 5000));
    ui::RunFor(200);
    int updates = 0;
    m->StructureHost()->OnUpdateSize = [&](ide::TJavaHostPanel&, JavaWindow, int&, int&) { ++updates; };
    bool sizing = true;
    DesignerServices().inSizeMove = [&] { return sizing; };
    // The user drags the form's frame: the structure area grows, its host
    // with it, and the host's own resize handler asks for nothing.
    form->SetBounds(0, 0, 700, 340);
    structureArea->SetBounds(424, 0, 276, 340);
    m->StructureHost()->SetBounds(0, 0, 276, 340);
    ui::RunFor(200);
    EXPECT_EQ(updates, 0);
    // The form's resize events while it is dragged: one size change.
    ASSERT_TRUE(formResized);
    for (int i = 0; i < 10; ++i) formResized();
    ui::RunFor(200);
    EXPECT_EQ(updates, 1);
    int w = 0, h = 0;
    EXPECT_TRUE(ui::foreign::Size(m->StructureWindow, w, h));
    EXPECT_EQ(w, 276);
    // Outside a drag the host's resize asks by itself.
    sizing = false;
    m->StructureHost()->SetBounds(0, 0, 250, 340);
    ui::RunFor(200);
    EXPECT_EQ(updates, 2);
}

TEST_F(DesignerViewersTest, AWindowFoundByTitleIsAdoptedIntoTheViewerHost) {
    TJavaDesignerMaster* m = Open(true);
    ASSERT_TRUE(ui::RunUntil([&] { return m->ViewerWindow != 0 && m->StructureWindow != 0; }, 5000));
    m->Callbacks()->dettachChild(4, 0, 0);
    CallStatic("openLoose", "(Ljava/lang/String;)V", 0, 0, "Loose designer");
    JavaWindow loose = 0;
    ASSERT_TRUE(ui::RunUntil([&] { return (loose = ui::foreign::FindByTitle("Loose designer")) != 0; }, 5000));
    EXPECT_FALSE(ui::foreign::IsBelow(loose, m->ViewerHost()->Handle()));

    m->Callbacks()->hostViewerFrame("Loose designer");
    EXPECT_EQ(m->ViewerWindow, loose);
    EXPECT_EQ(ui::foreign::Parent(loose), m->ViewerHost()->Handle());
    EXPECT_TRUE(ui::RunUntil([&] { return m->ViewerHost()->IsHosted(loose); }, 5000));
    // Its toolkit may size it once more after the adoption: the host puts its size back.
    int w = 0, h = 0;
    EXPECT_TRUE(ui::RunUntil([&] { return ui::foreign::Size(loose, w, h) && w == 420 && h == 340; }, 5000))
        << w << "x" << h;

    // A title that no window has: no window.
    m->Callbacks()->hostStructureFrame("No such window");
    EXPECT_EQ(m->StructureWindow, 0u);
    CallStatic("disposeLoose", "()V");
}

}  // namespace
