// HTML pages (entities, anchors, links), deployment of resources and the
// image node's page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/filenodes/HtmlNodes.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/util/PathForm.h"

using namespace ide::ants;
namespace fs = std::filesystem;

namespace {

// Entities without a value in the table's character set stay as written, for instance &#300;,
// which does not fit in one byte. In "&#38x" the number ends at the x even without a semicolon and
// gives "&x". A "\r\n" pair becomes a single blank and so does a lone "\r", hence "one two ". With
// farEast set, characters beyond ASCII are replaced by plain text such as "(c)".
TEST(HtmlEntities, DecodeTable) {
    struct Case {
        const char* in;
        std::string out;
        bool farEast;
    } cases[] = {
        {"&lt;&#65;&amp;", "<A&", false},
        {"a &#13; b", "a &#13; b", false},
        {"&unknown;", "&unknown;", false},
        {"&nbsp;", "\xa0", false},
        {"&nbsp;", " ", true},
        {"&copy;&reg;", "(c)(R)", true},
        {"& b", "& b", false},
        {"&Agrave;&yuml;&szlig;", "\xc0\xff\xdf", false},
        {"&AGRAVE;", "&AGRAVE;", false},  // names compare with their case
        {"&#12345", "&#12345", false},     // four digits without an end; the fifth is text
        {"&#9;&#300;", "\t&#300;", false},
        {"&abcdefgh", "&abcdefgh", false}, // a seventh letter: as written
        {"&lt", "<", false},
        {"one\r\ntwo\r", "one two ", false},
        {"&#38x", "&x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHtmlEntities(c.in, c.farEast), c.out) << c.in;
}

TEST(HtmlLinks, Targets) {
    // Written by each call, so the checks on it belong to the call just before them.
    bool external = false;
    EXPECT_EQ(HtmlLinkTarget("http://example.com/x", "\\w\\p.html", external), "http://example.com/x");
    EXPECT_TRUE(external);
    EXPECT_EQ(HtmlLinkTarget("FTP://host/f", "\\w\\p.html", external), "FTP://host/f");
    EXPECT_TRUE(external);
    EXPECT_EQ(HtmlLinkTarget("sub/page.html", "\\w\\docs\\p.html", external), "\\w\\docs\\sub\\page.html");
    EXPECT_FALSE(external);
    EXPECT_EQ(HtmlLinkTarget("../up.html", "\\w\\docs\\p.html", external), "\\w\\up.html");
    EXPECT_EQ(HtmlLinkTarget("file:///x.html", "\\w\\p.html", external), "file:///x.html");
}

// Works like a small workspace for each test: a hill, a folder of its own, the opened nodes with a
// usage each, and the compile status lines gathered in warnings.
class HtmlNodes : public ::testing::Test {
protected:
    void SetUp() override {
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        RegisterFileNodes();
        hill = std::make_unique<TAntHill>();
        dir = fs::temp_directory_path() / ("tw-htmlnodes-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The hook refers to the fixture itself; TearDown destroys the hill before the fixture
        // goes, so it is not called on a dead object.
        hill->Hooks().CompileStatusLine = [this](const std::string& l) { warnings.push_back(l); };
    }
    void TearDown() override {
        for (TAnt* n : held) n->DecUsage();
        held.clear();
        hill.reset();
        ide::editor::EditorsRelease();
        fs::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    template <class T>
    T* Open(const std::string& path) {
        TAnt* n = hill->Factory().GetAnt(path);
        n->IncUsage();
        // Recorded before the cast, so that a node of an unexpected type is released too while the
        // test sees null.
        held.push_back(n);
        return dynamic_cast<T*>(n);
    }
    std::unique_ptr<TAntHill> hill;
    fs::path dir;
    std::vector<TAnt*> held;
    std::vector<std::string> warnings;
};

TEST_F(HtmlNodes, AnchorsAndLinksOfAPage) {
    // Eight anchors of which four are shown. Left out are the second "Top", whose text is already
    // taken, the link "up" to a place in the page itself, the x.html link without text and the one
    // that is not closed.
    std::string page = Write("docs/page.html",
                             "<html><A NAME=\"top\">Top</a> <a name=\"other\">Top</a>\n"
                             "<a href=\"#top\">up</a> <a href=\"http://example.com\">Web &amp; more</a>\n"
                             "<a href=\"sub/page.html\">Next <b>page</b></a> <a name=\"empty\"></a>\n"
                             "<a href=\"x.html\"></a><a href=\"broken.html\">never closed");
    auto* f = Open<TAnt_HTMLFile>(page);
    ASSERT_NE(f, nullptr);
    const auto* s = f->getStructure();
    ASSERT_NE(s, nullptr);
    std::vector<std::string> shown;
    for (TAnt* n : *s) shown.push_back(n->DisplayName() + " -> " + n->URL());
    std::string base = ide::ToInternalPath(dir.string());
    // Named places come first and links after them, each part sorted without regard to case, so
    // "empty" precedes "Top". A place without text is shown under its name; tags inside the text
    // are dropped and entities decoded.
    std::vector<std::string> want = {
        "empty -> " + f->URL() + "#empty",
        "Top -> " + f->URL() + "#top",
        "Next page -> " + base + "\\docs\\sub\\page.html",
        "Web & more -> http://example.com",
    };
    EXPECT_EQ(shown, want);
    auto* web = dynamic_cast<TAnt_HTMLLink*>(s->back());
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->External());
    EXPECT_EQ(web->getImageIndex(), 26);
}

TEST_F(HtmlNodes, DeployTable) {
    std::string src = Write("src/pkg/Res.properties", "a=1\n");
    // Lies in the first case's target folder under a name that differs from the source's only in
    // the case of one letter.
    Write("out/pkg/res.properties", "other\n");
    auto* f = Open<TAnt_DeployableFile>(src);
    ASSERT_NE(f, nullptr);
    std::string base = ide::ToInternalPath(dir.string());
    struct Case {
        std::string out, browse, target;
        int status;
    } cases[] = {
        // Below a browse entry the package folder is kept.
        {base + "\\out", base + "\\lib;" + base + "\\src", (dir / "out/pkg/Res.properties").string(), 4},
        // Outside every entry: the file name alone.
        {base + "\\out2", base + "\\lib", (dir / "out2/Res.properties").string(), 4},
        // The target is the file itself: nothing is copied.
        {base + "\\src\\pkg", "", (dir / "src/pkg/Res.properties").string(), 4},
    };
    // DeployTarget works out the path alone and Deploy then copies. For the first case the entry
    // src is cut from src/pkg/Res.properties and the rest, pkg/Res.properties, is put below out.
    for (const Case& c : cases) {
        EXPECT_EQ(f->DeployTarget(c.out, c.browse), c.target);
        EXPECT_EQ(f->Deploy(c.out, c.browse), c.status);
        // Reading the target back matters most in the last case, where source and target are one
        // file: opening it for writing would have emptied it.
        std::ifstream in(c.target, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(got, "a=1\n") << c.target;
    }
    // A file whose name differs only in case is another file and keeps its text.
    std::ifstream other(dir / "out/pkg/res.properties", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(other)), {}), "other\n");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(HtmlNodes, BinaryDeployOfAMissingSourceWarns) {
    std::string src = Write("src/data.ser", "bin");
    auto* f = Open<TAnt_BinaryDeployableFile>(src);
    ASSERT_NE(f, nullptr);
    std::string base = ide::ToInternalPath(dir.string());
    EXPECT_EQ(f->Deploy(base + "\\out", base + "\\src"), 4);
    EXPECT_TRUE(fs::exists(dir / "out/data.ser"));
    // The node stays open while its file vanishes, so the second Deploy has to notice this by
    // itself. It answers 2 where a success answers 4, and adds one warning with the path as it was
    // opened.
    fs::remove(src);
    EXPECT_EQ(f->Deploy(base + "\\out", base + "\\src"), 2);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Cannot deploy: source file \"" + src + "\" not found");
}

TEST_F(HtmlNodes, ImageShowsThroughAPageAgainstItsOwnFolder) {
    std::string png = Write("img/logo.png", "\x89PNG");
    std::string cwd = fs::current_path().string();
    auto* f = Open<TAnt_ImageFile>(png);
    ASSERT_NE(f, nullptr);
    auto* b = f->GetEditBuffer();
    auto reader = b->CreateReader();
    // The buffer holds a page made for the image, not the bytes of the PNG. The page names the
    // image without a folder, so it can be resolved only against BaseDirectory, which is the
    // image's own folder; the process's current folder is left alone.
    EXPECT_EQ(std::string(reader->Text().begin(), reader->Text().end()),
              "<html>\r\n<body>\r\n<img src=\"logo.png\">\r\n</body></html>");
    EXPECT_EQ(f->BaseDirectory(), (dir / "img").string());
    EXPECT_EQ(fs::current_path().string(), cwd);
    // Starts as true so that the call cannot pass by an untouched default. Although the buffer's
    // text differs from the file's bytes, the node counts neither as changed nor as modified.
    bool refresh = true;
    EXPECT_FALSE(f->isChangedOnDisk(refresh));
    EXPECT_FALSE(f->isModified());
}

}  // namespace
