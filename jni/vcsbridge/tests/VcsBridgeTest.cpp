// The version-control bridge loaded by Java code on the installed VM, driving
// an add-in of our own (FakeAddin.cpp) through every request and every
// ToolServices slot. Each case runs in a process of its own (one VM, one
// bridge per process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/DynamicLibrary.h"
#include "testing/JvmHost.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Reads the log from the same loaded library the bridge drives, since a separate instance would
// have an empty log. When the library or its function can't be found, the error text is returned
// instead, so the comparison that fails shows the cause. The text is copied into the result before
// the library handle goes out of scope.
std::string AddinLog() {
    std::string error;
    auto addin = platform::DynamicLibrary::Load(TW_FAKE_ADDIN, error);  // the bridge's own copy, already loaded
    auto* log = addin ? addin->Function<const char*()>("FakeAddin_Log", error) : nullptr;
    return log ? log() : error;
}

// Builds the whole message for one slot, line end included, so that counting it also checks its
// wording.
std::string Box(const char* slot) {
    return std::string("Severe Internal Error in Source Code Control: Unexpected use of unsupported ToolServices function, ") +
           slot + ". This application is likely to become unstable or cease to function.\n";
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Checks one run from three sides: the text Java collected, the add-in's log and stderr. The
// project name carries a running number, so project-1-, project-2- and project-3- in the log tie
// each answer to its own callback. The second InitLibrary must fail and leave the bridge working,
// which the GetIDString after it shows.
TEST(VcsBridge, JavaDrivesTheAddinThroughEveryRequestAndCallback) {
    ::setenv("TW_VCS_ADDIN", TW_FAKE_ADDIN, 1);
    // The variable has to be set before the driver runs, because InitLibrary finds the add-in
    // through it.
    auto& vm = jnitest::JvmHost::Get(TW_VCS_CLASSES);
    // Capturing begins once the VM is there, so output from its start is not part of the text; it
    // must end before the checks below can read it.
    CaptureStderr();
    // The driver gets the path of the bridge library and returns all it saw as one string, with
    // the order of events kept.
    const std::string java = vm.CallStaticString("vcstest/Driver", "run", {TW_VCSBRIDGE});
    const std::string err = GetCapturedStderr();

    // What Java saw: results of the natives on the main thread, callbacks
    // (with their thread) as the add-in made them.
    EXPECT_EQ(java,
              "InitLibrary true\n"
              "GetMenuName &Fake VCS \xc3\xbc\n"
              "GetVerbCount 3\n"
              "GetVerb 0 'Check &In' state 1\n"
              "GetVerb 1 'Check &Out' state 11\n"
              "GetVerb 2 '' state 21\n"
              "SaveProject() [loop]\n"
              "SaveFile(src/A.java) [loop]\n"
              "ReloadFile(src/B.java) [loop]\n"
              "IsFileOpen(src/A.java) [loop]\n"
              "IsFileOpen(src/C.java) [loop]\n"
              "GetProjectName() [loop]\n"
              "GetUnitCount() [loop]\n"
              "GetUnitName(0) [loop]\n"
              "GetUnitName(1) [loop]\n"
              "SetProperty(name,value) [loop]\n"
              "SetProperty(count,-42) [loop]\n"
              "SetProperty(flag,0) [loop]\n"
              "SetProperty(flag,1) [loop]\n"
              "GetProperty(name) [loop]\n"
              "GetProperty(empty) [loop]\n"
              "GetProperty(missing) [loop]\n"
              "GetProperty(throw) [loop]\n"
              "GetProperty(umlauts) [loop]\n"
              "GetProperty(num) [loop]\n"
              "GetProperty(neg) [loop]\n"
              "GetProperty(empty) [loop]\n"
              "GetProperty(missing) [loop]\n"
              "GetProperty(num) [loop]\n"
              "GetProperty(zero) [loop]\n"
              "GetProperty(empty) [loop]\n"
              "GetProperty(empty) [loop]\n"
              "DisplayTempFile(/tmp/diff.txt) [loop]\n"
              "RaiseException(checkout failed) [loop]\n"
              "Trace(done 0) [loop]\n"
              "ExecuteVerb 0 true\n"
              "GetProjectName() [main]\n"
              "GetIDString FakeVcs 1.0\n"
              "Trace(done 1) [loop]\n"
              "ExecuteVerb 1 true\n"
              "ProjectChange 0\n"
              "LoadDesktop 0\n"
              "SaveDesktop 0\n"
              "GetVerbCount from a second thread 3\n"
              "second InitLibrary false\n"
              "GetProjectName() [main]\n"
              "GetIDString FakeVcs 1.0\n"
              "UnInitLibrary true\n");

    // What the add-in saw: every request but GetIDString on the loop thread,
    // and the slots' answers.
    EXPECT_EQ(AddinLog(),
              "INITVCS0013 one=1 [loop]\n"
              "GetMenuName [loop]\n"
              "GetVerbCount [loop]\n"
              "GetVerb 0 [loop]\n"
              "GetVerbState 0 [loop]\n"
              "GetVerb 1 [loop]\n"
              "GetVerbState 1 [loop]\n"
              "GetVerb 2 [loop]\n"
              "GetVerbState 2 [loop]\n"
              "ExecuteVerb 0 [loop]\n"
              "SaveProject 1 [loop]\n"
              "SaveFile 1 [loop]\n"
              "ReloadFile 0 [loop]\n"
              "IsFileOpen 1 0 [loop]\n"
              "GetMainWindow 0 [loop]\n"
              "GetProjectName length 255 strlen 255 starts project-1- [loop]\n"
              "GetUnitCount 2 [loop]\n"
              "GetUnitName 0 'Unit0.java' length 10 [loop]\n"
              "GetUnitName 1 '' length 0 [loop]\n"
              "GetStringProperty name 'value' [loop]\n"
              "GetStringProperty empty the caller's default [loop]\n"
              "GetStringProperty missing the caller's default [loop]\n"
              "GetStringProperty throw the caller's default [loop]\n"
              "GetStringProperty umlauts length 254 strlen 254 ends \xc3\xbc\xc3\xbc [loop]\n"
              "GetIntegerProperty num 12 [loop]\n"
              "GetIntegerProperty neg -15 [loop]\n"
              "GetIntegerProperty empty 7 [loop]\n"
              "GetIntegerProperty missing 7 [loop]\n"
              "GetBooleanProperty num 0 1 [loop]\n"
              "GetBooleanProperty zero 1 0 [loop]\n"
              "GetBooleanProperty empty 257 1 [loop]\n"
              "GetBooleanProperty empty 256 0 [loop]\n"
              "GetBaseRegistryKey 'Software\\Corvane\\Vantor\\3.0' [loop]\n"
              "GetBaseRegistryKey 'Software\\Corvane\\Vantor\\3.0' [loop]\n"
              "GetFormName 'Internal Error!' [loop]\n"
              "Class01 0 [loop]\n"
              "AddNotifier 1 [loop]\n"
              "ModalDialogBox 0 [loop]\n"
              "slot 19 0 [loop]\n"
              "GetIDString (project project-2-) [other]\n"
              "ExecuteVerb 1 [loop]\n"
              "GetUnitCount from a thread without Java 0 [loop]\n"
              "ProjectChange [loop]\n"
              "LoadDesktop [loop]\n"
              "SaveDesktop; the loop thread's project name is unchanged [loop]\n"
              "GetVerbCount [loop]\n"
              "GetIDString (project project-3-) [other]\n");

    // The unsupported boxes (the registry key's once), none for slot 19; the
    // callback's exception shown and cleared; the slot without a Java thread refused.
    for (const char* slot : {"GetBaseRegistryKey", "GetFormName", "Class01", "AddNotifier", "ModalDialogBox"})
        EXPECT_EQ(Count(err, Box(slot)), 1u) << slot << "\n" << err;
    // Five in total, one for each slot named above, so slot 19 and the supported slots reported
    // nothing.
    EXPECT_EQ(Count(err, "Unexpected use"), 5u) << err;
    // HotSpot prints this phrase when its JNI checking is on and native code breaks a rule, such
    // as calling on with an exception pending.
    EXPECT_EQ(Count(err, "WARNING in native method"), 0u) << err;
    // Comes from reading the property "throw". The add-in received its default for it and the
    // calls that follow went on as usual, so the exception did not stay pending.
    EXPECT_NE(err.find("java.lang.IllegalStateException: no such property"), std::string::npos) << err;
    // Caused by verb 1, whose helper thread was never attached to the VM; the bridge reports the
    // call and answers 0.
    EXPECT_NE(err.find("vcsbridge: ToolServices function GetUnitCount was called on a thread without a Java environment"),
              std::string::npos)
        << err;
}

// The look-up fails before InitLibrary marks the window class as registered, so the bridge is
// still unused and a second call with a complete callback object succeeds. Had the mark been set
// earlier, that call would return false.
TEST(VcsBridge, AMissingCallbackFailsInitLibraryBeforeAnyWindowIsMade) {
    ::setenv("TW_VCS_ADDIN", TW_FAKE_ADDIN, 1);
    auto& vm = jnitest::JvmHost::Get(TW_VCS_CLASSES);
    // The Java error is the one the look-up left pending. In between, GetVerbCount gives 0 and
    // GetMenuName an empty text, because no window exists yet to send to.
    EXPECT_EQ(vm.CallStaticString("vcstest/Driver", "runMissingCallback", {TW_VCSBRIDGE}),
              "InitLibrary threw java.lang.NoSuchMethodError: GetProperty\n"
              "GetVerbCount 0, GetMenuName ''\n"
              "InitLibrary true\n"
              "GetVerbCount 3\n");
}

// Here InitLibrary has already made the window when loading fails, but the client stays null.
// Requests therefore return 0, false or an empty text without sending a message, which could
// otherwise wait on a thread that runs no loop.
TEST(VcsBridge, AnAddinThatIsNotConfiguredIsNamedAndTheNativesAnswerAtOnce) {
    ::unsetenv("TW_VCS_ADDIN");
    // The variable is removed first, as one inherited from the shell would configure an add-in
    // after all.
    auto& vm = jnitest::JvmHost::Get(TW_VCS_CLASSES);
    CaptureStderr();
    const std::string java = vm.CallStaticString("vcstest/Driver", "runWithoutAddin", {TW_VCSBRIDGE});
    const std::string err = GetCapturedStderr();
    // GetIDString bypasses the window and passes the null client on directly, so its empty text
    // covers a path of its own. UnInitLibrary still answers true, since it does not depend on an
    // add-in.
    EXPECT_EQ(java,
              "InitLibrary false\n"
              "GetIDString '' GetMenuName '' GetVerbCount 0 GetVerb '' ExecuteVerb false SaveDesktop 0\n"
              "UnInitLibrary true\n");
    // The message must name the variable to set, because Java itself learns no more than false.
    EXPECT_NE(err.find("the version-control add-in (twvcs32) is not configured: set TW_VCS_ADDIN to the absolute path "
                       "of its library"),
              std::string::npos)
        << err;
}

// The library loads, unlike in the case before, and the look-up of its entry fails. The client
// stays null in the same way, so nothing in the add-in can be called through it.
TEST(VcsBridge, AnAddinWithoutItsEntryIsNamedAndNeverCalled) {
    ::setenv("TW_VCS_ADDIN", TW_FAKE_ADDIN_NO_ENTRY, 1);
    auto& vm = jnitest::JvmHost::Get(TW_VCS_CLASSES);
    CaptureStderr();
    const std::string java = vm.CallStaticString("vcstest/Driver", "runWithoutAddin", {TW_VCSBRIDGE});
    const std::string err = GetCapturedStderr();
    // Compares the first line alone; the answers of the other natives without a client are checked
    // in the case before. With no line end in the text, substr would take all of it.
    EXPECT_EQ(java.substr(0, java.find('\n')), "InitLibrary false");
    // The path in the message tells which library was loaded, so a wrong setting can be told from
    // a wrong build.
    EXPECT_NE(err.find(std::string("the version-control add-in '") + TW_FAKE_ADDIN_NO_ENTRY + "' has no entry INITVCS0013"),
              std::string::npos)
        << err;
}

}  // namespace
