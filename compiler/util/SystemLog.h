// The console log of the command-line tools: one line per diagnostic
// ("path:line: error #n: text"), the source line echoed with a caret under
// the column, counts, and the optional resume-or-abort prompt.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

#include "compiler/interfaces/Log.h"
#include "compiler/interfaces/Storage.h"

namespace compiler {

// Ends the build from the prompt ("user abort", "input read error").
class AbortError : public std::runtime_error {
public:
    explicit AbortError(const std::string& text) : std::runtime_error(text) {}
};

class SystemLog : public Log {
public:
    // Ask "R)esume, A)bort>" after each report; set by the drivers' -prompt.
    static inline bool promptOnError = false;

    // `encoding`: the encoding of the source files for the echo (empty: none).
    explicit SystemLog(const std::string& encoding);
    // The same over other streams (the tests use string streams).
    SystemLog(const std::string& encoding, std::ostream& out, std::istream& in);

    void print(const std::string& text) override;
    void println(const std::string& text) override;
    void printError(Storage* source, int32_t pos, const ErrorInfo& message) override;
    void printWarning(Storage* source, int32_t pos, const ErrorInfo& message) override;
    int32_t nerrors() const override { return nerrors_; }
    int32_t nwarnings() const override { return nwarnings_; }

    // The text alone without source or position, else "path:line: text".
    static std::string composeErrMsg(Storage* source, int32_t pos, const std::string& text);
    static std::string composeError(Storage* source, int32_t pos, const ErrorInfo& message);
    static std::string composeWarning(Storage* source, int32_t pos, const ErrorInfo& message);

private:
    void printErrLine(Storage* source, int32_t line, int32_t column);
    void prompt();

    int32_t nwarnings_ = 0;
    int32_t nerrors_ = 0;
    Storage* lastSource_ = nullptr;
    std::string lastPath_;
    int32_t lastLine_ = 0;
    size_t lastPos_ = 0;
    size_t lineEnd_ = 0;
    ByteArray buf_;
    std::string encoding_;
    std::ostream* out_;
    std::istream* in_;
};

}  // namespace compiler
