// The registry store: keys made with their parents, case-blind lookup, default
// and named values, subkeys, tree deletion, and a store that cannot be saved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Registry.h"

using namespace platform;
namespace reg = platform::registry;

// The store keeps the root key itself when a tree under it goes, and deleting the same tree twice
// answers REG_NOT_FOUND the second time.
TEST(RegistryTest, KeysValuesAndTrees) {
    auto dir = std::filesystem::temp_directory_path() / ("twreg-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The directory sub is not made here, so the first SetValue must succeed without it.
    setenv("TW_REGISTRY_FILE", (dir / "sub" / "registry").c_str(), 1);
    EXPECT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\A\\B", "", "b default"), REG_OK);
    // a\b is the key A\B made above, which is why SubKeys later lists B once, in its first
    // spelling.
    EXPECT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\a\\b", "name", "tab\tand\nline"), REG_OK);
    EXPECT_EQ(reg::CreateKey("HKEY_CLASSES_ROOT\\A\\C"), REG_OK);
    std::string v;
    EXPECT_EQ(reg::GetValue("hkey_classes_root\\a\\B", "", v), REG_OK);
    EXPECT_EQ(v, "b default");
    EXPECT_EQ(reg::GetValue("HKEY_CLASSES_ROOT\\A\\B", "NAME", v), REG_OK);
    EXPECT_EQ(v, "tab\tand\nline");
    // A came into being only as the parent of B, so it exists without a default value.
    EXPECT_EQ(reg::GetValue("HKEY_CLASSES_ROOT\\A", "", v), REG_NOT_FOUND);
    EXPECT_EQ(reg::SubKeys("HKEY_CLASSES_ROOT\\A"), (std::vector<std::string>{"B", "C"}));
    // The doubled backslash leaves an empty key name in the path.
    EXPECT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\\\x", "", ""), REG_INVALID);
    EXPECT_EQ(reg::DeleteTree("HKEY_CLASSES_ROOT\\A"), REG_OK);
    EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\A\\B"));
    EXPECT_TRUE(reg::KeyExists("HKEY_CLASSES_ROOT"));
    EXPECT_EQ(reg::DeleteTree("HKEY_CLASSES_ROOT\\A"), REG_NOT_FOUND);
    // No directory can be made under /proc, so the save fails.
    setenv("TW_REGISTRY_FILE", "/proc/self/none/registry", 1);
    EXPECT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\A", "", "x"), REG_ACCESS_DENIED);
    unsetenv("TW_REGISTRY_FILE");
    std::filesystem::remove_all(dir);
}
