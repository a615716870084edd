/*
 * Checks that a property set by the program wins over its default, that the language is derived
 * from the locale variables of the environment, and that a property with no value at all yields
 * nothing or the caller's fallback.
 */
#include "compiler/util/SystemProperties.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace compiler {
namespace {

TEST(SystemPropertiesTest, SetValuesWinAndUnsetOnesFallBackToTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* language;
    } cases[] = {
        {nullptr, "de_DE.UTF-8", "de"}, {nullptr, "fr", "fr"},   {nullptr, "C", "en"}, {nullptr, "POSIX", "en"},
        {"ja_JP.eucJP", "de_DE", "ja"}, {nullptr, nullptr, "en"}, {"", "pt_BR@x", "pt"},
    };
    for (const Case& c : cases) {
        // The last case sets LC_ALL to an empty text, which counts as unset: LANG decides, and
        // "pt_BR@x" is cut to "pt".
        if (c.lcAll) setenv("LC_ALL", c.lcAll, 1); else unsetenv("LC_ALL");
        if (c.lang) setenv("LANG", c.lang, 1); else unsetenv("LANG");
        unsetenv("LC_MESSAGES");
        EXPECT_EQ(SystemProperties::get("user.language"), c.language) << (c.lang ? c.lang : "none");
    }
    SystemProperties::set("user.language", "it");
    EXPECT_EQ(SystemProperties::get("user.language"), "it");
    // Properties are shared by the whole process, so each one set here is cleared again.
    SystemProperties::clear("user.language");

    EXPECT_EQ(SystemProperties::get("file.encoding"), "UTF-8");
    EXPECT_FALSE(SystemProperties::get("tarnwick.home").has_value());
    EXPECT_EQ(SystemProperties::get("tarnwick.home", "none"), "none");
    SystemProperties::set("tarnwick.home", "/opt/tw");
    EXPECT_EQ(SystemProperties::get("tarnwick.home", "none"), "/opt/tw");
    SystemProperties::clear("tarnwick.home");
}

}  // namespace
}  // namespace compiler
