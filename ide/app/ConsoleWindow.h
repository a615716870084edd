// Console windows: the IDE's own window for a program run without the
// execution log. It shows what the program writes as it writes it, passes
// the lines typed into its input line to the program's standard input
// (Ctrl+D ends the input), and shows the exit code when the program ends.
// It stays open until the user closes it, unless the project asked to close
// it at the end; closing it while the program runs ends the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/util/ProcessUtil.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::app {

class TConsoleWindow : public ui::Form {
public:
    TConsoleWindow(const std::string& title, bool closeAtEnd, std::shared_ptr<ConsoleProgram> program);
    ~TConsoleWindow() override;

    ui::Memo& Output() { return *output_; }
    ui::Edit& Input() { return *input_; }
    ConsoleProgram& Program() { return *program_; }
    bool Ended() const { return ended_; }
    void Resized() override;

    // Sends the input line's text and a line break to the program.
    void SendInputLine();

private:
    void ProgramOutput(const std::string& text);
    void ProgramEnded(int exitCode);

    std::shared_ptr<ConsoleProgram> program_;
    bool closeAtEnd_;
    bool ended_ = false;
    bool carriageReturn_ = false;  // a piece ended in CR: its LF may follow
    std::unique_ptr<ui::Memo> output_;
    std::unique_ptr<ui::Edit> input_;
    std::shared_ptr<TConsoleWindow*> alive_;
};

// Makes StartConsoleProcess open console windows (at program start).
void InstallConsoleWindows();
// Closes every console window, ending the programs still running (at program end).
void CloseConsoleWindows();
// The console windows now open, oldest first.
std::vector<TConsoleWindow*> ConsoleWindows();

}  // namespace ide::app
