/*
 * Checks how TURL parses text into a protocol and an ordered list of tokens, writes them back with
 * Format, and derives changed URLs from an existing one. Parsing and its errors are tested by
 * tables, where SCOPED_TRACE names the row that failed. The remaining tests cover the file anchor,
 * whose meaning depends on what is on disk, and the With and Without methods, which return a URL
 * and leave the one they are called on as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/ants/Url.h"
#include "ide/util/PathForm.h"

using namespace ide::ants;

namespace {

struct ParseCase {
    const char* text;
    int protocol;
    std::vector<std::pair<int, std::string>> tokens;  // in order
    const char* display;
    const char* format;
};

TEST(TURLTest, ParseTable) {
    // In a moxet URL the names before "//" pair up in order with the parts after it:
    // "java:class//\w\Hello.java/Hello" gives tkJava "\w\Hello.java" and tkClass "Hello". A part
    // may be empty, as in "java:package///java.util", where tkJava is "". An http path is stored
    // with backslashes but displayed with slashes, while an ftp path keeps its slashes.
    const ParseCase cases[] = {
        {"file:///\\home\\u\\readme.txt", protoFile, {{tkFilename, "\\home\\u\\readme.txt"}}, "readme.txt",
         "file:///\\home\\u\\readme.txt"},
        {"/home/u/readme.txt", protoFile, {{tkFilename, "\\home\\u\\readme.txt"}}, "readme.txt", "\\home\\u\\readme.txt"},
        {"moxet:java//\\w\\src\\Hello.java", protoMoxet, {{tkJava, "\\w\\src\\Hello.java"}}, "\\w\\src\\Hello.java",
         "moxet:java//\\w\\src\\Hello.java"},
        {"MOXET:Java:Class//\\w\\Hello.java/Hello", protoMoxet, {{tkJava, "\\w\\Hello.java"}, {tkClass, "Hello"}},
         "Hello", "moxet:java:class//\\w\\Hello.java/Hello"},
        {"moxet:project:folder//\\w\\Hello.jpr/Docs", protoMoxet,
         {{tkProject, "\\w\\Hello.jpr"}, {tkFolder, "Docs"}}, "Docs", "moxet:project:folder//\\w\\Hello.jpr/Docs"},
        {"moxet:java:package///java.util", protoMoxet, {{tkJava, ""}, {tkPackage, "java.util"}}, "java.util",
         "moxet:java:package///java.util"},
        {"moxet:workset://0012AB34", protoMoxet, {{tkWorkset, "0012AB34"}}, "0012AB34", "moxet:workset//0012AB34"},
        {"moxet:system//localhost", protoMoxet, {{tkSystem, "localhost"}}, "localhost", "moxet:system//localhost"},
        {"moxet://", protoMoxet, {}, "", "moxet://"},
        {"http://host:8080/a/b.html", protoHttp,
         {{tkHost, "host"}, {tkPort, "8080"}, {tkFilename, "a\\b.html"}}, "host:8080/a/b.html",
         "http://host:8080/a\\b.html"},
        {"ftp://me:pw@host/pub/x", protoFtp,
         {{tkUser, "me"}, {tkPassword, "pw"}, {tkHost, "host"}, {tkFilename, "pub/x"}}, "me:pw@host/pub/x",
         "ftp://me:pw@host/pub/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        URLPtr u = TURL::Parse(c.text);
        EXPECT_EQ(u->GetProtocol(), c.protocol);
        // Stops the test on a wrong count, because the loop below indexes Tokens() by the expected
        // size and would run past the end of a shorter list.
        ASSERT_EQ(u->Tokens().size(), c.tokens.size());
        for (size_t i = 0; i < c.tokens.size(); ++i) {
            EXPECT_EQ(u->Tokens()[i], c.tokens[i].first);
            EXPECT_EQ(u->GetToken(c.tokens[i].first), c.tokens[i].second);
        }
        EXPECT_EQ(u->GetDisplayName(), c.display);
        EXPECT_EQ(u->Format(), c.format);
        // GetText keeps the input as it was given, so "MOXET:Java:Class" stays in mixed case here
        // although Format writes it in lower case.
        EXPECT_EQ(u->GetText(), c.text);
    }
}

TEST(TURLTest, ParseErrors) {
    // The message quotes the whole URL when its shape is wrong, and only the protocol or token
    // when that name is not accepted. "moxet:java:class//A.java" fails on shape: it names two
    // tokens but has one part.
    const std::pair<const char*, const char*> cases[] = {
        {"x://a", "Invalid URL \"x://a\""},
        {"ftps://a/b", "Invalid URL protocol \"ftps\""},
        {"moxet:java:class//A.java", "Invalid URL \"moxet:java:class//A.java\""},
        {"moxet:java::x//a/b", "Invalid URL token \"\""},
        {"moxet:bogus//a", "Invalid URL token \"bogus\""},
        {"file://nohostslash", "Invalid URL \"file://nohostslash\""},
    };
    for (auto [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            TURL::Parse(text);
            ADD_FAILURE() << "no error";
        } catch (const EURLError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // A token named twice is refused.
    EXPECT_ANY_THROW(TURL::Parse("moxet:java:java//a/b"));
    // A URL without tokens is valid, so it is parsed outside the try block. The error comes from
    // asking for its last token.
    URLPtr empty = TURL::Parse("moxet://");
    try {
        empty->GetLastToken();
        ADD_FAILURE();
    } catch (const EURLError& e) {
        EXPECT_STREQ(e.what(), "No protocols available in URL: moxet://");
    }
}

TEST(TURLTest, AnchorSplitsOnlyWhenThePathDoesNotExist) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("tw_url_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string internal = ide::ToInternalPath(dir.string());
    // b.html#top does not exist yet, so the text after "#" becomes the anchor.
    URLPtr a = TURL::Parse("file:///" + internal + "\\b.html#top");
    EXPECT_EQ(a->GetToken(tkFilename), internal + "\\b.html");
    EXPECT_EQ(a->GetToken(tkAnchor), "top");
    EXPECT_EQ(a->Format(), "file:///" + internal + "\\b.html");  // the anchor is not written
    // Creates a file whose name really contains "#top". The temporary stream is closed at the end
    // of this statement, so the file is complete before the next parse looks for it.
    std::ofstream(dir / "b.html#top") << "x";
    URLPtr b = TURL::Parse("file:///" + internal + "\\b.html#top");
    EXPECT_EQ(b->GetToken(tkFilename), internal + "\\b.html#top");
    EXPECT_FALSE(b->HasToken(tkAnchor));
    std::filesystem::remove_all(dir);
}

TEST(TURLTest, DerivedURLs) {
    URLPtr u = TURL::Parse("moxet:java:class//\\w\\A.java/A");
    // When there is nothing to change, the same object comes back, which is why the pointers are
    // compared and not the texts.
    EXPECT_EQ(u->WithTokenValue(tkClass, "A").Get(), u.Get());
    EXPECT_EQ(u->WithoutToken(tkPackage).Get(), u.Get());
    URLPtr v = u->WithTokenValue(tkClass, "B");
    // A derived URL keeps the GetText of its source and shows the new value only in Format, so
    // GetText cannot tell the two apart.
    EXPECT_EQ(v->GetText(), u->GetText());
    EXPECT_EQ(v->Format(), "moxet:java:class//\\w\\A.java/B");
    EXPECT_EQ(u->WithoutToken(tkClass)->Format(), "moxet:java//\\w\\A.java");
    // A new token goes last in both halves: its name after "class" and its value after "A".
    EXPECT_EQ(u->WithToken(tkMethod, "run")->Format(), "moxet:java:class:method//\\w\\A.java/A/run");
    EXPECT_ANY_THROW(u->WithToken(tkClass, "C"));         // already present
    EXPECT_ANY_THROW(u->WithTokenValue(tkPackage, "p"));  // absent
    EXPECT_EQ(TURL::TokenByName("ImportToPackage"), tkImportToPackage);
    // "moxet" is a protocol and not a token name, so the lookup throws.
    EXPECT_THROW(TURL::TokenByName("moxet"), EURLError);
    EXPECT_FALSE(u->HasToken(40));
    EXPECT_EQ(u->SetTag(42)->GetTag(), 42u);
}

}  // namespace
