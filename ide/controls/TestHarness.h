// The GUI-test hook's shared part: the request file "TestData.Dat" in the
// program's directory and the error report for an unknown request. A test
// tool writes its request into [Input], asks a control to run it (see
// TMVCTree::HandleTestRequest) and reads [Output] back.
//
// The hook is off by default. The shell enables it and carries requests to the
// control on the main thread; the channel must accept only the user's own
// processes (a per-user 0600 local socket), never any process on the machine.
#pragma once

#include <memory>
#include <string>

#include "platform/IniFile.h"

namespace ide {

constexpr unsigned WM_GUI_TEST = 0x0400 + 200;  // the hook's message number
constexpr int kTestFindRow = 1024 + 151, kTestCountRows = 1024 + 152, kTestDescribeRow = 1024 + 153,
              kTestSelectedRow = 1024 + 154, kTestSelectRow = 1024 + 155, kTestExpandRow = 1024 + 156,
              kTestCollapseRow = 1024 + 157;

// The request file of `directory` (loaded; a missing file reads as empty).
std::unique_ptr<platform::IniFile> OpenTestDataIni(const std::string& directory);
// "Invalid Test Msg ID: WM_USER+<code - 1024>" in an error box.
void ShowInvalidTestMessage(int code);

}  // namespace ide
