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
    Scanner utf8(bytesOf("caf\xC3\xA9"), "UTF8");
    Scanner escaped(bytesOf("caf\\u00e9"), "");
    ASSERT_EQ(utf8.sym, Symbols::Id);
    EXPECT_EQ(utf8.name, escaped.name);
    EXPECT_EQ(fx.log.summary(), "");
}

}  // namespace
}  // namespace compiler::test
