/*
 * Runs expressions against a debug thread and presents the outcome, both as free functions for
 * value tips and log lines and as a dialog. In the dialog an evaluation comes first: its success
 * and the modifiable flag it returns decide whether a new value can be typed and assigned. Editing
 * the expression withdraws that permission until the next evaluation. The thread is asked of the
 * host anew for each action and may be null, in which case evaluating, modifying and logging do
 * nothing.
 */
#include "ide/debugger/windows/EvalMod.h"

#include <algorithm>
#include <cstring>

#include "ide/debugger/windows/ValueDialogs.h"

namespace ide::debugger {

namespace {

// The size handed to the thread along with each buffer. The last byte is overwritten with zero
// after the call, so at most 1023 characters of a value or message are kept.
constexpr int32_t kResultSize = 1024;

// ASCII letters, digits and bytes from 0x81 up belong to a token. A dot or an operator ends it, so
// in "foo.bar" the token at position 1 has length 3.
bool IsTokenChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x81;
}

// Keeps the entries in the order first used; a repeated text neither moves nor doubles its entry.
void AddOnce(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

}  // namespace

// A null thread and a failed evaluation both give an empty string, so callers can't tell them from
// an expression whose value is empty text.
std::string EvaluateWithThread(ITDebugThread* thread, const TDebugCodePos& pos, const std::string& expression) {
    if (!thread) return {};
    std::vector<char> buffer(kResultSize, 0);
    uint8_t modifiable = 0;
    int32_t errorPos = 0;
    if (!thread->evaluate(pos, expression.c_str(), modifiable, buffer.data(), kResultSize, errorPos)) return {};
    buffer.back() = 0;
    return buffer.data();
}

std::string HoverText(ITDebugThread* thread, const std::string& word) {
    // With no call on the stack there is no frame to ask for, so this check has to come before
    // getCallPos.
    if (!thread || word.empty() || thread->getCallCount() < 1) return {};
    int32_t handle = 0;
    const TDebugCodePos pos = thread->getCallPos(1, nullptr, nullptr, handle);
    std::string name = word;
    std::string value = EvaluateWithThread(thread, pos, name);
    if (value.empty() && name.find('.') != std::string::npos) {
        // The shortened name is also the one shown: if "list.size" has no value but "list" has,
        // the tip reads "list = ...". A word that starts with a dot becomes empty here and ends in
        // an empty tip.
        name.resize(name.find('.'));
        value = EvaluateWithThread(thread, pos, name);
    }
    // Only the lookup gets the "this." prefix; the tip still shows the bare name.
    if (value.empty() && !name.empty()) value = EvaluateWithThread(thread, pos, "this." + name);
    return value.empty() || name.empty() ? std::string() : name + " = " + value;
}

std::string EvaluationLogLine(const std::string& expression, const std::string& value) {
    if (value.empty()) return "Evaluation of " + expression + " is not available";
    return "Evaluation of " + expression + ": " + value;
}

// Measures how much to select at an error. In "a + foo1" position 5 starts at index 4 and gives 4,
// while position 3 stands on the plus sign, counts nothing and gives the minimum of 1. Positions
// below 1 are taken as 1.
int TokenLengthAt(const std::string& text, int position) {
    int n = 0;
    size_t i = size_t(std::max(1, position) - 1);
    while (i < text.size()) {
        // A Unicode escape, which is a backslash, the letter u and four digits, counts as six
        // characters of the token, since its backslash would otherwise end the scan.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
            n += 6;
            i += 6;
        } else if (IsTokenChar(static_cast<unsigned char>(text[i]))) {
            ++n;
            ++i;
        } else {
            break;
        }
    }
    return std::max(1, n);
}

TFormEvalMod::TFormEvalMod(IEvalModHost* host) : host_(host) {
    SetCaption("Evaluate/Modify");
    SetBounds(200, 200, 420, 300);
    expressionLabel_ = std::make_unique<ui::Label>(this);
    expressionLabel_->SetCaption("&Expression:");
    expressionLabel_->SetBounds(8, 8, 300, 18);
    expression_ = std::make_unique<ui::ComboBox>(this);
    expression_->SetBounds(8, 26, 300, 24);
    expressionLabel_->SetFocusControl(expression_.get());
    resultLabel_ = std::make_unique<ui::Label>(this);
    resultLabel_->SetCaption("&Result:");
    resultLabel_->SetBounds(8, 56, 300, 18);
    result_ = std::make_unique<ui::Memo>(this);
    result_->SetReadOnly(true);
    result_->SetBounds(8, 74, 300, 150);
    resultLabel_->SetFocusControl(result_.get());
    newValueLabel_ = std::make_unique<ui::Label>(this);
    newValueLabel_->SetCaption("&New Value:");
    newValueLabel_->SetBounds(8, 230, 300, 18);
    newValue_ = std::make_unique<ui::ComboBox>(this);
    newValue_->SetBounds(8, 248, 300, 24);
    newValueLabel_->SetFocusControl(newValue_.get());
    auto button = [this](std::unique_ptr<ui::Button>& b, const char* caption, int row) {
        b = std::make_unique<ui::Button>(this);
        b->SetCaption(caption);
        b->SetBounds(320, 8 + row * 34, 90, 28);
    };
    button(evaluate_, "Evaluate", 0);
    button(modify_, "&Modify", 1);
    button(log_, "&Log", 2);
    button(watch_, "&Watch", 3);
    button(inspect_, "&Inspect", 4);
    button(close_, "Close", 5);
    button(help_, "&Help", 6);
    // Sets the button's name and click handler, so no other OnClick may be assigned to it
    // afterwards.
    JoinHelpButton(*this, *help_, 25005);
    evaluate_->SetDefault(true);
    close_->SetCancel(true);
    close_->modalResult = 2;
    evaluate_->OnClick = [this](ui::Button&) { Evaluate(); };
    modify_->OnClick = [this](ui::Button&) { Modify(); };
    log_->OnClick = [this](ui::Button&) { Log(); };
    watch_->OnClick = [this](ui::Button&) {
        if (host_) host_->AddWatch(expression_->Text());
    };
    inspect_->OnClick = [this](ui::Button&) {
        if (host_) host_->Inspect(expression_->Text());
    };
    close_->OnClick = [this](ui::Button&) { Close(); };
    expression_->OnChange = [this](ui::ComboBox&) { ExpressionChanged(); };
    newValue_->OnChange = [this](ui::ComboBox&) { NewValueChanged(); };
    // Brings the buttons into line with the still empty expression, so the dialog opens with them
    // disabled.
    ExpressionChanged();
}

void TFormEvalMod::SetExpression(const std::string& text) {
    expression_->SetText(text);
    result_->SetText("");
    newValue_->SetText("");
    // Called directly so that the button states are right whether or not SetText raises OnChange.
    ExpressionChanged();
}

// A result belongs to the expression it was evaluated from. Once the text changes, assigning would
// no longer match what the user sees, so modifying stays off until Evaluate succeeds again.
void TFormEvalMod::ExpressionChanged() {
    const bool any = !expression_->Text().empty();
    evaluate_->SetEnabled(any);
    log_->SetEnabled(any);
    watch_->SetEnabled(any);
    inspect_->SetEnabled(any);
    modifiable_ = false;
    newValue_->SetEnabled(false);
    modify_->SetEnabled(false);
}

void TFormEvalMod::NewValueChanged() { modify_->SetEnabled(modifiable_ && !newValue_->Text().empty()); }

void TFormEvalMod::Evaluate() {
    const std::string expr = expression_->Text();
    ITDebugThread* thread = host_ ? host_->FrontThread() : nullptr;
    if (expr.empty() || !thread) return;
    // Remembered before the call, so an expression that fails can be picked from the list and
    // corrected.
    AddOnce(expressions_, expr);
    expression_->SetItems(expressions_);
    std::vector<char> buffer(kResultSize, 0);
    uint8_t modifiable = 0;
    int32_t errorPos = 0;
    const bool ok = thread->evaluate(thread->getCodePos(), expr.c_str(), modifiable, buffer.data(), kResultSize,
                                     errorPos);
    buffer.back() = 0;
    if (ok) {
        result_->SetText(buffer.data());
        modifiable_ = modifiable != 0;
        newValue_->SetEnabled(modifiable_);
        // The new value may already hold text from before, so the state of the Modify button is
        // worked out again here and not only on typing.
        NewValueChanged();
        return;
    }
    modifiable_ = false;
    newValue_->SetEnabled(false);
    modify_->SetEnabled(false);
    // On failure the same buffer carries the thread's message instead of a value.
    result_->SetText(std::string("Unable to evaluate\n") + buffer.data());
    if (errorPos > 0) {
        expression_->SetFocus();
        // The error position counts from 1 and the selection from 0, hence the subtraction; zero
        // or less means no position and leaves the focus alone.
        expression_->SetSelection(errorPos - 1, TokenLengthAt(expr, errorPos));
    }
}

// The thread is given only the new value, not an expression, so this depends on a preceding
// successful Evaluate, which modifiable_ stands for. The flag is left set, so further values can
// be assigned without evaluating again.
void TFormEvalMod::Modify() {
    const std::string value = newValue_->Text();
    ITDebugThread* thread = host_ ? host_->FrontThread() : nullptr;
    if (value.empty() || !thread || !modifiable_) return;
    AddOnce(values_, value);
    newValue_->SetItems(values_);
    std::vector<char> buffer(kResultSize, 0);
    int32_t errorPos = 0;
    const bool ok = thread->modify(value.c_str(), buffer.data(), kResultSize, errorPos);
    buffer.back() = 0;
    if (ok) {
        result_->SetText(buffer.data());
        return;
    }
    result_->SetText(std::string("Unable to modify\n") + buffer.data());
    if (errorPos > 0) {
        newValue_->SetFocus();
        newValue_->SetSelection(errorPos - 1, TokenLengthAt(value, errorPos));
    }
}

void TFormEvalMod::Log() {
    const std::string expr = expression_->Text();
    ITDebugThread* thread = host_ ? host_->FrontThread() : nullptr;
    if (expr.empty() || !thread) return;
    // A thread can only have come from a host, so host_ needs no second check. A failed evaluation
    // is logged too, as "not available".
    host_->WriteLog(EvaluationLogLine(expr, EvaluateWithThread(thread, thread->getCodePos(), expr)));
}

}  // namespace ide::debugger
