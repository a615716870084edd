// The host panel with real Java windows: an X server of the test's own
// (Xvfb), Qt on its xcb platform, the hosted VM in this process, and AWT
// frames made by the bridge's window hook inside the panel's X window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "XvfbSession.h"
#include "ide/bridge/AwtHook.h"
#include "ide/bridge/JniVM.h"
#include "ide/bridge/Portal.h"
#include "ide/common/javahost/JavaHostPanel.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/ScreenPixels.h"

namespace {

using ide::JavaWindow;
using ide::TJavaHostPanel;

bridge::IJniVM* Vm() {
    static bridge::IJniVM* vm = [] {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        platform::SetMainDispatcher(&dispatcher);
        bridge::MainVmOptions o;
        o.properties = {{"Djava.class.path", TW_JAVAHOST_TEST_JAR}, {"Djava.awt.headless", "false"}};
        return bridge::StartMainVM(o);
    }();
    return vm;
}

// A static method of the Java double, with no argument or one string.
std::string CallDouble(const char* method, const std::string& arg = "", bool withArg = false) {
    bridge::JniScope scope(Vm());
    jclass c = scope->FindClass("hostdoubles/ButtonFrame");
    scope.Check();
    if (withArg) {
        jmethodID m = scope->GetStaticMethodID(c, method, "(Ljava/lang/String;)V");
        scope.Check();
        scope->CallStaticVoidMethod(c, m, scope->NewStringUTF(arg.c_str()));
        scope.Check();
        return {};
    }
    if (std::string(method) == "clicks") {
        jmethodID m = scope->GetStaticMethodID(c, method, "()I");
        scope.Check();
        jint n = scope->CallStaticIntMethod(c, m);
        scope.Check();
        return std::to_string(n);
    }
    jmethodID m = scope->GetStaticMethodID(c, method, "()Ljava/lang/String;");
    if (!m) {
        scope->ExceptionClear();
        m = scope->GetStaticMethodID(c, method, "()V");
        scope.Check();
        scope->CallStaticVoidMethod(c, m);
        scope.Check();
        return {};
    }
    auto s = static_cast<jstring>(scope->CallStaticObjectMethod(c, m));
    scope.Check();
    const char* chars = scope->GetStringUTFChars(s, nullptr);
    std::string out = chars;
    scope->ReleaseStringUTFChars(s, chars);
    return out;
}

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

class JavaHostPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& x = javahost_test::XvfbSession::Get();
        if (!x.Up()) GTEST_SKIP() << x.Error();
        Vm();
        form = std::make_unique<ui::Form>();
        form->SetBounds(0, 0, 360, 260);
        panel = std::make_unique<TJavaHostPanel>(form.get());
        panel->SetBounds(20, 20, 300, 200);
        form->Show();
        ASSERT_NE(panel->Handle(), 0u);
        ui::RunFor(100);
    }
    void TearDown() override {
        if (CallDouble("size") != "none") CallDouble("dispose");
        panel.reset();
        form.reset();
        ui::RunFor(50);
    }

    // Arms the hook with the panel's window and opens the double's frame there.
    JavaWindow OpenEmbedded(const std::string& title) {
        bridge::ArmAwtWindowHook(Vm(), "*", -1, -1, panel->Handle());
        CallDouble("open", title, true);
        EXPECT_TRUE(ui::RunUntil([&] { return !panel->TopHostedWindows().empty(); }, 5000));
        auto tops = panel->TopHostedWindows();
        return tops.empty() ? 0 : tops.front();
    }

    bool FrameSizeBecomes(const std::string& size) {
        return ui::RunUntil([&] { return CallDouble("size") == size; }, 5000);
    }

    std::unique_ptr<ui::Form> form;
    std::unique_ptr<TJavaHostPanel> panel;
};

TEST_F(JavaHostPanelTest, AnEmbeddedButtonTakesAnXTestClickAndTheFrameFollowsThePanel) {
    JavaWindow frame = OpenEmbedded("Embedded");
    ASSERT_NE(frame, 0u);
    EXPECT_FALSE(bridge::AwtWindowHookArmed(Vm()));  // one arming, one window
    EXPECT_EQ(CallDouble("frameClass"), "sun.awt.X11.XEmbeddedFrame");
    // The frame and its own windows (content, button) are hosted.
    EXPECT_GE(panel->HostedWindows().size(), 2u);
    ASSERT_TRUE(FrameSizeBecomes(SizeText(300, 200))) << CallDouble("size");

    // The button fills the frame's width once the frame has laid it out.
    ASSERT_TRUE(ui::RunUntil([] { return CallDouble("buttonBounds") == "300 wide"; }, 5000))
        << CallDouble("buttonBounds");
    // The pointer moved there, then a click of the X test extension (xdotool), as a user does.
    ui::Point at = panel->ClientToScreen({150, 100});
    std::string cmd = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " sleep 0.3 click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(ui::RunUntil([] { return CallDouble("clicks") == "1"; }, 5000)) << CallDouble("clicks");

    form->SetBounds(0, 0, 460, 330);
    panel->SetBounds(20, 20, 400, 280);
    EXPECT_TRUE(FrameSizeBecomes(SizeText(400, 280))) << CallDouble("size");
    int w = 0, h = 0;
    ASSERT_TRUE(ui::foreign::Size(frame, w, h));
    EXPECT_EQ(SizeText(w, h), SizeText(400, 280));

    ui::RunFor(300);
    std::filesystem::create_directories(TW_JAVAHOST_SHOT_DIR);
    EXPECT_TRUE(ui::ScreenPixels(*form).SavePng(std::string(TW_JAVAHOST_SHOT_DIR) + "/java-host-panel.png"));
}

TEST_F(JavaHostPanelTest, TenSizeRequestsGiveOneSizeChange) {
    JavaWindow frame = OpenEmbedded("Coalesced");
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(FrameSizeBecomes(SizeText(300, 200)));
    int updates = 0;
    panel->OnUpdateSize = [&](TJavaHostPanel&, JavaWindow, int& width, int& height) {
        ++updates;
        width = 250;
        height = 150;
    };
    for (int i = 0; i < 10; ++i) panel->RequestUpdateSize(frame);
    EXPECT_EQ(updates, 0);  // nothing before the event loop runs
    ui::RunFor(300);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(FrameSizeBecomes(SizeText(250, 150))) << CallDouble("size");
    // Asking for a window of none does nothing.
    panel->RequestUpdateSize(0);
    ui::RunFor(50);
    EXPECT_EQ(updates, 1);
}

TEST_F(JavaHostPanelTest, AWindowIsHookedOnceAndARefusedOneStillOffersItsDescendants) {
    std::vector<JavaWindow> offered;
    JavaWindow refused = 0;
    panel->OnHostWindow = [&](TJavaHostPanel& p, JavaWindow w, bool& can) {
        offered.push_back(w);
        if (ui::foreign::Parent(w) == p.Handle()) {
            refused = w;
            can = false;
        }
    };
    bridge::ArmAwtWindowHook(Vm(), "java.awt.Frame", -1, -1, panel->Handle());
    CallDouble("open", "Refused", true);
    ASSERT_TRUE(ui::RunUntil([&] { return refused != 0; }, 5000));
    // Its own windows were made after it was refused: offered when it is reported again.
    offered.clear();
    ASSERT_TRUE(ui::RunUntil(
        [&] {
            panel->HostWindow(refused, true);
            return !panel->HostedWindows().empty();
        },
        5000));
    // The frame, refused again each time, then its own windows one by one.
    EXPECT_EQ(offered.front(), refused);
    EXPECT_GE(offered.size(), 2u);
    EXPECT_FALSE(panel->IsHosted(refused));
    auto hosted = panel->HostedWindows();
    for (JavaWindow w : hosted) EXPECT_TRUE(ui::foreign::IsBelow(w, refused));

    // Reported again: no second record.
    panel->OnHostWindow = nullptr;
    JavaWindow child = hosted.front();
    panel->HostWindow(child, true);
    panel->AddHostedWindow(child);
    EXPECT_EQ(panel->HostedWindows().size(), hosted.size());
}

TEST_F(JavaHostPanelTest, AVanishedJavaWindowLeavesAnEmptyPanel) {
    std::vector<JavaWindow> unhosted;
    panel->OnUnhostWindow = [&](TJavaHostPanel&, JavaWindow w, bool&) { unhosted.push_back(w); };
    JavaWindow frame = OpenEmbedded("Disposed");
    ASSERT_NE(frame, 0u);
    CallDouble("dispose");
    EXPECT_TRUE(ui::RunUntil([&] { return panel->HostedWindows().empty(); }, 5000));
    EXPECT_NE(std::find(unhosted.begin(), unhosted.end(), frame), unhosted.end());
    // The old handle is harmless now.
    panel->UpdateSize(frame);
    panel->RequestUpdateSize(frame);
    ui::RunFor(100);

    // A Java thread that made its frame and then threw.
    unhosted.clear();
    bridge::ArmAwtWindowHook(Vm(), "*", -1, -1, panel->Handle());
    CallDouble("openOnFailingThread", "Failing", true);
    ASSERT_TRUE(ui::RunUntil([&] { return !panel->TopHostedWindows().empty(); }, 5000));
    EXPECT_TRUE(ui::RunUntil([&] { return !unhosted.empty() && panel->HostedWindows().empty(); }, 5000));
    EXPECT_TRUE(ui::foreign::Children(panel->Handle()).empty());
    EXPECT_TRUE(panel->Visible());
}

TEST_F(JavaHostPanelTest, AnArmingOfAnotherClassStaysForItsOwnWindow) {
    bridge::ArmAwtWindowHook(Vm(), "com.example.Palette", -1, -1, panel->Handle());
    CallDouble("open", "Plain", true);
    EXPECT_EQ(CallDouble("frameClass"), "java.awt.Frame");
    EXPECT_TRUE(bridge::AwtWindowHookArmed(Vm()));
    ui::RunFor(200);
    EXPECT_TRUE(panel->HostedWindows().empty());
    CallDouble("dispose");
    bridge::ArmAwtWindowHook(Vm(), "", -1, -1, 0);  // disarmed
    EXPECT_FALSE(bridge::AwtWindowHookArmed(Vm()));
}

}  // namespace
