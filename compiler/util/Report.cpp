/*
 * Passes messages to the current log after filling their placeholders and checking whether they
 * should be dropped. The error() and warning() overloads with arguments go through filled(), which
 * applies subst() once per argument, and all overloads end in reportError() or reportWarning().
 * Those two hold the checks and add the current source. The log and the source are static and
 * shared by all callers, and without a log the messages are silently lost.
 */
#include "compiler/util/Report.h"

#include "compiler/interfaces/Log.h"

namespace compiler {

int32_t Report::errorCount() { return log != nullptr ? log->nerrors() : 0; }

// nowarn keeps its value across init.
void Report::init(Log* newLog) {
    source = nullptr;
    silent = false;
    log = newLog;
}

// Pass the answer back in afterwards to restore the outer source.
Storage* Report::useSource(Storage* newSource) {
    Storage* previous = source;
    source = newSource;
    return previous;
}

// Not held back by silent, which stops errors and warnings only.
void Report::print(const std::string& text) {
    if (log) log->print(text);
}

void Report::println(const std::string& text) {
    if (log) log->println(text);
}

std::string Report::subst(const std::string& text, const std::string& arg, int32_t n) {
    std::string key = "%" + std::to_string(n);
    size_t i = text.find(key);
    if (i == std::string::npos) return text;
    // The whole key goes, so "%10" would not leave a digit behind.
    return text.substr(0, i) + arg + text.substr(i + key.size());
}

ErrorInfo Report::subst(const ErrorInfo& message, const std::string& arg, int32_t n) {
    return ErrorInfo(message.getNumber(), subst(message.getMessage(), arg, n), message.getHelpContext(), false);
}

void Report::reportError(int32_t pos, const ErrorInfo& message) {
    if (silent || !log) return;
    // With 99 errors counted one more goes out; at 100 it is dropped.
    if (log->nerrors() >= limit) return;
    log->printError(source, pos, message);
}

void Report::reportWarning(int32_t pos, const ErrorInfo& message) {
    if (silent || !log) return;
    if (nowarn && nowarn()) return;
    // Measured against the warning count, not the error count.
    if (log->nwarnings() >= limit) return;
    log->printWarning(source, pos, message);
}

namespace {
// Fills the placeholders in argument order, each step on the previous result.
ErrorInfo filled(const ErrorInfo& message, std::initializer_list<const MessageArg*> args) {
    ErrorInfo result(message.getNumber(), message.getMessage(), message.getHelpContext(), false);
    int32_t k = 1;
    // For "%1 in %2" with a and b the text becomes "a in %2", then "a in b"; an argument without a
    // placeholder changes nothing.
    for (const MessageArg* arg : args) result = Report::subst(result, arg->text(), k++);
    return result;
}
}  // namespace

void Report::error(int32_t pos, const ErrorInfo& message) { reportError(pos, message); }

void Report::error(int32_t pos, const ErrorInfo& message, const MessageArg& a1) {
    // The text is filled before reportError() decides, so text() runs on the arguments even when
    // the message is then dropped.
    reportError(pos, filled(message, {&a1}));
}

void Report::error(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2) {
    reportError(pos, filled(message, {&a1, &a2}));
}

void Report::error(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                   const MessageArg& a3) {
    reportError(pos, filled(message, {&a1, &a2, &a3}));
}

void Report::error(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                   const MessageArg& a3, const MessageArg& a4) {
    reportError(pos, filled(message, {&a1, &a2, &a3, &a4}));
}

void Report::error(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                   const MessageArg& a3, const MessageArg& a4, const MessageArg& a5) {
    reportError(pos, filled(message, {&a1, &a2, &a3, &a4, &a5}));
}

void Report::warning(int32_t pos, const ErrorInfo& message) { reportWarning(pos, message); }

void Report::warning(int32_t pos, const ErrorInfo& message, const MessageArg& a1) {
    reportWarning(pos, filled(message, {&a1}));
}

void Report::warning(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2) {
    reportWarning(pos, filled(message, {&a1, &a2}));
}

void Report::warning(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                     const MessageArg& a3) {
    reportWarning(pos, filled(message, {&a1, &a2, &a3}));
}

}  // namespace compiler
