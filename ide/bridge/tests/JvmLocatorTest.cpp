// Where the VM library is found: JAVA_HOME, else the `java` on the PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ide/bridge/JniVM.h"

namespace bridge {
namespace {

namespace fs = std::filesystem;

// Builds two fake JDKs out of empty files, which is enough because the search goes by path and
// loads nothing.
TEST(JvmLocator, JavaHomeThenPathThenAClearError) {
    fs::path root = fs::path(::testing::TempDir()) / "jvmlocator";
    fs::remove_all(root);
    fs::path home = root / "jdk", other = root / "other";
    fs::create_directories(home / "lib/server");
    fs::create_directories(home / "bin");
    fs::create_directories(other / "lib/server");
    fs::create_directories(root / "path");
    std::ofstream(home / "lib/server/libjvm.so") << "";
    std::ofstream(other / "lib/server/libjvm.so") << "";
    fs::create_directories(other / "bin");
    std::ofstream(other / "bin/java") << "";
    // The path directory has no lib/server near it, so the library is found only by following the
    // link to other/bin/java and going up from there.
    fs::create_symlink(other / "bin/java", root / "path/java");  // the real java decides the JDK

    std::string error;
    setenv("JAVA_HOME", home.c_str(), 1);
    setenv("PATH", (std::string("relative:") + (root / "path").string()).c_str(), 1);
    // Both JDKs can be found at this point, so this shows that JAVA_HOME goes first.
    EXPECT_EQ(FindJvmLibrary(error), (home / "lib/server/libjvm.so").string());

    // A JAVA_HOME without a VM library does not end the search; the PATH is tried next.
    setenv("JAVA_HOME", (root / "nothing").c_str(), 1);
    EXPECT_EQ(FindJvmLibrary(error), (other / "lib/server/libjvm.so").string());

    unsetenv("JAVA_HOME");
    setenv("PATH", "relative", 1);  // relative entries are never searched
    // Failure is an empty path, with the reason in error.
    EXPECT_EQ(FindJvmLibrary(error), "");
    EXPECT_EQ(error, "no Java runtime found: JAVA_HOME names none and there is no java on the PATH");
    fs::remove_all(root);
}

}  // namespace
}  // namespace bridge
