#include "ide/controls/TestHarness.h"

#include "ui/Application.h"

namespace ide {

std::unique_ptr<platform::IniFile> OpenTestDataIni(const std::string& directory) {
    std::string path = directory + "/TestData.Dat";
    auto ini = std::make_unique<platform::IniFile>(path);
    std::string error;
    ini->Load(path, error);  // a missing or unreadable file is an empty request
    return ini;
}

void ShowInvalidTestMessage(int code) {
    ui::ShowErrorMessage("Invalid Test Msg ID: WM_USER+" + std::to_string(code - 1024));
}

}  // namespace ide
