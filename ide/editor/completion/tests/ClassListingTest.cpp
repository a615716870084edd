/*
 * Checks how class files are turned into completion units, using the JDK stub archive as input.
 * Bytes are read by internal name from the zip, parsed into a unit, and compared with hand-written
 * expectations or with javap's output for a sample of classes. Member classes get their members
 * only when a loader is passed, since their bodies lie in separate entries. The last test feeds
 * truncated and altered bytes and accepts only the listing error type as a refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "JavapSupport.h"
#include "ParserSupport.h"
#include "compiler/storage/zip/ZipDir.h"
#include "ide/ants/tests/TreeFixture.h"
#include "ide/editor/completion/ClassListing.h"

using namespace completion_test;

namespace {

// Names are internal ones without the suffix: "java/util/Map$Entry" reads the entry
// "java/util/Map$Entry.class". An absent entry gives nullopt.
class StubArchive {
public:
    StubArchive() : dir_(TW_JDK_STUBS) {}
    bool Ok() const { return dir_.isDirectory(); }
    std::optional<std::vector<uint8_t>> Get(const std::string& internalName) {
        if (dir_.index(internalName + ".class") < 0) return std::nullopt;
        compiler::Storage* e = dir_.open(internalName + ".class");
        if (!e) return std::nullopt;
        compiler::ByteArray b = e->read();
        return std::vector<uint8_t>(b.begin(), b.end());
    }
    std::vector<std::string> Names() const { return std::vector<std::string>(dir_.filenames); }
    ClassBytesLoader Loader() {
        // The lambda captures this, so the archive must outlive every loader taken from it.
        return [this](const std::string& n) { return Get(n); };
    }

private:
    compiler::ZipDir dir_;
};

TUnitRef Listed(const std::vector<uint8_t>& bytes, const ClassBytesLoader& loader = {}, int level = levelMembers) {
    return TUnitRef(ParseClassFile(bytes, level, loader));
}

}  // namespace

TEST(ClassListing, StubArchiveClassesHaveMembers) {
    StubArchive stubs;
    ASSERT_TRUE(stubs.Ok()) << TW_JDK_STUBS;
    auto hashMap = stubs.Get("java/util/HashMap");
    ASSERT_TRUE(hashMap);
    auto u = Listed(*hashMap);
    EXPECT_TRUE(u->Errors.empty()) << Joined(u->Errors) << "\n" << ClassFileListing(*hashMap);
    EXPECT_EQ(u->PackageName, "java.util");
    auto* c = static_cast<TClass*>(u->FindType("HashMap"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->SuperclassName, "java.util.AbstractMap");
    EXPECT_NE(std::find(c->Interfaces.begin(), c->Interfaces.end(), "java.util.Map"), c->Interfaces.end());
    // Compared whole rather than masked, so a stray bit, such as the super flag that class files
    // carry, would fail here.
    EXPECT_EQ(c->Modifiers, modPublic);
    auto* get = static_cast<TMethod*>(c->FindMember("get"));
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->TypeName, "java.lang.Object");
    ASSERT_EQ(get->Parameters.Count(), 1);
    EXPECT_EQ(get->Parameters[0]->TypeName, "java.lang.Object");
    // A constructor is found under the class's simple name and marked by this type name in place
    // of a return type.
    EXPECT_EQ(c->FindMember("HashMap")->TypeName, "<constructor>");

    // A member interface, listed with its members through the loader.
    auto map = stubs.Get("java/util/Map");
    ASSERT_TRUE(map);
    auto m = Listed(*map, stubs.Loader());
    EXPECT_TRUE(m->Errors.empty()) << Joined(m->Errors);
    auto* entry = m->FindType("Map$Entry");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->IsInterface, 1);
    EXPECT_NE(entry->FindMember("getKey"), nullptr);
    EXPECT_NE(m->FindType("Map")->FindMember("entrySet"), nullptr);
    // Without a loader the member class is there, without members.
    auto bare = Listed(*map);
    ASSERT_NE(bare->FindType("Map$Entry"), nullptr);
    EXPECT_EQ(bare->FindType("Map$Entry")->Members.Count(), 0);
    // A member class's own file lists it under its simple name.
    auto own = Listed(*stubs.Get("java/util/Map$Entry"));
    ASSERT_EQ(own->MemberCount(), 1);
    EXPECT_EQ(own->GetMember(0)->ElementName, "Entry");
    // A class file's own access flags cannot say static; that flag stands in its InnerClasses
    // attribute, so this shows the attribute was applied.
    EXPECT_EQ(own->GetMember(0)->Modifiers & modStatic, modStatic);
}

TEST(ClassListing, AgreesWithJavapOnStubClasses) {
    StubArchive stubs;
    ASSERT_TRUE(stubs.Ok());
    std::vector<std::string> names;
    // The suffix has six characters: "java/util/Map.class" has 19, and the first 13 are kept.
    for (auto& n : stubs.Names())
        if (n.size() > 6 && n.compare(n.size() - 6, 6, ".class") == 0) names.push_back(n.substr(0, n.size() - 6));
    // Sorting first makes the seeded shuffle independent of the archive's entry order, so a
    // failure can be repeated.
    std::sort(names.begin(), names.end());
    std::mt19937 rng(1717);
    std::shuffle(names.begin(), names.end(), rng);
    // The archive must hold at least 120 classes, as resize would otherwise pad the list with
    // empty names.
    names.resize(120);
    std::vector<std::string> argv = {treefixture::JdkTool("javap"), "-p"};
    for (auto& n : names) argv.push_back("jar:file://" + std::string(TW_JDK_STUBS) + "!/" + n + ".class");
    std::string out;
    ASSERT_EQ(treefixture::Run(argv, {}, &out), 0) << out.substr(0, 2000);
    auto javap = ParseJavap(out);
    int compared = 0;
    for (auto& n : names) {
        auto bytes = stubs.Get(n);
        ASSERT_TRUE(bytes) << n;
        auto u = Listed(*bytes);
        EXPECT_TRUE(u->Errors.empty()) << n << ": " << Joined(u->Errors);
        std::string dotted = n;
        // Only slashes change; the "$" of a member class stays, as the keys of the javap map need.
        std::replace(dotted.begin(), dotted.end(), '/', '.');
        ASSERT_TRUE(javap.count(dotted)) << dotted;
        ASSERT_EQ(u->MemberCount(), 1) << n;
        Decls got = FromModel(*u->GetMember(0));
        Decls want = javap[dotted];
        got.types.clear();  // javap does not list member classes
        EXPECT_EQ(got.fields, want.fields) << n;
        EXPECT_EQ(got.methods, want.methods) << n;
        ++compared;
    }
    EXPECT_EQ(compared, 120);
}

TEST(ClassListing, MalformedFilesGiveAClearError) {
    StubArchive stubs;
    ASSERT_TRUE(stubs.Ok());
    auto good = *stubs.Get("java/lang/Runnable");
    // Every prefix of a class file is refused, none crashes.
    for (size_t n = 0; n < good.size(); ++n) {
        // Lengths run from 0 to one byte short of the whole, so the complete file is never
        // expected to throw.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_THROW(ClassFileListing(cut), EClassListingError) << n;
    }
    std::vector<uint8_t> magic = good;
    magic[0] = 0;
    try {
        ClassFileListing(magic);
        FAIL();
    } catch (const EClassListingError& e) {
        EXPECT_STREQ(e.what(), "bad class file: no class file magic");
    }
    // Random byte changes: an error or a listing, never a fault.
    std::mt19937 rng(99);
    auto big = *stubs.Get("java/util/HashMap");
    for (int i = 0; i < 3000; ++i) {
        // A new copy each round keeps the damage to at most three bytes, since positions may
        // coincide.
        std::vector<uint8_t> b = big;
        for (int k = 0; k < 3; ++k) b[std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)] = static_cast<uint8_t>(rng());
        try {
            int level = levelMembers;
            TUnitRef(ParseClassFile(b, level));
        } catch (const EClassListingError&) {
        }
    }
}
