// The message sink of the compiler and the make engine. Implementations
// compose and show a message from the source, the packed position and the
// numbered message, and count errors and warnings.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/util/Object.h"

namespace compiler {

class Storage;
class ErrorInfo;

// Operations in slot order.
class Log : public Object {
public:
    // Writes the text without a line end.
    virtual void print(const std::string& text) = 0;
    // Writes the text and a line end.
    virtual void println(const std::string& text) = 0;
    // Reports one error and counts it. `source` may be nullptr; `pos` is a
    // packed position (line << 10 | column), 0 for none.
    virtual void printError(Storage* source, int32_t pos, const ErrorInfo& message) = 0;
    // Reports one warning and counts it.
    virtual void printWarning(Storage* source, int32_t pos, const ErrorInfo& message) = 0;
    virtual int32_t nerrors() const = 0;
    virtual int32_t nwarnings() const = 0;
};

}  // namespace compiler
