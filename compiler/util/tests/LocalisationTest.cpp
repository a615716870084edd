/*
 * Tests how message texts are replaced from a per-language properties file, and the parser for
 * that format. Each fixture test writes its file under a temporary home directory, sets the
 * language property, then calls Localisation::reset so that the next message lookup sees the new
 * settings. Properties and loaded texts are shared by the whole process, so teardown clears both.
 * The parser test needs no files and hands its text straight to parseProperties.
 */
#include "compiler/util/Localisation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "compiler/util/CompilerErrors.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/SystemProperties.h"

namespace compiler {
namespace {

namespace fs = std::filesystem;

class LocalisationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number and the test name keep tests that run at the same time out of each
        // other's directories.
        home = fs::temp_directory_path() / ("twloc-" + std::to_string(std::random_device{}()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(home / "lib");
        SystemProperties::set("tarnwick.home", home.string());
    }
    void TearDown() override {
        // Clear the properties before the reset, so nothing loaded for this test's language
        // carries over into the next one.
        SystemProperties::clear("tarnwick.home");
        SystemProperties::clear("user.language");
        Localisation::reset();
        fs::remove_all(home);
    }
    void writeFile(const std::string& language, const std::string& bytes) {
        // Binary mode writes the bytes as given, line ends included. The temporary stream closes
        // at the end of the statement, so the file is complete before a lookup reads it.
        std::ofstream(home / "lib" / ("twcomp_" + language + ".properties"), std::ios::binary) << bytes;
    }
    fs::path home;
};

TEST_F(LocalisationTest, ANonEnglishLanguageReplacesTheTextsOfTheNumbersInItsFile) {
    // Blanks around the equals sign are not part of key or value, and a key that is no number does
    // not spoil the other lines.
    writeFile("fr", "# Textes\n2440=Utilisation :\n300 = %1 introuvable%2\nnot-a-number=x\n");
    SystemProperties::set("user.language", "fr");
    Localisation::reset();
    EXPECT_EQ(ErrorInfo(2440, "Usage:", "").getMessage(), "Utilisation :");
    EXPECT_EQ(ErrorInfo(300, "%1 not found%2", "").getMessage(), "%1 introuvable%2");
    // A number without a key keeps its English text.
    EXPECT_EQ(ErrorInfo(2442, "error", "").getMessage(), "error");
    // Filled-in copies are never translated again.
    EXPECT_EQ(ErrorInfo(2440, "Usage: x", "", false).getMessage(), "Usage: x");
    EXPECT_TRUE(Localisation::active());
    // The table entries look their translation up too.
    EXPECT_EQ(CompilerErrors::msgUsage.getMessage(), "Utilisation :");
}

TEST_F(LocalisationTest, EnglishNeverReadsTheFileAndMissingOrBrokenFilesKeepEnglish) {
    // The file exists and holds a different text, so getting "Usage:" back shows that it was not
    // used.
    writeFile("en", "2440=Other\n");
    SystemProperties::set("user.language", "en");
    Localisation::reset();
    EXPECT_EQ(ErrorInfo(2440, "Usage:", "").getMessage(), "Usage:");
    EXPECT_FALSE(Localisation::active());

    SystemProperties::set("user.language", "de");  // no file for de
    Localisation::reset();
    EXPECT_EQ(ErrorInfo(2440, "Usage:", "").getMessage(), "Usage:");
    EXPECT_FALSE(Localisation::active());

    // The line for 2440 is good and comes first, yet it is dropped too: a file counts as a whole
    // or not at all.
    writeFile("it", "2440=Uso\n2441=bad \\u12 escape\n");  // malformed: English stays
    SystemProperties::set("user.language", "it");
    Localisation::reset();
    EXPECT_EQ(ErrorInfo(2440, "Usage:", "").getMessage(), "Usage:");
    EXPECT_FALSE(Localisation::active());

    // A good French file is in place, but without the home property it cannot be found.
    SystemProperties::clear("tarnwick.home");
    writeFile("fr", "2440=Utilisation\n");
    SystemProperties::set("user.language", "fr");
    Localisation::reset();
    EXPECT_EQ(ErrorInfo(2440, "Usage:", "").getMessage(), "Usage:");
}

TEST(PropertiesTest, TheJavaPropertiesFormat) {
    auto p = Localisation::parseProperties(
        "# comment\n"
        "  ! another comment\n"
        "\n"
        "a=1\n"
        "b : two words \n"
        "c three\r\n"
        "d=line\\\n"
        "    continued\n"
        "e=tab\\there\\nnew\\\\ \\u00e9\n"
        "f\\=g=h\r"
        "latin=\xe9\n"
        "empty=\n"
        "last=end\\");
    EXPECT_EQ(p["a"], "1");
    // Blanks before a value are skipped, those after it are kept.
    EXPECT_EQ(p["b"], "two words ");
    EXPECT_EQ(p["c"], "three");
    // A backslash at the line end joins the lines and drops the next line's leading blanks.
    EXPECT_EQ(p["d"], "linecontinued");
    EXPECT_EQ(p["e"], "tab\there\nnew\\ \xc3\xa9");
    // The escaped equals sign belongs to the key. The lone carriage return after h ends the line,
    // so latin becomes a key of its own.
    EXPECT_EQ(p["f=g"], "h");
    // The single byte E9 is read as Latin-1 and handed back as the two bytes of UTF-8.
    EXPECT_EQ(p["latin"], "\xc3\xa9");
    EXPECT_EQ(p["empty"], "");
    // A backslash with nothing after it is dropped.
    EXPECT_EQ(p["last"], "end");
    EXPECT_EQ(p.count("# comment"), 0u);
    EXPECT_EQ(p.size(), 9u);
}

}  // namespace
}  // namespace compiler
