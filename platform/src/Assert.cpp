/*
 * Reports a failed check by throwing an exception that carries both the composed text and its
 * separate parts.
 */
#include "platform/Assert.h"

namespace platform {

namespace {
std::string Compose(const std::string& condition, const std::string& file, int line, const std::string& message) {
    return (message.empty() ? std::string("Assertion failed") : message) + ": " + condition + " (" + file +
           ", line " + std::to_string(line) + ")";
}
}  // namespace

// The base is initialised first, so Compose reads the strings before the members below move them
// away.
AssertionFailure::AssertionFailure(std::string condition, std::string file, int line, std::string message)
    : std::logic_error(Compose(condition, file, line, message)),
      condition_(std::move(condition)),
      file_(std::move(file)),
      message_(std::move(message)),
      line_(line) {}

void AssertionFailed(const char* condition, const char* file, int line, const std::string& message) {
    // Building a std::string from a null pointer is undefined, so null becomes empty text.
    throw AssertionFailure(condition ? condition : "", file ? file : "", line, message);
}

}  // namespace platform
