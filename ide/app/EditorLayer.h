// The program's editor layer step: the editor subsystem is started for the
// life of the main window (the kernel, the keyboard engine and its keymap).
#pragma once

#include "ide/app/ShellSeams.h"

namespace ide::app {

class TEditorLayer final : public IEditorSubsystem {
public:
    bool EnumEditorFonts(std::string&) override { return true; }
    bool Start(std::string& error) override;
    void LoadOptions(platform::IniFile&) override {}
    void SaveOptions(platform::IniFile&) override {}
    void Stop() override;

private:
    bool started_ = false;
};

}  // namespace ide::app
