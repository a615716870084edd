// The "Evaluate/Modify" dialog: evaluates an expression in the stopped
// thread, assigns a new value, writes the value to the execution log, or
// hands the expression on as a watch or an inspector.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/api/DebugApi.h"
#include "ui/Choices.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

// What the dialog needs of the controller's active debug process.
class IEvalModHost {
public:
    virtual ~IEvalModHost() = default;
    // The front view's thread; null without an active process, view or thread.
    virtual ITDebugThread* FrontThread() = 0;
    virtual void WriteLog(const std::string& line) = 0;
    virtual void AddWatch(const std::string& expression) = 0;
    virtual void Inspect(const std::string& expression) = 0;
};

// The value of an expression at the thread's current location, empty when
// it has none (the routine the breakpoint log and the "&Log" button share).
std::string EvaluateWithThread(ITDebugThread* thread, const TDebugCodePos& pos, const std::string& expression);
// The value tip of a word at the thread's top frame: "word = value"; when
// the word has no value, the part before its first "." is tried, then the
// word as a field of the current object ("this."); empty when none answers.
std::string HoverText(ITDebugThread* thread, const std::string& word);
// "Evaluation of %s: %s", or "Evaluation of %s is not available".
std::string EvaluationLogLine(const std::string& expression, const std::string& value);
// The length of the token at a 1-based error position (at least 1).
int TokenLengthAt(const std::string& text, int position);

class TFormEvalMod : public ui::Form {
public:
    explicit TFormEvalMod(IEvalModHost* host);
    void SetExpression(const std::string& text);
    void Evaluate();
    void Modify();
    void Log();
    ui::ComboBox& Expression() { return *expression_; }
    ui::ComboBox& NewValue() { return *newValue_; }
    ui::Memo& Result() { return *result_; }
    ui::Button& EvaluateButton() { return *evaluate_; }
    ui::Button& ModifyButton() { return *modify_; }
    ui::Button& LogButton() { return *log_; }
    ui::Button& WatchButton() { return *watch_; }
    ui::Button& InspectButton() { return *inspect_; }
    ui::Button& CloseButton() { return *close_; }

private:
    void ExpressionChanged();
    void NewValueChanged();
    IEvalModHost* host_;
    bool modifiable_ = false;
    std::vector<std::string> expressions_, values_;
    std::unique_ptr<ui::Label> expressionLabel_, resultLabel_, newValueLabel_;
    std::unique_ptr<ui::ComboBox> expression_, newValue_;
    std::unique_ptr<ui::Memo> result_;
    std::unique_ptr<ui::Button> evaluate_, modify_, log_, watch_, inspect_, close_, help_;
};

}  // namespace ide::debugger
