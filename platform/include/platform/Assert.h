// Assertion failures that carry the source file name and line (the replacement
// for Delphi's Assert / EAssertionFailed). Always on, also in release builds.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class AssertionFailure : public std::logic_error {
public:
    // what(): "Assertion failed: <condition> (<file>, line <line>)", or with a
    // message: "<message>: <condition> (<file>, line <line>)".
    AssertionFailure(std::string condition, std::string file, int line, std::string message);
    const std::string& Condition() const { return condition_; }
    const std::string& File() const { return file_; }
    int Line() const { return line_; }
    const std::string& Message() const { return message_; }

private:
    std::string condition_, file_, message_;
    int line_;
};

// Throws AssertionFailure. Used by the macros.
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line,
                                  const std::string& message = {});

}  // namespace platform

#define TW_ASSERT(cond) \
    ((cond) ? static_cast<void>(0) : ::platform::AssertionFailed(#cond, __FILE__, __LINE__))
#define TW_ASSERT_MSG(cond, text) \
    ((cond) ? static_cast<void>(0) : ::platform::AssertionFailed(#cond, __FILE__, __LINE__, (text)))
