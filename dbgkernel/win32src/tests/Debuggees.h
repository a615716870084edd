// The test debuggees built here with gcc -m32, and the skip when the
// emulator is missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace dbktest {

inline std::string debuggee(const char* name) { return std::string(DBK_DEBUGGEE_DIR) + "/" + name; }

}  // namespace dbktest

#define NEED_QEMU()                                          \
    do {                                                     \
        if (!DBK_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386"; \
    } while (0)
