// Kernel record and binding: version check, buffer creation and destruction.
#include "KernelFixture.h"

using namespace ektest;

TEST(KernelRecord, VersionHigh16BitsDecide) {
  Kernel& k = Kernel::get();
  ASSERT_NE(k.kernel, nullptr);
  // The unary plus hands the macro a temporary value instead of a reference to the field, and
  // makes byte-sized fields print as numbers.
  EXPECT_EQ(+k.kernel->version, EK_VERSION);
  for (uint32_t v : {0x0201FFFFu, 0x02010000u}) {
    EkKernel* other = k.make(v);
    EXPECT_NE(other, nullptr);
    std::free(other);  // the IDE never frees its record; the test does
  }
  // Taken after the two accepted calls. The next two have high halves 0x0202 and 0x0101, one above
  // and one below 0x0201, and must be refused before the first allocation.
  long before = gAllocs;
  EXPECT_EQ(k.make(0x02020600), nullptr);
  EXPECT_EQ(k.make(0x01010600), nullptr);
  EXPECT_EQ(gAllocs, before);  // refused without allocating
  EXPECT_EQ(+k.kernel->upperTable['a'], 'A');
  EXPECT_EQ(+k.kernel->nextHighlighterId, 4);
}

TEST(KernelRecord, InitFailsCleanlyWithoutMemory) {
  ASSERT_NE(Kernel::get().kernel, nullptr);
  gFailAfter = 0;
  // EXPECT rather than ASSERT lets the test go on to the reset; the counter is global and would
  // otherwise fail allocations in later tests.
  EXPECT_EQ(Kernel::get().make(), nullptr);
  gFailAfter = -1;
}

TEST(KernelRecord, NewBufferHasOneEmptyLine) {
  Buf b;
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(+b.st().lineCount, 1);
  EXPECT_EQ(+b.v().cursorLine, 1);
  EXPECT_EQ(+b.v().cursorColumn, 1);
  EXPECT_EQ(b.v().next, &b.v());
  EXPECT_EQ(+b.st().modeWord, EK_MODE_DEFAULT);
  EXPECT_EQ(+b.st().undoLimit, 256u);
  EXPECT_EQ(+b.st().blockKind, 3);
  EXPECT_EQ(+b.st().notifyMask, 0xFFFF);
  EXPECT_EQ(+b.st().tabStops->width, 8);
  // Starts at -1 so that a 0 must have come from the command.
  int32_t n = -1;
  Seq s;
  s.op(EK_OP_GetLineCount).ptr(&n).end();
  b.run(s);
  EXPECT_EQ(n, 0);  // one empty unterminated line counts as none
}

TEST(KernelRecord, BlockSizeArgument) {
  // A block of at least 1044 bytes holds a full 1024-byte line.
  Buf small(100);
  ASSERT_TRUE(small.ok);
  small.st().modeWord |= EK_MODE_KEEP_TRAILING;
  std::string line(1024, 'x');
  EXPECT_EQ(small.load(line + "\n" + line + "\n" + line), 0);
  EXPECT_EQ(small.save(), line + "\n" + line + "\n" + line);
  uint64_t bytes = 0;
  uint32_t allocs = 0;
  Seq s;
  s.op(EK_OP_GetMemoryUse).ptr(&bytes).ptr(&allocs).end();
  small.run(s);
  // Three lines of 1034-byte records need three 1044-byte blocks.
  EXPECT_GE(allocs, 3u);
  // Three blocks of 8192 bytes would reach 24576, so staying below shows that the small size took
  // effect.
  EXPECT_LT(bytes, 3 * 8192u);
}

TEST(KernelRecord, CreateFailsCleanlyWithoutMemory) {
  EkKernel* k = Kernel::get().kernel;
  ASSERT_NE(k, nullptr);
  for (long n = 0; n < 4; ++n) {
    // Comes from calloc, not testAlloc, so the view does not use up the countdown.
    EkView* v = static_cast<EkView*>(std::calloc(1, sizeof(EkView)));
    gFailAfter = n;
    uint8_t ok = k->CreateBuffer(0, v, k);
    gFailAfter = -1;
    // No n is required to succeed or to fail: either the buffer can be destroyed, or the view must
    // be left without one.
    if (ok) k->DestroyBuffer(v->buffer);
    else EXPECT_EQ(v->buffer, nullptr);
    std::free(v);
  }
}

TEST(KernelRecord, DestroyRefusedWhileLocked) {
  Buf b;
  b.st().readOnly = 1;
  // The refusal must leave the buffer intact, which the typing after unlocking confirms.
  EXPECT_EQ(b.kernel()->DestroyBuffer(&b.st()), 0);
  b.st().readOnly = 0;
  b.type("a");
  EXPECT_EQ(b.lineText(1), "a");
}

TEST(KernelRecord, QueryBlockHiddenReportsNoBlock) {
  Buf b;
  b.load("abc\ndef");
  // Columns count from 0 here but from 1 in the display line, so column 2 of p3 comes back as 3.
  EkPos p2{0, 1}, p3{2, 2};
  Seq s;
  s.op(EK_OP_SetPosition).arg<uint32_t>(2).arg(p2).op(EK_OP_SetPosition).arg<uint32_t>(3).arg(p3).end();
  b.run(s);
  b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  b.st().modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  EkDisplayLine d{};
  EXPECT_TRUE(b.kernel()->QueryBlock(7, &d, &b.v()));
  EXPECT_EQ(+d.blockShown, 1);
  EXPECT_EQ(+d.tag, 7);
  EXPECT_EQ(+d.blockEnd.line, 2);
  EXPECT_EQ(+d.blockEnd.column, 3);
  b.st().modeWord |= EK_MODE_BLOCK_HIDDEN;
  EXPECT_TRUE(b.kernel()->QueryBlock(7, &d, &b.v()));
  EXPECT_EQ(+d.blockShown, 0);
}
