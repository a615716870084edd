// The command line's hidden command with the IDE's main Java VM (the bridge's
// hosted VM, in this process). The class it makes lies outside the IDE: a
// small one of ours stands in for it and writes down the number it was given
// and the thread that made it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../FakeBrowser.h"
#include "../TestSupport.h"
#include "ide/app/CmdLineWindow.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/ShellCommands.h"
#include "ide/app/vm/BridgeVmHost.h"
#include "ide/util/History.h"
#include "ui/StdCtrls.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;

TEST(HiddenClass, TheHiddenCommandMakesTheHiddenClassOnAThreadOfItsOwn) {
    testing::EnsureApplication();
    ClearHistoryTable();
    testing::TempDir dir;
    fs::path classes = dir.path() / "classes", out = dir.path() / "vuvoz.out";
    fs::create_directories(classes / "com/corvane/tarnwick/ide");
    testing::WriteFile(classes / "com/corvane/tarnwick/ide/Vuvoz.java",
                       "package com.corvane.tarnwick.ide;\n"
                       "public class Vuvoz {\n"
                       "    public Vuvoz(int n) throws Exception {\n"
                       "        java.nio.file.Files.writeString(java.nio.file.Path.of(System.getProperty(\"vuvoz.out\")),\n"
                       "            n + \" \" + Thread.currentThread().getName());\n    }\n}\n");
    testing::WriteFile(classes / "NoInt.java", "public class NoInt { public NoInt() {} }\n");
    ASSERT_EQ(std::system(("javac -d '" + classes.string() + "' '" +
                           (classes / "com/corvane/tarnwick/ide/Vuvoz.java").string() + "' '" +
                           (classes / "NoInt.java").string() + "'")
                              .c_str()),
              0);
    std::string error;
    std::unique_ptr<IJavaVm> vm = BridgeVmHost().CreateMainVm(
        "", {"-Djava.class.path=" + classes.string(), "-Dvuvoz.out=" + out.string()}, error);
    ASSERT_TRUE(vm) << error;

    std::unique_ptr<TEnvOpts> options = testing::StripOptions(dir.path());
    TFrameHooks hooks;
    std::unique_ptr<TMainFrame> frame;
    std::unique_ptr<TShellCommands> shell;
    testing::UseFakeBrowsers(hooks, [&] { return frame.get(); });
    TShellCommands::BindHooks(hooks, [&] { return shell.get(); });
    ui::Form form;
    form.SetBounds(0, 0, 820, 100);
    frame = std::make_unique<TMainFrame>(form, *options, false, hooks);
    frame->LayoutBars();
    TShellCommandSeams seams;
    seams.mainVm = [&] { return vm.get(); };
    shell = std::make_unique<TShellCommands>(*frame, *platform::MainDispatcher(), seams);
    std::vector<std::string> messages;
    ui::SetMessageHandler([&](const std::string& text) { messages.push_back(text); });

    // Typed into the command line and entered, as the user does.
    for (int i = 0; i < 5 && frame->StatusLine().PageIndex() != 1; ++i) frame->ToggleCommandLine();
    ui::ProcessEvents();
    ui::Edit& e = frame->CommandLineWindow();
    e.SetText(TCommandLineWindow::VuvozCommand());
    ui::input::PressKey(e, ui::keys::Return);
    ui::ProcessEvents();
    shell->CommandLine().JoinVuvoz();
    ASSERT_TRUE(fs::exists(out));
    std::string written = testing::ReadFile(out);
    EXPECT_EQ(written.substr(0, written.find(' ')), "3834");
    EXPECT_EQ(TCommandLineWindow::VuvozSeed(), 3834);
    EXPECT_NE(written.substr(written.find(' ') + 1), "main") << "made on the main thread";
    EXPECT_EQ(GetHistoryList(hiCommandLine).Count(), 0);
    EXPECT_TRUE(messages.empty()) << messages.front();

    // A class or a constructor that is not there ends the call quietly, and
    // the VM goes on serving.
    EXPECT_FALSE(vm->ConstructWithInt("com/corvane/tarnwick/ide/Nothing", 1));
    EXPECT_FALSE(vm->ConstructWithInt("NoInt", 1));
    EXPECT_TRUE(vm->ConstructWithInt("com/corvane/tarnwick/ide/Vuvoz", 5));
    EXPECT_EQ(testing::ReadFile(out).substr(0, 2), "5 ");

    ui::SetMessageHandler({});
    shell.reset();
    frame.reset();
}

}  // namespace
}  // namespace ide::app
