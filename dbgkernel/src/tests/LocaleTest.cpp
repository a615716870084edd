// The translated texts: which string-table file is chosen (the registry's
// override, the locale's language name, its two letters, the base name),
// texts falling back per id, and the extended-value conversions.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FloatConv.h"
#include "DbkTrace.h"
#include "locale/LocalizedStringTable.h"
#include "locale/ResourceLibrary.h"
#include "platform/HostProcess.h"
#include "platform/Registry.h"

namespace dbk {
namespace {

namespace fs = std::filesystem;

// Checks how translated texts are found, read and used, from the search for a string-table file
// down to single lookups, and then the 80-bit float conversions, which are independent of the
// rest. The file tests write small tables into a TempDir, which removes itself with its contents,
// and pass the search settings by hand. The CurrentSearch tests let the kernel work the settings
// out from environment variables and a registry file. That state belongs to the whole process, so
// the fixture clears it around each test.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/dbk_locale_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

TEST(ResourceLibrary, CandidatesInFallbackOrder) {
    struct Case {
        const char* override;
        const char* language;
        std::vector<std::string> names;
    };
    // The override is tried whole and not shortened, the language name first whole and then cut to
    // two letters, the base name last. EN is already two letters long and so appears once.
    const Case cases[] = {
        {"DEU", "", {"kernres42.DEU", "kernres42.dll"}},
        {"", "ENU", {"kernres42.ENU", "kernres42.EN", "kernres42.dll"}},
        {"DEU", "ENU", {"kernres42.DEU", "kernres42.ENU", "kernres42.EN", "kernres42.dll"}},
        {"", "", {"kernres42.dll"}},
        // An override that could name another place is not used.
        {"../x", "", {"kernres42.dll"}},
        {"a/b", "EN", {"kernres42.EN", "kernres42.dll"}},
    };
    for (const auto& c : cases) {
        ResourceSearch s{"/nowhere", c.override, c.language};
        EXPECT_EQ(resourceLibraryCandidates(s), c.names) << c.override << "|" << c.language;
    }
}

TEST(ResourceLibrary, FirstFileThatExistsIsChosen) {
    TempDir d;
    d.write("kernres42.dll", "2=base\n");
    ResourceSearch s{d.path.string(), "", "ENU"};
    std::string text;
    auto lib = findResourceLibrary(s);
    ASSERT_TRUE(lib);
    EXPECT_EQ(fs::path(lib->path()).filename(), "kernres42.dll");

    // Tables are added from the least to the most specific, so each search must prefer a new file
    // over the one found before.
    d.write("kernres42.EN", "2=english\n");
    lib = findResourceLibrary(s);
    ASSERT_TRUE(lib);
    EXPECT_EQ(fs::path(lib->path()).filename(), "kernres42.EN");

    d.write("kernres42.ENU", "2=us\n");
    d.write("kernres42.DEU", "2=deutsch\n");
    EXPECT_EQ(fs::path(findResourceLibrary(s)->path()).filename(), "kernres42.ENU");
    s.localeOverride = "DEU";
    lib = findResourceLibrary(s);
    ASSERT_TRUE(lib);
    EXPECT_TRUE(lib->loadString(2, text));
    EXPECT_EQ(text, "deutsch");

    // No file at all: none, and a relative directory is never searched.
    TempDir empty;
    EXPECT_FALSE(findResourceLibrary({empty.path.string(), "DEU", "ENU"}));
    EXPECT_FALSE(findResourceLibrary({"relative", "", ""}));
}

TEST(ResourceLibrary, FileFormat) {
    TempDir d;
    // Ids 7 to 10 are the usable lines: comments, a key that is not a number, an empty key and an
    // id above 65535 are skipped without spoiling the rest. The text of id 10 is cut from 2000
    // characters to 1023.
    d.write("t", "# comment\r\n; also\n7=a\\tb\\nc\\\\d\r\nx=no\n=no\n70000=too big\n8=\n9=%s: reason: %ld\n" +
                     std::string("10=") + std::string(2000, 'z') + "\n");
    auto lib = ResourceLibrary::load((d.path / "t").string());
    ASSERT_TRUE(lib);
    std::string t;
    EXPECT_TRUE(lib->loadString(7, t));
    EXPECT_EQ(t, "a\tb\nc\\d");
    EXPECT_TRUE(lib->loadString(8, t));
    EXPECT_EQ(t, "");
    EXPECT_TRUE(lib->loadString(9, t));
    EXPECT_EQ(t, "%s: reason: %ld");
    EXPECT_TRUE(lib->loadString(10, t));
    EXPECT_EQ(t.size(), 1023u);
    // 70000 cut to 16 bits is 4464. Finding nothing there shows that a too large id is dropped and
    // not wrapped onto another text.
    EXPECT_FALSE(lib->loadString(70000 & 0xFFFF, t));
    EXPECT_FALSE(ResourceLibrary::load((d.path / "missing").string()));
}

// Encoding and modifier are dropped, and the country picks the variant: en_GB gives ENG, en_US
// ENU. A language alone gets a default (pt gives PTB), an unknown one its own letters in capitals,
// and C, POSIX or an empty name gives none.
TEST(ResourceLibrary, LanguageNamesOfLocales) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "DEU"}, {"en_US", "ENU"}, {"en_GB.UTF-8@euro", "ENG"}, {"en", "ENU"},
        {"fr_CA", "FRC"}, {"pt", "PTB"}, {"pt_PT.UTF-8", "PTG"}, {"xx_YY", "XX"},
        {"C", ""}, {"C.UTF-8", ""}, {"POSIX", ""}, {"", ""},
    };
    for (const auto& [locale, name] : cases) EXPECT_EQ(abbreviatedLanguageName(locale), name) << locale;
}

// The process's search: LC_ALL before LC_MESSAGES before LANG, and the
// registry's value for the host program taken whole or not at all.
class CurrentSearch : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        setenv("TW_REGISTRY_FILE", (dir.path / "registry").c_str(), 1);
        // The variables of whoever runs the tests would otherwise decide the language.
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(v);
    }
    void TearDown() override {
        unsetenv("TW_REGISTRY_FILE");
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(v);
        resetResourceLibraryForTest();
    }
    static void setOverride(const std::string& v) {
        ASSERT_EQ(platform::registry::SetValue("HKEY_CURRENT_USER\\Software\\Corvane\\Locales",
                                               platform::HostProgramPath(), v),
                  platform::REG_OK);
    }
};

TEST_F(CurrentSearch, LocaleVariablesInOrder) {
    EXPECT_EQ(currentResourceSearch().languageName, "");
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(currentResourceSearch().languageName, "FRA");
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    EXPECT_EQ(currentResourceSearch().languageName, "DEU");
    setenv("LC_ALL", "it_IT", 1);
    EXPECT_EQ(currentResourceSearch().languageName, "ITA");
    // LC_ALL set to C means no language, and it still hides LC_MESSAGES and LANG, which hold
    // German and French at this point.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(currentResourceSearch().languageName, "");
    const std::string host = platform::HostProgramPath();
    EXPECT_EQ(currentResourceSearch().directory, host.substr(0, host.rfind('/')));
}

TEST_F(CurrentSearch, RegistryOverrideIsReadWholeAndTerminated) {
    EXPECT_EQ(currentResourceSearch().localeOverride, "");
    setOverride("DE");
    EXPECT_EQ(currentResourceSearch().localeOverride, "DE");
    // Five characters fill the value's whole room: read whole, nothing after it.
    setOverride("ABCDE");
    EXPECT_EQ(currentResourceSearch().localeOverride, "ABCDE");
    EXPECT_EQ(resourceLibraryCandidates(currentResourceSearch()).front(), "kernres42.ABCDE");
    // Longer than the room, or not an extension: not used.
    setOverride("ABCDEF");
    EXPECT_EQ(currentResourceSearch().localeOverride, "");
    setOverride("..");
    EXPECT_EQ(currentResourceSearch().localeOverride, "");
    EXPECT_EQ(resourceLibraryCandidates(currentResourceSearch()), std::vector<std::string>{"kernres42.dll"});
}

TEST_F(CurrentSearch, LibraryIsSearchedOnceAndKept) {
    resetResourceLibraryForTest();
    // The test program's directory holds no string tables: built-in texts.
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(getResourceLibrary(), nullptr);
    EXPECT_EQ(getResourceLibrary(), nullptr);
}

// Index 0 belongs to id 1, as the tables below cover ids 1 to 5. The null at index 3 means that id
// 4 has no built-in text.
const char* const kBuiltins[] = {"one", "two", "three", nullptr, "five"};

TEST(LocalizedStringTable, LibraryTextsWithBuiltinFallbackLoadedOnce) {
    TempDir d;
    d.write("kernres42.DEU", "2=zwei\n4=vier\n6=outside the range\n");
    auto lib = findResourceLibrary({d.path.string(), "", "DEU"});
    ASSERT_TRUE(lib);
    LocalizedStringTable t(1, 5, kBuiltins, lib.get());
    EXPECT_FALSE(t.loaded());
    EXPECT_EQ(lib->lookups(), 0u);
    EXPECT_STREQ(t.get(1), "one");
    EXPECT_STREQ(t.get(2), "zwei");
    EXPECT_STREQ(t.get(4), "vier");
    EXPECT_STREQ(t.get(5), "five");
    EXPECT_TRUE(t.loaded());
    // The first get looked up each of the five ids, found or not, and did not ask for id 6, which
    // is in the file but outside the range.
    EXPECT_EQ(lib->lookups(), 5u);
    EXPECT_STREQ(t.get(2), "zwei");
    EXPECT_EQ(lib->lookups(), 5u);  // a second lookup does not load again
}

int gBoxes = 0;
int countBox(const char*, const char*, uint32_t) {
    ++gBoxes;
    return DBK_IDYES;
}

TEST(LocalizedStringTable, BuiltinsOnlyAndIdsOutsideTheRange) {
    LocalizedStringTable t(1, 5, kBuiltins, nullptr);
    EXPECT_STREQ(t.get(3), "three");
    EXPECT_STREQ(t.get(4), "");  // no text of its own
    EXPECT_TRUE(t.loaded());
    setDbkBoxHandler(countBox);
    // Counting starts after the lookup of id 4, so the two boxes come from ids 0 and 6 alone.
    gBoxes = 0;
    EXPECT_STREQ(t.get(0), "");
    EXPECT_STREQ(t.get(6), "");
    setDbkBoxHandler(nullptr);
    EXPECT_EQ(gBoxes, 2);
}

long double fromExtended(const Extended80& e) {
    long double x = 0;
    // An extended value takes 10 bytes, while a long double has padding after them, so only those
    // 10 are copied.
    std::memcpy(&x, e.bytes, 10);
    return x;
}

TEST(FloatConv, Int64ToExtendedIsExact) {
    // An extended value has a 64-bit significand, enough for any int64_t; a double with its 53
    // bits would already round INT64_MAX - 1.
    const int64_t cases[] = {0, 1, -1, 2, 1000000007, INT64_MAX, INT64_MIN, INT64_MAX - 1, -(int64_t(1) << 62)};
    for (int64_t v : cases) {
        Extended80 e;
        int64ToFloat(&v, &e);
        EXPECT_EQ(fromExtended(e), static_cast<long double>(v)) << v;
        int64_t back = 0;
        floatToInt64(e, &back);
        EXPECT_EQ(back, v);
    }
    Extended80 z;
    const int64_t zero = 0;
    int64ToFloat(&zero, &z);
    // The bytes are checked because a negative zero would pass a comparison by value.
    for (uint8_t b : z.bytes) EXPECT_EQ(b, 0);
}

TEST(FloatConv, ExtendedToInt64ByRoundingMode) {
    auto ext = [](long double x) {
        Extended80 e;
        std::memcpy(e.bytes, &x, 10);
        return e;
    };
    int64_t v = 0;
    floatToInt64(ext(2.5L), &v);
    EXPECT_EQ(v, 2);  // to nearest, ties to even
    floatToInt64(ext(-3.5L), &v);
    EXPECT_EQ(v, -4);
    // The rounding mode outlives the test, so it is saved here and put back below.
    const int old = std::fegetround();
    std::fesetround(FE_UPWARD);
    floatToInt64(ext(2.25L), &v);
    EXPECT_EQ(v, 3);
    std::fesetround(FE_TOWARDZERO);
    floatToInt64(ext(-2.75L), &v);
    EXPECT_EQ(v, -2);
    std::fesetround(old);
    // 2^63 is one more than INT64_MAX. Values that do not fit, NaN and infinity all give
    // INT64_MIN.
    for (long double bad : {0x1p63L, -0x1p64L, (long double)NAN, (long double)INFINITY}) {
        floatToInt64(ext(bad), &v);
        EXPECT_EQ(v, INT64_MIN);
    }
    // -2^63 does fit and is INT64_MIN itself, so the result alone does not tell a caller whether
    // the conversion failed.
    floatToInt64(ext(-0x1p63L), &v);
    EXPECT_EQ(v, INT64_MIN);
}

}  // namespace
}  // namespace dbk
