// A log that prints nothing and only counts.
#pragma once

#include "compiler/interfaces/Log.h"

namespace compiler {

// Swallows text and discards a diagnostic's source, position and message, keeping two counters
// that start at zero and grow by one per report. Nothing resets them, so a fresh count takes a new
// object.
class SilentLog : public Log {
public:
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(Storage*, int32_t, const ErrorInfo&) override { ++nerrors_; }
    void printWarning(Storage*, int32_t, const ErrorInfo&) override { ++nwarnings_; }
    int32_t nerrors() const override { return nerrors_; }
    int32_t nwarnings() const override { return nwarnings_; }

private:
    int32_t nerrors_ = 0;
    int32_t nwarnings_ = 0;
};

}  // namespace compiler
