/*
 * Plain text goes to a borrowed stream, std::cout unless another is given, but an error is not
 * written there: printError composes the message and throws it, which unwinds the caller.
 */
#include "compiler/util/ExceptionLog.h"

#include <iostream>

#include "compiler/interfaces/Storage.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Position.h"
#include "compiler/util/SystemLog.h"

namespace compiler {

ExceptionLog::ExceptionLog() : out_(&std::cout) {}

// The log keeps only a pointer, so the stream must outlive it.
ExceptionLog::ExceptionLog(std::ostream& out) : out_(&out) {}

void ExceptionLog::print(const std::string& text) {
    *out_ << text;
    out_->flush();
}

void ExceptionLog::println(const std::string& text) { *out_ << text << '\n'; }

void ExceptionLog::printError(Storage* source, int32_t pos, const ErrorInfo& message) {
    throw ProgramError(composeError(source, pos, message));
}

std::string ExceptionLog::composeError(Storage* source, int32_t pos, const ErrorInfo& message) {
    // A null source takes the second form, and the null is handed on to SystemLog.
    if (source && source->getName() == "<expr>")
        return "error in expression (column = " + std::to_string(Position::column(pos)) + "): " +
               message.getMessage();
    return "cannot evaluate expression: error in source " + SystemLog::composeError(source, pos, message);
}

}  // namespace compiler
