// A compiler log that only counts: the fuzz targets look for crashes, not
// for the messages of the inputs they make up.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/interfaces/Log.h"

namespace compiler {

class QuietLog : public Log {
public:
    int32_t n = 0;
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(Storage*, int32_t, const ErrorInfo&) override { n++; }
    void printWarning(Storage*, int32_t, const ErrorInfo&) override {}
    int32_t nerrors() const override { return n; }
    int32_t nwarnings() const override { return 0; }
};

}  // namespace compiler
