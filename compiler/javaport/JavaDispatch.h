// Base of every X_JavaDispatch: receives the IDE's calls into an object of
// this side by method number.
#pragma once

#include <exception>
#include <span>
#include <string>

#include "compiler/javaport/JavaCallStack.h"

namespace javaport {

class JavaDispatch {
public:
    virtual ~JavaDispatch() = default;
    // Pops the arguments, runs the method, pushes its results; a number
    // without a method does nothing.
    virtual void invoke(int32_t method, JavaCallStack& stack) = 0;
    virtual int32_t idOfName(const std::string& name) = 0;

protected:
    // The position (from 1) of name in names, compared exactly; 0 when absent.
    static int32_t idFromTable(const std::string& name, std::span<const char* const> names);
    // Leaves the failure mark and the exception's text on the stack.
    static void trapException(JavaCallStack& stack, std::exception_ptr failure);
};

// The text of a caught exception ("null" when it carries none).
std::string FailureText(std::exception_ptr failure);

}  // namespace javaport
