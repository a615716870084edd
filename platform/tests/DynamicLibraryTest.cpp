/*
 * Tests loading a shared library by absolute path, looking up functions in it, and the error texts
 * for what is refused or missing. The C math library serves as the sample, since the process has
 * it at hand.
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <math.h>

#include <string>

using namespace platform;

namespace {
// The absolute path of the C math library this process already uses.
std::string LibmPath() {
    // dladdr names the file that holds an address. The cast picks the double version among the
    // overloads of cos.
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info) && info.dli_fname &&
        info.dli_fname[0] == '/')
        return info.dli_fname;
    // Tried when the name found is not absolute, as Load would refuse it.
    for (const char* p : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6", "/lib64/libm.so.6"})
        if (::access(p, R_OK) == 0) return p;
    return {};
}
}  // namespace

TEST(DynamicLibrary, LoadsByAbsolutePathAndFindsSymbols) {
    std::string path = LibmPath();
    ASSERT_FALSE(path.empty());
    std::string error;
    auto lib = DynamicLibrary::Load(path, error);
    ASSERT_TRUE(lib) << error;
    EXPECT_EQ(lib->Path(), path);
    auto* fn = lib->Function<double(double)>("cos", error);
    ASSERT_NE(fn, nullptr) << error;
    EXPECT_DOUBLE_EQ(fn(0.0), 1.0);
    EXPECT_EQ(lib->Symbol("no_such_symbol_tw", error), nullptr);
    EXPECT_NE(error.find("no_such_symbol_tw"), std::string::npos) << error;
    // The object stays usable after this: lookups give null and an error instead of reaching into
    // the library.
    lib->Unload();
    EXPECT_FALSE(lib->IsLoaded());
    EXPECT_EQ(lib->Symbol("cos", error), nullptr);
    EXPECT_NE(error.find("not loaded"), std::string::npos);
}

TEST(DynamicLibrary, RefusesRelativePathsAndReportsDlerror) {
    std::string error;
    // A bare name would make dlopen search its library directories, so the result would depend on
    // the environment.
    EXPECT_FALSE(DynamicLibrary::Load("libm.so.6", error));
    EXPECT_EQ(error, "cannot load library 'libm.so.6': not an absolute path (libraries are loaded by absolute path only)");
    // Has a slash but depends on the current directory, so it is refused as well.
    EXPECT_FALSE(DynamicLibrary::Load("./libx.so", error));
    EXPECT_NE(error.find("not an absolute path"), std::string::npos);
    EXPECT_FALSE(DynamicLibrary::Load("/no/such/libtw.so", error));
    EXPECT_NE(error.find("/no/such/libtw.so"), std::string::npos) << error;
    // The system's own reason must come through in the message.
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(DynamicLibrary::Load("/etc/hostname", error));  // not a shared object
    EXPECT_NE(error.find("cannot load library"), std::string::npos) << error;
}
