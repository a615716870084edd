/*
 * Builds the package tree from a source path of two folders and a jar used as the JDK, and checks
 * that parts of one package found in several places share a node. The tree is read through the
 * provider's root and the same packages feed name completion. It takes its entries from the hill's
 * default paths, so these are set first, and a later change of them shows after ResetPackageTree.
 * The tree and the JDK list are global and are freed at the end.
 */
#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/packtree/PackTree.h"

using namespace ide::ants;
using treefixture::Tree;

namespace {

// Gives null when the node has no child list or no child with exactly this text, so a result must
// be checked before use.
ComPtr<ide::ITreeNode> Child(const ComPtr<ide::ITreeNode>& node, const std::string& text) {
    auto c = node->GetChildren();
    for (int i = 0; c && i < c->GetCount(); ++i)
        if (c->Get(i)->GetText() == text) return c->Get(i);
    return nullptr;
}

std::vector<std::string> Texts(const ComPtr<ide::ITreeNode>& node) {
    std::vector<std::string> v;
    auto c = node->GetChildren();
    for (int i = 0; c && i < c->GetCount(); ++i) v.push_back(c->Get(i)->GetText());
    return v;
}

}  // namespace

TEST(PackTree, OnePackageOverTwoFoldersAndAJarIsOneNode) {
    Tree t;
    t.Write("srcA/com/acme/A.java", "a");
    t.Write("srcA/com/acme/readme.txt", "not a class");
    t.Write("srcB/com/acme/B.class", "b");
    t.Write("srcB/com/acme/B$Inner.class", "b");
    t.Write("srcB/org/x/Y.java", "y");
    t.Mkdir("out");
    t.Write("jar/com/acme/C.class", "c");
    t.Write("jar/com/acme/A.class", "compiled A: the same class");
    t.Write("jar/com/acme/res/x.properties", "k=v");
    t.Write("jar/java/lang/Object.class", "o");
    t.Write("jar/java/lab/Z.class", "z");
    t.Write("jar/java/LaClass.class", "l");
    t.Write("jar/java/util/List.class", "l");
    treefixture::MakeJar((t / "lib.jar").string(), (t / "jar").string());

    TDirectoryManager dirs;
    dirs.ConnectZipSystem();
    TAntHill hill;
    // The JDK is put straight into the global list, without an INI file, and SetJdk then finds it
    // by name.
    auto jdk = std::make_unique<TJdk>();
    jdk->Name = "JDK";
    jdk->ClassEntries = {t.Internal("lib.jar")};
    Jdks().push_back(std::move(jdk));
    TJavaPaths& paths = hill.DefaultPaths();
    paths.SetJdk("JDK");
    paths.SetOutPath(t.Internal("out"));
    // srcA is named twice on purpose; the directory count below shows that it is used once.
    paths.SetSourceEntries({t.Internal("srcA"), t.Internal("srcB"), t.Internal("srcA")});

    auto provider = GetPackageTreeProvider();
    EXPECT_FALSE(provider->GetShowRoot());
    ComPtr<ide::ITreeNode> root = provider->GetRoot();
    EXPECT_EQ(root->GetText(), "root");
    EXPECT_TRUE(root->GetExpanded());
    // Path entries in sorted order: the jar, then the folders.
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"com", "java", "META-INF", "org"}));
    auto acme = Child(Child(root, "com"), "acme");
    ASSERT_TRUE(acme);
    EXPECT_EQ(acme->GetHint(), "com.acme");
    EXPECT_EQ(acme->GetImageIndex(), 16);
    ComPtr<IPackTreeNode> pack;
    ASSERT_EQ(acme.As(pack), platform::S_OK);
    // One directory each from the jar, srcA and srcB. The jar's path starts with "[" and is met
    // first.
    ASSERT_EQ(pack->GetDirectories()->GetCount(), 3);
    EXPECT_EQ(pack->GetDirectories()->Get(0)->GetPath(), "[" + t.Internal("lib.jar") + "]\\com\\acme\\");
    EXPECT_EQ(pack->GetDirectories()->Get(2)->GetPath(), t.Internal("srcB\\com\\acme") + "\\");
    // Sub-packages first, then classes in the order met; a class met again joins.
    EXPECT_EQ(Texts(acme), (std::vector<std::string>{"res", "A", "C", "B", "B$Inner"}));
    // A.class in the jar and A.java in srcA share this node. The jar is met first, which puts A
    // and C before the classes of srcB.
    auto a = Child(acme, "A");
    EXPECT_EQ(a->GetHint(), "com.acme.A");
    EXPECT_EQ(a->GetImageIndex(), 3);
    // State 1 goes with a null child list: a class is a leaf.
    EXPECT_EQ(a->GetChildState(), 1);
    EXPECT_EQ(a->GetChildren(), nullptr);
    EXPECT_EQ(Child(acme, "res")->GetChildState(), 1);  // a properties file makes no node

    // Finished segments must match exactly, while the last is a prefix that ignores case: "la"
    // finds lab, lang and LaClass, but not util. Packages end in a dot, ready for the next
    // segment, and classes appear just when the flag is true.
    EXPECT_EQ(CompletePackageName("java.la", false), (std::vector<std::string>{"java.lab.", "java.lang."}));
    EXPECT_EQ(CompletePackageName("java.la", true), (std::vector<std::string>{"java.LaClass", "java.lab.", "java.lang."}));
    EXPECT_EQ(CompletePackageName("co", false), std::vector<std::string>{"com."});
    // After the final dot the prefix is empty, so the package's whole content is offered.
    EXPECT_EQ(CompletePackageName("com.acme.", true),
              (std::vector<std::string>{"com.acme.A", "com.acme.B", "com.acme.B$Inner", "com.acme.C", "com.acme.res."}));
    EXPECT_TRUE(CompletePackageName("nope.x", true).empty());
    EXPECT_TRUE(CompletePackageName("Com.a", true).empty());  // complete segments match exactly

    // A reset rebuilds from the paths of now.
    paths.SetSourceEntries({t.Internal("srcA")});
    ResetPackageTree();
    // "org" came from srcB alone and goes with it; the JDK's jar still supplies the others.
    EXPECT_EQ(Texts(provider->GetRoot()), (std::vector<std::string>{"com", "java", "META-INF"}));
    FreePackageTree();
    FreeLibraryDefinitions();
}
