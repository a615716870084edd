// The scanner reads its source through a Storage, growing its shared buffer
// for large sources and decoding the context's encoding into escapes.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/symtab/Name.h"

namespace compiler::test {
namespace {

TEST(ScannerSource, ReadsLargeSourcesFromAStorage) {
    FrontendFixture fx;
    std::string text = "class Big {\n";
    while (text.size() < 200000) text += "  int f" + std::to_string(text.size()) + ";\n";
    text += "}\n";
    auto* store = make<ByteArrayStore>(nullptr, "Big.java");
    store->write(bytesOf(text));
    auto* s = make<Scanner>(static_cast<Storage*>(store));
    auto* p = make<Parser>(s, make<MakeAST>());
    ASTS* defs = p->compilationUnit();
    EXPECT_EQ(defs->length, 1);
    EXPECT_EQ(fx.log.summary(), "");
    // A smaller source afterwards reuses the grown buffer without seeing the old text.
    store->write(bytesOf("class Small { }"));
    s = make<Scanner>(static_cast<Storage*>(store));
    p = make<Parser>(s, make<MakeAST>());
    EXPECT_EQ(p->compilationUnit()->length, 1);
    EXPECT_EQ(fx.log.summary(), "");
}

TEST(ScannerSource, EncodedSourcesBecomeEscapes) {
    FrontendFixture fx;
    // Plain ASCII in an ASCII-compatible encoding is taken as it stands; all
    // else goes through the decoder, "AB" in UTF-16 too.
    struct Case {
        const char* bytes;
        const char* encoding;
        const char* escaped;
    } cases[] = {
        {"caf\xC3\xA9", "UTF8", "caf\\u00e9"},
        {"caf\xE9", "8859_1", "caf\\u00e9"},
        {"plain", "UTF8", "plain"},
        {"plain", "8859_1", "plain"},
        {"AB", "UTF-16BE", "\\u4142"},
    };
    for (const Case& c : cases) {
        Scanner encoded(bytesOf(c.bytes), c.encoding);
        Scanner escaped(bytesOf(c.escaped), "");
        ASSERT_EQ(encoded.sym, Symbols::Id) << c.bytes << " in " << c.encoding;
        EXPECT_EQ(encoded.name, escaped.name) << c.bytes << " in " << c.encoding;
    }
    EXPECT_EQ(fx.log.summary(), "");
}

}  // namespace
}  // namespace compiler::test
