// The log used while a debugger expression is compiled: the first error
// becomes a ProgramError carrying its text; warnings are dropped.
#pragma once

#include <iosfwd>

#include "compiler/interfaces/Log.h"

namespace compiler {

class ExceptionLog : public Log {
public:
    ExceptionLog();
    explicit ExceptionLog(std::ostream& out);

    void print(const std::string& text) override;
    void println(const std::string& text) override;
    // Throws ProgramError(composeError(source, pos, message)); never returns.
    [[noreturn]] void printError(Storage* source, int32_t pos, const ErrorInfo& message) override;
    void printWarning(Storage*, int32_t, const ErrorInfo&) override {}
    // Always 0: the error limit never applies to this log.
    int32_t nerrors() const override { return 0; }
    int32_t nwarnings() const override { return 0; }

    // "error in expression (column = N): text" for the source named "<expr>",
    // else "cannot evaluate expression: error in source " + the console form.
    static std::string composeError(Storage* source, int32_t pos, const ErrorInfo& message);

private:
    std::ostream* out_;
};

}  // namespace compiler
