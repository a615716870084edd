#include "compiler/javaport/JavaDispatch.h"

#include <stdexcept>

namespace javaport {

int32_t JavaDispatch::idFromTable(const std::string& name, std::span<const char* const> names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return int32_t(i + 1);
    return 0;
}

std::string FailureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "null";
    }
}

void JavaDispatch::trapException(JavaCallStack& stack, std::exception_ptr failure) {
    stack.callFailed(FailureText(failure));
}

}  // namespace javaport
